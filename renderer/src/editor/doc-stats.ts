// Word count and ATX headings of the editor's text, kept up to date from each
// change's lines only: typing in a long document costs what the edited lines cost.
import { StateField, type ChangeSet, type Text } from "@codemirror/state";
import { countWordRuns, headingOfLine, type Heading } from "./text-helpers";

export interface DocStats {
  words: number;
  headings: readonly Heading[];
}

/** A run of whole lines changed by a transaction: old lines a..b became new lines c..d. */
interface LineSpan {
  oldFirst: number;
  oldLast: number;
  newFirst: number;
  newLast: number;
}

function changedLineSpans(changes: ChangeSet, before: Text, after: Text): LineSpan[] {
  const spans: LineSpan[] = [];
  changes.iterChangedRanges((fromA, toA, fromB, toB) => {
    const span = {
      oldFirst: before.lineAt(fromA).number,
      oldLast: before.lineAt(toA).number,
      newFirst: after.lineAt(fromB).number,
      newLast: after.lineAt(toB).number,
    };
    const last = spans[spans.length - 1];
    // Two changes on one line: that line is counted once.
    if (last && span.oldFirst <= last.oldLast) {
      last.oldLast = Math.max(last.oldLast, span.oldLast);
      last.newLast = Math.max(last.newLast, span.newLast);
    } else {
      spans.push(span);
    }
  });
  return spans;
}

function linesText(doc: Text, first: number, last: number): string {
  return doc.sliceString(doc.line(first).from, doc.line(last).to);
}

function headingsIn(doc: Text, first: number, last: number, out: Heading[]): void {
  for (let n = first; n <= last; n++) {
    const h = headingOfLine(doc.line(n).text, n);
    if (h) out.push(h);
  }
}

export function computeDocStats(doc: Text): DocStats {
  let words = 0;
  const headings: Heading[] = [];
  let n = 1;
  for (const iter = doc.iterLines(); !iter.next().done; n++) {
    words += countWordRuns(iter.value);
    const h = headingOfLine(iter.value, n);
    if (h) headings.push(h);
  }
  return { words, headings };
}

export function updateDocStats(stats: DocStats, changes: ChangeSet, before: Text, after: Text): DocStats {
  let words = stats.words;
  const headings: Heading[] = [];
  const old = stats.headings;
  let i = 0;
  let shift = 0;
  for (const s of changedLineSpans(changes, before, after)) {
    words += countWordRuns(linesText(after, s.newFirst, s.newLast)) - countWordRuns(linesText(before, s.oldFirst, s.oldLast));
    for (; i < old.length && old[i]!.line < s.oldFirst; i++) headings.push(shift === 0 ? old[i]! : { ...old[i]!, line: old[i]!.line + shift });
    while (i < old.length && old[i]!.line <= s.oldLast) i++;
    headingsIn(after, s.newFirst, s.newLast, headings);
    shift += s.newLast - s.newFirst - (s.oldLast - s.oldFirst);
  }
  for (; i < old.length; i++) headings.push(shift === 0 ? old[i]! : { ...old[i]!, line: old[i]!.line + shift });
  return { words, headings };
}

export const docStatsField = StateField.define<DocStats>({
  create: (state) => computeDocStats(state.doc),
  update: (stats, tr) => (tr.docChanged ? updateDocStats(stats, tr.changes, tr.startState.doc, tr.newDoc) : stats),
});
