import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { pathToFileURL } from "node:url";
import { Tree, TreeFragment, type ChangedRange } from "@lezer/common";
import type * as LezerMarkdown from "@lezer/markdown";
// @ts-expect-error a plain ES module of the build scripts
import { patchMarkdownReuse } from "../../scripts/markdown-reuse.mjs";
// @ts-expect-error plain JavaScript helper shared with the browser tests and the benchmark
import { mixedDocument } from "../support/big-docs.js";

/** The library as the page's bundle holds it: patched by the build's plugin. */
async function patchedMarkdown(): Promise<typeof LezerMarkdown> {
  const source = fs.readFileSync(path.join("node_modules", "@lezer", "markdown", "dist", "index.js"), "utf8");
  const dir = path.resolve("test-results", "markdown-reuse");
  fs.mkdirSync(dir, { recursive: true });
  const file = path.join(dir, "index.mjs");
  fs.writeFileSync(file, (patchMarkdownReuse as (s: string) => string)(source));
  return (await import(pathToFileURL(file).href)) as typeof LezerMarkdown;
}

/** Every node with its span, in document order. */
function shape(tree: Tree): string[] {
  const out: string[] = [];
  tree.iterate({ enter: (n) => void out.push(`${n.name}:${n.from}-${n.to}`) });
  return out;
}

function rng(seed: number): () => number {
  let s = seed;
  return () => {
    s = (s * 1103515245 + 12345) % 2147483648;
    return s / 2147483648;
  };
}

const SNIPPETS = ["x", "\n", "\n\n", "# ", "```", "> ", "- ", "| a |", "*", "<div>", "\n---\n", " "];

test("an incrementally reparsed document has the tree of a fresh parse", async () => {
  const md = await patchedMarkdown();
  const parser = md.parser.configure([md.GFM, md.Subscript, md.Superscript, md.Emoji]);
  const r = rng(7);
  let text = mixedDocument(40_000);
  let tree = parser.parse(text);
  let fragments = TreeFragment.addTree(tree);
  for (let step = 0; step < 120; step++) {
    // Edits at the end (typing on), at random places, and deletions.
    const kind = step % 3;
    const from = kind === 0 ? text.length : Math.floor(r() * text.length);
    const to = kind === 2 ? Math.min(text.length, from + Math.floor(r() * 40)) : from;
    const insert = kind === 2 ? "" : SNIPPETS[Math.floor(r() * SNIPPETS.length)]!;
    text = text.slice(0, from) + insert + text.slice(to);
    const change: ChangedRange = { fromA: from, toA: to, fromB: from, toB: from + insert.length };
    fragments = TreeFragment.applyChanges(fragments, [change]);
    tree = parser.parse(text, fragments);
    fragments = TreeFragment.addTree(tree, fragments);
    assert.deepEqual(shape(tree), shape(parser.parse(text)), `after edit ${step} at ${from}`);
  }
});

test("typing at the end of a long document reuses the tree before it whole", async () => {
  const md = await patchedMarkdown();
  const parser = md.parser.configure(md.GFM);
  const text = mixedDocument(200_000);
  const old = parser.parse(text);
  const seen = new Set<Tree>();
  const collect = (t: Tree): void => {
    seen.add(t);
    for (const c of t.children) if (c instanceof Tree) collect(c);
  };
  collect(old);
  const next = text + "x";
  const fragments = TreeFragment.applyChanges(TreeFragment.addTree(old), [{ fromA: text.length, toA: text.length, fromB: text.length, toB: next.length }]);
  const tree = parser.parse(next, fragments);
  // The new top level holds old subtrees covering nearly all the text, not thousands of re-added blocks.
  let reused = 0;
  tree.children.forEach((c, i) => {
    if (c instanceof Tree && seen.has(c)) reused += c.length;
    else assert.ok(tree.positions[i]! > text.length / 2, `a new top-level node at ${tree.positions[i]}`);
  });
  assert.ok(reused > 0.9 * text.length, `reused ${reused} of ${text.length}`);
  assert.deepEqual(shape(tree), shape(parser.parse(next)));
});
