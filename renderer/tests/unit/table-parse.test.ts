import { test } from "node:test";
import assert from "node:assert/strict";
import { TreeFragment } from "@lezer/common";
import { shape } from "../support/tree-shape";
import { parser as base, GFM } from "@lezer/markdown";
import { TABLE_BLOCK_TEXT, TABLE_CELLS, boundedTable } from "../../src/editor/table-parse";
// @ts-expect-error plain JavaScript helper shared with the browser tests and the benchmark
import { wideTable } from "../support/big-docs.js";

const full = base.configure(GFM);
const bounded = base.configure([GFM, boundedTable]);

/** A table of `cols` columns with rows enough for about `bytes` of text. */
function tableOf(cols: number, bytes: number): string {
  return wideTable(cols, Math.ceil(bytes / wideTable(cols, 1).split("\n")[2].length));
}

test("tables up to the bound parse as the library parses them", () => {
  const small = `# T\n\n${wideTable(6, 40)}\n| not | a table |\npara *x*\n\n| a | b |\n|---|---|\n| *1* | \`2\` |\n| --- | --- |\n| 3 | 4 |\n\n> | q | r |\n> |---|---|\n> | 5 | 6 |\n`;
  assert.deepEqual(shape(bounded.parse(small)), shape(full.parse(small)));
});

test("a longer table goes on in blocks of bounded size, and what follows parses as before", () => {
  for (const after of ["\nAfter *it*.\n", "\n# Next\n\ntext\n", "\n- item\n", "\n```\n| code |\n```\n"]) {
    const big = tableOf(40, 5 * TABLE_BLOCK_TEXT) + after;
    const [mine, theirs] = [shape(bounded.parse(big)), shape(full.parse(big))];
    const whole = theirs.find((n) => n.startsWith("Table:"))!;
    const end = Number(whole.split("-").pop());
    // Top-level blocks over the table's text: Tables and a Paragraph for the last rows.
    const top = bounded.parse(big).topNode.getChildren("Table").map((n): [number, number] => [n.from, n.to]);
    assert.equal(`Table:${top[0]![0]}`, whole.slice(0, whole.indexOf("-")));
    assert.ok(top.length >= 4, `${top.length} blocks`);
    for (const [from, to] of top) assert.ok(to - from < TABLE_BLOCK_TEXT + 4096, `block of ${to - from} characters`);
    const rest = (s: string[]) => s.filter((n) => Number(n.slice(n.indexOf(":") + 1).split("-")[0]) > end);
    assert.deepEqual(rest(mine), rest(theirs), after);
    const rows = (s: string[]) => s.filter((n) => n.startsWith("TableRow:")).length;
    assert.ok(rows(mine) > TABLE_CELLS / 80 && rows(mine) * 40 <= TABLE_CELLS, `${rows(mine)} of ${rows(theirs)} rows parsed into cells`);
  }
});

test("no step of the parse takes more than about the bound of a long table's text", () => {
  const text = tableOf(300, 20 * TABLE_BLOCK_TEXT);
  const parse = bounded.startParse(text);
  let at = 0;
  while (!parse.advance()) {
    assert.ok(parse.parsedPos - at < TABLE_BLOCK_TEXT + 8192, `a step from ${at} to ${parse.parsedPos}`);
    at = parse.parsedPos;
  }
});

test("a long table reparsed after edits has the tree of a fresh parse", () => {
  let text = `${tableOf(30, 6 * TABLE_BLOCK_TEXT)}\nend\n`;
  let tree = bounded.parse(text);
  for (const at of [0.5, 0.05, 0.9, 0.3]) {
    const from = text.lastIndexOf("\n", Math.floor(at * text.length)) + 3;
    for (const insert of ["x", " 7 |", "\n"]) {
      text = text.slice(0, from) + insert + text.slice(from);
      const fragments = TreeFragment.applyChanges(TreeFragment.addTree(tree), [{ fromA: from, toA: from, fromB: from, toB: from + insert.length }]);
      tree = bounded.parse(text, fragments);
      assert.deepEqual(shape(tree), shape(bounded.parse(text)), `insert ${JSON.stringify(insert)} at ${from}`);
    }
  }
});
