import { test } from "node:test";
import assert from "node:assert/strict";
import { shape } from "../support/tree-shape";
import { parser as base, GFM } from "@lezer/markdown";
import { boundedQuotes } from "../../src/editor/quote-depth";
import { MAX_QUOTE_DEPTH } from "../../src/shared/constants";
// @ts-expect-error plain JavaScript helper shared with the browser tests and the benchmark
import { nestedQuotes } from "../support/big-docs.js";

const full = base.configure(GFM);
const bounded = base.configure([GFM, boundedQuotes]);

test("quotes up to the depth bound parse exactly as before", () => {
  const docs = [
    "> a\n> b\nlazy\n\n> > nested\n> > more\n>\n> back\n\nafter\n",
    "- item\n  > quote in a list\n  > > two\n\n> - list in a quote\n>   > deeper\n>\n> 1. one\n",
    "> # heading\n> ```\n> code\n> ```\n>\n> | a | b |\n> |---|---|\n> | *1* | 2 |\n>\n> ---\n",
    ">no space\n>>>x\n   > indented\n    > code, not a quote\n",
    nestedQuotes(MAX_QUOTE_DEPTH) + "lazy\n" + "> ".repeat(MAX_QUOTE_DEPTH) + "next\n\n" + "- > ".repeat(MAX_QUOTE_DEPTH / 2) + "mixed\n",
  ];
  for (const doc of docs) assert.deepEqual(shape(bounded.parse(doc)), shape(full.parse(doc)), JSON.stringify(doc.slice(0, 60)));
});

test("a deeper line keeps its extent: further '>' are text of the innermost quote, what follows parses as before", () => {
  for (const depth of [MAX_QUOTE_DEPTH + 1, 10000]) {
    const deep = `${nestedQuotes(depth)}still *deep*`;
    const doc = `intro\n\n${deep}\n\n# After\n\n> > two *levels*\n`;
    const [mine, theirs] = [shape(bounded.parse(doc)), shape(full.parse(doc))];
    const quotes = (s: string[]) => s.filter((n) => n.startsWith("Blockquote:") && n.endsWith(`-${"intro\n\n".length + deep.length}`));
    assert.equal(quotes(mine).length, MAX_QUOTE_DEPTH);
    assert.deepEqual(quotes(mine), quotes(theirs).slice(0, MAX_QUOTE_DEPTH));
    const inner = mine.indexOf(quotes(mine).at(-1)!);
    const start = "intro\n\n".length + MAX_QUOTE_DEPTH;
    assert.equal(mine[inner + 2], `Paragraph:${start}-${"intro\n\n".length + deep.length}`);
    const after = (s: string[]) => s.slice(s.findIndex((n) => n.startsWith("ATXHeading1:")));
    assert.deepEqual(after(mine), after(theirs));
    assert.deepEqual(mine.slice(0, 2), theirs.slice(0, 2));
  }
});
