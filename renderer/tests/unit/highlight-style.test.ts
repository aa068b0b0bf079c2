import { test } from "node:test";
import assert from "node:assert/strict";
import { markdownLanguage } from "@codemirror/lang-markdown";
import { highlightTree } from "@lezer/highlight";
import type { MarkdownParser } from "@lezer/markdown";
import { markdownHighlightStyle, nestedStyleOnce } from "../../src/editor/highlight-style";

const base = markdownLanguage.parser as MarkdownParser;
const configured = base.configure([nestedStyleOnce]);

/** The classes each character of `text` is drawn with, one string per character. */
function classesPerChar(text: string, config: boolean): string[][] {
  const parser = config ? configured : base;
  const out: string[][] = Array.from({ length: text.length }, () => []);
  highlightTree(parser.parse(text), markdownHighlightStyle, (from, to, classes) => {
    for (let i = from; i < to; i++) out[i] = classes.split(" ");
  });
  return out;
}

test("nested quotes, emphasis and strikethrough look as before, each class once per span", () => {
  const docs = [
    "> > > deep *quote*\n> back one\n\nplain",
    "> outer\n>\n> > inner **strong**\n>\n> outer again",
    "*a _b *c* b_ a* and ***x*** and ~~s ~~t~~ s~~",
    "**one __two **three** two__ one**",
    "- > quote in a list\n  > > nested",
  ];
  for (const doc of docs) {
    const before = classesPerChar(doc, false);
    const after = classesPerChar(doc, true);
    for (let i = 0; i < doc.length; i++) {
      assert.deepEqual(new Set(after[i]), new Set(before[i]), `${JSON.stringify(doc)} at ${i}`);
      assert.equal(new Set(after[i]).size, after[i]!.length, `${JSON.stringify(doc)} repeats a class at ${i}`);
    }
  }
});

test("2,000 nested quotes give spans of a few classes", () => {
  const doc = `${">".repeat(2000)} deep\n`;
  let most = 0;
  highlightTree(configured.parse(doc), markdownHighlightStyle, (_from, _to, classes) => {
    most = Math.max(most, classes.split(" ").length);
  });
  assert.ok(most <= 3, `a span has ${most} classes`);
});
