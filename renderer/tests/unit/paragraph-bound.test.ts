import { test } from "node:test";
import assert from "node:assert/strict";
import { TreeFragment } from "@lezer/common";
import { parser as base, GFM } from "@lezer/markdown";
import { shape } from "../support/tree-shape";
import { PARAGRAPH_BLOCK_TEXT, boundedParagraph } from "../../src/editor/paragraph-bound";

const full = base.configure(GFM);
const bounded = base.configure([GFM, boundedParagraph]);

const LINE = "some text with **bold** and `code` line\n";
const lines = (line: string, bytes: number) => line.repeat(Math.ceil(bytes / line.length));

test("a long paragraph goes on in paragraphs of bounded size with the same inline marks", () => {
  for (const line of [LINE, "2026-12-18 10:00:01 INFO *started* worker\n"]) {
    const text = `# H\n\n${lines(line, 5 * PARAGRAPH_BLOCK_TEXT)}\nAfter *it*.\n\n- item\n`;
    const mine = shape(bounded.parse(text));
    const theirs = shape(full.parse(text));
    const top = bounded.parse(text).topNode.getChildren("Paragraph").map((n) => n.to - n.from);
    assert.ok(top.length >= 6, `${top.length} paragraphs`);
    for (const size of top) assert.ok(size < PARAGRAPH_BLOCK_TEXT + line.length, `paragraph of ${size} characters`);
    // Everything but the paragraph blocks themselves is as the library has it.
    const inner = (s: string[]) => s.filter((n) => !n.startsWith("Paragraph:"));
    assert.deepEqual(inner(mine), inner(theirs));
  }
});

test("paragraphs the bound does not apply to parse as the library parses them", () => {
  const big = 3 * PARAGRAPH_BLOCK_TEXT;
  const cases = [
    `${lines("    indented continuation\n", big)}`.replace(/^ {4}/, "start\n"),
    lines("2) not an item here\n", big).replace(/^/, "text\n"),
    lines("> quoted *text* line\n", big),
    lines("- item text line\n  continued *text*\n", big),
    `[a]: https://a.example\n${lines("[b]: https://b.example\n", big)}`,
    `| a | b |\n${lines("text | more\n", big)}`,
    `short *paragraph*\n\n${lines("| a | b |\n", PARAGRAPH_BLOCK_TEXT / 2)}`,
  ];
  for (const text of cases) assert.deepEqual(shape(bounded.parse(text)), shape(full.parse(text)), text.slice(0, 40));
});

test("a long paragraph reparsed after edits has the tree of a fresh parse", () => {
  let text = `${lines(LINE, 6 * PARAGRAPH_BLOCK_TEXT)}\nend\n`;
  let tree = bounded.parse(text);
  for (const at of [0.5, 0.05, 0.9, 0.3]) {
    const from = text.lastIndexOf("\n", Math.floor(at * text.length)) + 3;
    for (const insert of ["x", " **b", "\n", "\n\n"]) {
      text = text.slice(0, from) + insert + text.slice(from);
      const fragments = TreeFragment.applyChanges(TreeFragment.addTree(tree), [{ fromA: from, toA: from, fromB: from, toB: from + insert.length }]);
      tree = bounded.parse(text, fragments);
      assert.deepEqual(shape(tree), shape(bounded.parse(text)), `insert ${JSON.stringify(insert)} at ${from}`);
    }
  }
});
