import { test } from "node:test";
import assert from "node:assert/strict";
import type { Tree } from "@lezer/common";
import { parser as base, GFM } from "@lezer/markdown";
import { TABLE_CELL_TEXT, boundedTable } from "../../src/editor/table-parse";
// @ts-expect-error plain JavaScript helper shared with the browser tests and the benchmark
import { wideTable } from "../support/big-docs.js";

const full = base.configure(GFM);
const bounded = base.configure([GFM, boundedTable]);

function shape(tree: Tree): string[] {
  const out: string[] = [];
  tree.iterate({ enter: (n) => void out.push(`${n.name}:${n.from}-${n.to}`) });
  return out;
}

test("tables parse as before up to the cell text bound; a longer one keeps its extent and what follows", () => {
  const small = `# T\n\n${wideTable(6, 40)}\n| not | a table |\npara *x*\n\n| a | b |\n|---|---|\n| *1* | \`2\` |\n`;
  assert.deepEqual(shape(bounded.parse(small)), shape(full.parse(small)));
  const rows = Math.ceil((2 * TABLE_CELL_TEXT) / wideTable(40, 1).split("\n")[2].length);
  const big = `${wideTable(40, rows)}\nAfter *it*.\n`;
  const [mine, theirs] = [shape(bounded.parse(big)), shape(full.parse(big))];
  const table = (s: string[]) => s.find((n) => n.startsWith("Table:"));
  const after = (s: string[]) => s.slice(s.findIndex((n) => n.startsWith("Paragraph:")));
  assert.equal(table(mine), table(theirs));
  assert.deepEqual(after(mine), after(theirs));
  const count = (s: string[]) => s.filter((n) => n.startsWith("TableRow:")).length;
  assert.equal(count(theirs), rows);
  assert.ok(count(mine) > 0 && count(mine) < rows / 2 + 2, `${count(mine)} of ${rows} rows parsed into cells`);
});
