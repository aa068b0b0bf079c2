import { test } from "node:test";
import assert from "node:assert/strict";
import { ChangeSet, EditorState, type ChangeSpec } from "@codemirror/state";
import { computeDocStats, docStatsField, updateDocStats } from "../../src/editor/doc-stats";
import { countWords, extractHeadings } from "../../src/editor/text-helpers";

function expected(text: string) {
  return { words: countWords(text).words, headings: extractHeadings(text) };
}

function stats(state: EditorState) {
  const s = state.field(docStatsField)!;
  return { words: s.words, headings: [...s.headings] };
}

test("edited counts match a count of the whole text", () => {
  const start = "# Title\n\nSome words here.\n\n## Second ##\ntext\u00a0with\u2003spaces\n### Third\nend";
  const cases: Array<[string, (doc: string) => ChangeSpec | ChangeSpec[]]> = [
    ["type inside a word", (d) => ({ from: d.indexOf("words") + 2, insert: "xx" })],
    ["split a word with a space", (d) => ({ from: d.indexOf("words") + 2, insert: " " })],
    ["join two words", (d) => ({ from: d.indexOf(" here"), to: d.indexOf(" here") + 1 })],
    ["turn a line into a heading", (d) => ({ from: d.indexOf("text"), insert: "# " })],
    ["remove a heading's marks", (d) => ({ from: 0, to: 2 })],
    ["insert lines above headings", (d) => ({ from: d.indexOf("Some"), insert: "a\nb c\n# New\n" })],
    ["join lines across a heading", (d) => ({ from: d.indexOf("\n## "), to: d.indexOf("## ") + 3 })],
    ["delete everything", (d) => ({ from: 0, to: d.length })],
    ["two edits on one line", (d) => [{ from: d.indexOf("Some"), insert: "x " }, { from: d.indexOf("here"), insert: "# " }]],
    [
      "edits far apart",
      (d) => [
        { from: 0, insert: "## " },
        { from: d.indexOf("\n\n"), to: d.indexOf("\n\n") + 2, insert: "\n# mid\n" },
        { from: d.length, insert: "\n#### Last words" },
      ],
    ],
  ];
  for (const [label, change] of cases) {
    const state = EditorState.create({ doc: start, extensions: [docStatsField] });
    const next = state.update({ changes: change(start) }).state;
    assert.deepEqual(stats(next), expected(next.doc.toString()), label);
  }
});

test("random edits keep the counts equal to a full count", () => {
  let seed = 7;
  const rand = (n: number) => {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    return seed % n;
  };
  const pieces = ["# ", "## h", "word", " ", "\n", "\n\n", "###### six", "####### no", "x\ty", "#", "\u3000"];
  let state = EditorState.create({ doc: "# a\nb c\n", extensions: [docStatsField] });
  // A text counted as it stood, brought up to date with the edits made since (the sliced count).
  let base = state.doc;
  let since = ChangeSet.empty(base.length);
  for (let step = 0; step < 2000; step++) {
    const len = state.doc.length;
    const piece = () => (rand(3) === 0 ? "" : pieces[rand(pieces.length)]!);
    const from = rand(len + 1);
    const to = Math.min(len, from + rand(4));
    const changes: ChangeSpec[] = [{ from, to, insert: piece() }];
    // Now and then a second change further on, as several cursors make.
    if (rand(3) === 0 && to < len) {
      const from2 = to + rand(Math.min(6, len - to) + 1);
      changes.push({ from: from2, to: Math.min(len, from2 + rand(3)), insert: piece() });
    }
    const tr = state.update({ changes });
    since = since.compose(tr.changes);
    state = tr.state;
    if (step % 50 === 0 || step === 1999) {
      const text = state.doc.toString();
      assert.deepEqual(stats(state), expected(text), `step ${step}`);
      const caughtUp = updateDocStats(computeDocStats(base), since, base, state.doc);
      assert.deepEqual({ words: caughtUp.words, headings: [...caughtUp.headings] }, expected(text), `caught up at ${step}`);
      base = state.doc;
      since = ChangeSet.empty(base.length);
    }
  }
  assert.deepEqual(computeDocStats(state.doc).words, countWords(state.doc.toString()).words);
});
