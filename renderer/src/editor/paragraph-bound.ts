// A leaf block's inline content is parsed in one step when the block ends, so a
// paragraph of a megabyte (a log kept as Markdown: lines with no blank line
// between them) held the page for a third of a second each time it was parsed.
// A top-level paragraph ends after about PARAGRAPH_BLOCK_TEXT characters, at a
// line that would start a paragraph just the same (a letter or a digit first, not
// a list item, no pipe): the lines after it go on in paragraphs of their own, each
// a step of the parse. Only inline marks running across such a line, or a heading
// underline after such a paragraph, are parsed differently.
import type { BlockContext, LeafBlock, Line, MarkdownConfig } from "@lezer/markdown";

export const PARAGRAPH_BLOCK_TEXT = 32 * 1024;

const PLAIN_START = /^[\p{L}\p{N}]/u;
const ORDERED_ITEM = /^\d{1,9}[.)](?:[ \t]|$)/;

/** Leaf blocks that are plain paragraphs: not tables (bounded on their own) nor link definitions. */
const plain = new WeakMap<LeafBlock, boolean>();

function isPlain(leaf: LeafBlock): boolean {
  let known = plain.get(leaf);
  if (known === undefined) {
    const end = leaf.content.indexOf("\n");
    known = !leaf.content.startsWith("[") && !leaf.content.slice(0, end < 0 ? undefined : end).includes("|");
    plain.set(leaf, known);
  }
  return known;
}

export const boundedParagraph: MarkdownConfig = {
  parseBlock: [
    {
      name: "BoundedParagraph",
      endLeaf(cx: BlockContext, line: Line, leaf: LeafBlock): boolean {
        if (leaf.content.length < PARAGRAPH_BLOCK_TEXT || cx.depth !== 1 || line.indent >= 4 || !isPlain(leaf)) return false;
        const rest = line.text.slice(line.pos);
        return PLAIN_START.test(rest) && !ORDERED_ITEM.test(rest) && !rest.includes("|");
      },
    },
  ],
};
