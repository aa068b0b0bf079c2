// Word count and ATX headings of the editor's text, kept up to date from each
// change's lines only: typing in a long document costs what the edited lines cost.
// A long text is first counted in slices after it is loaded, never in one task.
import { ChangeSet, StateEffect, StateField, type Text } from "@codemirror/state";
import { ViewPlugin, type EditorView, type ViewUpdate } from "@codemirror/view";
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
  const counter = new LineCounter();
  counter.add(doc, 1, doc.lines);
  return counter.stats();
}

class LineCounter {
  private words = 0;
  private readonly headings: Heading[] = [];

  add(doc: Text, first: number, last: number): void {
    let n = first;
    for (const iter = doc.iterLines(first, last + 1); !iter.next().done; n++) {
      this.words += countWordRuns(iter.value);
      const h = headingOfLine(iter.value, n);
      if (h) this.headings.push(h);
    }
  }

  stats(): DocStats {
    return { words: this.words, headings: this.headings };
  }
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

/** Texts up to this length are counted at once when loaded; longer ones in slices. */
export const COUNT_AT_ONCE_LIMIT = 100_000;
const SLICE_LINES = 2000;
const SLICE_MS = 8;

/** The counts of the text as it stands when the effect is dispatched. */
export const countedStats = StateEffect.define<DocStats>();

/** The counts, or null while a long text is still being counted. */
export const docStatsField = StateField.define<DocStats | null>({
  create: (state) => (state.doc.length <= COUNT_AT_ONCE_LIMIT ? computeDocStats(state.doc) : null),
  update: (stats, tr) => {
    for (const e of tr.effects) if (e.is(countedStats)) stats = e.value;
    return stats && tr.docChanged ? updateDocStats(stats, tr.changes, tr.startState.doc, tr.newDoc) : stats;
  },
});

/** Counts a long text in short tasks; edits made meanwhile are applied to the result. */
const sliceCounter = ViewPlugin.fromClass(
  class {
    private timer: ReturnType<typeof setTimeout> | null = null;
    private readonly base: Text;
    private pending: ChangeSet;
    private next = 1;
    private readonly counter = new LineCounter();

    constructor(private readonly view: EditorView) {
      this.base = view.state.doc;
      this.pending = ChangeSet.empty(this.base.length);
      if (view.state.field(docStatsField) === null) this.timer = setTimeout(this.step, 0);
    }

    update(update: ViewUpdate): void {
      if (this.timer !== null && update.docChanged) this.pending = this.pending.compose(update.changes);
    }

    private readonly step = (): void => {
      const start = performance.now();
      while (this.next <= this.base.lines && performance.now() - start < SLICE_MS) {
        const last = Math.min(this.base.lines, this.next + SLICE_LINES - 1);
        this.counter.add(this.base, this.next, last);
        this.next = last + 1;
      }
      if (this.next <= this.base.lines) {
        this.timer = setTimeout(this.step, 0);
        return;
      }
      this.timer = null;
      const stats = updateDocStats(this.counter.stats(), this.pending, this.base, this.view.state.doc);
      this.view.dispatch({ effects: countedStats.of(stats) });
    };

    destroy(): void {
      if (this.timer !== null) clearTimeout(this.timer);
    }
  },
);

export const docStats = [docStatsField, sliceCounter];
