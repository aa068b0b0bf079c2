import { test } from "node:test";
import assert from "node:assert/strict";
import { loadAllRenderParts, renderBlocks } from "../../src/preview/markdown";
import { firstCells, plainHead, plainRows, rowEnds, rowsEnd, tableParts } from "../../src/preview/table-rows";

test("a rendered table cuts into groups of whole rows that join back into its HTML", async () => {
  await loadAllRenderParts();
  // Cells holding markup that looks like row ends, and an empty cell.
  const rows = Array.from({ length: 40 }, (_, r) => `| ${r} </tr> | <b>&lt;/tr&gt;</b> \`</tr>\` | ${r % 5 ? "x" : ""} |`);
  const [html] = renderBlocks(`| a | b | c |\n|:-:|--:|---|\n${rows.join("\n")}\n`).blocks;
  const parts = tableParts(html!);
  assert.ok(parts);
  for (const bytes of [1, 100, 333, 1e6]) {
    const groups: string[] = [];
    for (let from = 0; from < parts.body.length; ) {
      const to = rowsEnd(parts.body, from, bytes);
      assert.ok(to > from, `progress at ${from} with ${bytes}`);
      groups.push(parts.body.slice(from, to));
      from = to;
    }
    assert.equal(parts.head + groups.join("") + parts.tail, html);
    for (const group of groups) assert.match(group, /^<tr>\n[\s\S]*<\/tr>\n$/);
    assert.equal(groups.join("").split("<tr>\n").length - 1, 40);
    if (bytes === 1) assert.equal(groups.length, 40);
  }
});

test("HTML that is not a table with body rows has no parts", async () => {
  await loadAllRenderParts();
  for (const text of ["para\n", "| a |\n|---|\n", "<table><tr><td>x</td></tr></table>\n"]) {
    assert.equal(tableParts(renderBlocks(text).blocks[0]!), null, text);
  }
});

test("only rows of plain cells skip the sanitiser", async () => {
  await loadAllRenderParts();
  const body = (row: string) => tableParts(renderBlocks(`| a | b |\n|:-:|--:|\n${row}\n| 1 | 2 |\n`).blocks[0]!)!.body;
  for (const [row, plain] of [
    ["| x & y | \"q\" 'z' |", true],
    ["| 1.0 |  |", true],
    ["| <img src=x onerror=alert(1)> | b |", false],
    ["| *em* | b |", false],
    ["| `<td>` | b |", false],
    ["| &lt;script&gt; | b |", true],
  ] as const) {
    assert.equal(plainRows(body(row)), plain, row);
  }
  const head = (cells: string) => tableParts(renderBlocks(`${cells}\n|:-:|--:|\n| 1 | 2 |\n`).blocks[0]!)!.head;
  assert.equal(plainHead(head("| a & b | c |")), true);
  assert.equal(plainHead(head("| <img src=x onerror=alert(1)> | c |")), false);
  assert.equal(plainHead(head("| a | [l](javascript:x) |")), false);
  assert.equal(plainRows('<tr>\n<td onclick="x">a</td>\n</tr>\n'), false);
  assert.equal(plainRows("<tr>\n<td>a</td>\n</tr>\n<script>x</script>"), false);
});

test("rows cut to their first cells, or null when a kept cell holds markup", async () => {
  await loadAllRenderParts();
  const body = (rows: string) => tableParts(renderBlocks(`| a | b | c |\n|:-:|--:|---|\n${rows}\n`).blocks[0]!)!.body;
  const full = body("| 1 | 2 | 3 |\n| x & y | *z* |\n| 4 | 5 | <b>6</b> |");
  assert.deepEqual(
    rowEnds(full).map((end, i, ends) => full.slice(i ? ends[i - 1] : 0, end)),
    full.split(/(?<=<\/tr>\n)/),
  );
  const [one, two, three] = full.split(/(?<=<\/tr>\n)/) as [string, string, string];
  for (const [rows, count, want] of [
    [one, 2, '<tr>\n<td align="center">1</td>\n<td align="right">2</td>\n</tr>\n'],
    [one, 5, one],
    [one + three, 1, '<tr>\n<td align="center">1</td>\n</tr>\n<tr>\n<td align="center">4</td>\n</tr>\n'],
    [one + two, 1, '<tr>\n<td align="center">1</td>\n</tr>\n<tr>\n<td align="center">x &amp; y</td>\n</tr>\n'],
    [one + two, 2, null],
    [three, 3, null],
    ["<tr>\n<td>1</td>\n</tr>\n<script>x</script>", 1, null],
  ] as const) {
    assert.equal(firstCells(rows, count), want, `${count} of ${rows}`);
  }
});
