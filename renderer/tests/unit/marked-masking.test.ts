import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { pathToFileURL } from "node:url";
import { Marked } from "marked";
// @ts-expect-error a plain ES module of the build scripts
import { patchMarkedMasking } from "../../scripts/marked-masking.mjs";

/** The library as the page's bundle holds it: patched by the build's plugin. */
async function patchedMarked(): Promise<typeof Marked> {
  const source = fs.readFileSync(path.join("node_modules", "marked", "lib", "marked.esm.js"), "utf8");
  const dir = path.resolve("test-results", "marked-masking");
  fs.mkdirSync(dir, { recursive: true });
  const file = path.join(dir, "marked.mjs");
  fs.writeFileSync(file, (patchMarkedMasking as (s: string) => string)(source));
  return ((await import(pathToFileURL(file).href)) as { Marked: typeof Marked }).Marked;
}

function rng(seed: number): () => number {
  let s = seed;
  return () => {
    s = (s * 1103515245 + 12345) % 2147483648;
    return s / 2147483648;
  };
}

// Escapes (one of an astral symbol, whose stand-in is shorter than the match), code
// spans, links, reference links defined and not, tags and emphasis.
const SNIPPETS = ["x", " ", "\n", "\\*", "\\😀", "\\_", "`c`", "``a`b``", "[l](u)", "[r][ref]", "[ref]", "[nope][]", "<b>", "*", "**", "_", "a@b.co", "https://e.com", "  \n", "[", "]", "(", ")"];

test("the patched inline lexer gives the library's HTML", async () => {
  const Patched = await patchedMarked();
  const original = new Marked({ gfm: true });
  const patched = new Patched({ gfm: true });
  const next = rng(7);
  const texts = ["\\😀\\*a*", "\\😀`c`*a*", "`a` \\* [r][ref] `b`"];
  for (let i = 0; i < 3000; i++) {
    let text = "";
    const n = 1 + Math.floor(next() * 40);
    for (let k = 0; k < n; k++) text += SNIPPETS[Math.floor(next() * SNIPPETS.length)];
    texts.push(text);
  }
  for (const text of texts) {
    const doc = `${text}\n\n[ref]: https://r.example\n`;
    assert.equal(patched.parse(doc), original.parse(doc), JSON.stringify(doc));
  }
});
