// Each nested block quote is a context the parser carries through its lines and
// a mark the view draws, so one line of 10,000 ">" held the page for a third of
// a second. Quotes nest up to MAX_QUOTE_DEPTH levels, as in the preview; the
// further ">" are text of the innermost one.
import type { BlockContext, Line, MarkdownConfig } from "@lezer/markdown";
import { MAX_QUOTE_DEPTH } from "../shared/constants";

function quoteDepth(cx: BlockContext): number {
  let depth = 0;
  for (let d = 1; d < cx.depth; d++) if (cx.parentType(d).name === "Blockquote") depth++;
  return depth;
}

export const boundedQuotes: MarkdownConfig = {
  parseBlock: [
    {
      name: "Blockquote",
      parse(cx: BlockContext, line: Line): boolean | null {
        if (line.next !== 62 /* ">" */) return false;
        // A quote takes a context per level, so only a deep stack can hold the bound.
        if (cx.depth > MAX_QUOTE_DEPTH && quoteDepth(cx) >= MAX_QUOTE_DEPTH) return false;
        cx.startComposite("Blockquote", line.pos);
        cx.addElement(cx.elt("QuoteMark", cx.lineStart + line.pos, cx.lineStart + line.pos + 1));
        line.moveBase(line.pos + (line.text.charCodeAt(line.pos + 1) === 32 ? 2 : 1));
        return null;
      },
    },
  ],
};
