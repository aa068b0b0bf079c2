import { test } from "node:test";
import assert from "node:assert/strict";
import { Lexer } from "marked";
import { loadAllRenderParts, markdownRenderer, renderBlocks } from "../../src/preview/markdown";
import { plainCell } from "../../src/preview/table-cells";

test("a cell taken as plain lexes inline to one text token of itself", async () => {
  await loadAllRenderParts();
  // Plain characters mixed with the starts of links, emphasis, entities, emoji, references and math.
  const pieces = ["a", "Z", "7", " ", ".", ",", ";", "+", "=", "%", "-", "www.", "WwW.", "w", "x", "http", ":", "@", "#", "*", "_", "&", "<", "$", "`", "~", "\\", "!", "[", "1.", "smile"];
  let seed = 17;
  const next = () => (seed = (seed * 1103515245 + 12345) % 2 ** 31) / 2 ** 31;
  let plain = 0;
  for (let n = 0; n < 4000; n++) {
    const text = Array.from({ length: 1 + Math.floor(next() * 8) }, () => pieces[Math.floor(next() * (n % 2 ? pieces.length : 11))]).join("").trim();
    if (!plainCell(text)) continue;
    plain++;
    const tokens = Lexer.lexInline(text, markdownRenderer.defaults);
    assert.deepEqual(tokens, text === "" ? [] : [{ type: "text", raw: text, text, escaped: false }], JSON.stringify(text));
  }
  assert.ok(plain > 1000);
  for (const text of ["www.x.org", "a:smile:", "x@y.z", "#12", "a_b_", "&amp;"]) assert.equal(plainCell(text), false, text);
  // A table mixing plain and other cells renders its markup.
  const [html] = renderBlocks("| a | b |\n|---|--:|\n| 1.5 | *em* |\n| www.x.org | x-y |\n").blocks;
  assert.match(html!, /<td>1\.5<\/td>\n<td align="right"><em>em<\/em><\/td>/);
  assert.match(html!, /<td><a href="http:\/\/www\.x\.org">www\.x\.org<\/a><\/td>\n<td align="right">x-y<\/td>/);
});
