// The syntax parse of a leaf block runs to its end in one step, so a table of
// megabytes held the page for seconds each time it was parsed. A table's cells
// are parsed (and highlighted) up to about TABLE_CELLS cells, and a table block
// ends after about TABLE_BLOCK_TEXT characters: the rows after it go on in
// blocks of their own of that size, each a step of the parse. Those rows stay
// plain lines: a Table without cells, or a Paragraph for the last part.
import { Table, type BlockContext, type BlockParser, type LeafBlock, type LeafBlockParser, type Line, type MarkdownConfig } from "@lezer/markdown";

export const TABLE_CELLS = 1000;
export const TABLE_BLOCK_TEXT = 32 * 1024;

const table = (Table.parseBlock as readonly BlockParser[]).find((p) => p.name === "Table")!;

interface BoundedParser extends LeafBlockParser {
  /** Set when the block was ended at the bound: the rows go on in the next block. */
  cut: boolean;
}

const bounded = new WeakSet<LeafBlockParser>();

/** The pipes in a line from `from`: about its cells. */
function pipes(text: string, from: number): number {
  let n = 0;
  for (let at = text.indexOf("|", from); at >= 0; at = text.indexOf("|", at + 1)) n++;
  return n;
}

export const boundedTable: MarkdownConfig = {
  parseBlock: [
    {
      name: "Table",
      leaf(cx: BlockContext, leaf: LeafBlock): LeafBlockParser | null {
        const inner = table.leaf!(cx, leaf);
        if (!inner) return null;
        let cells = pipes(leaf.content, 0);
        // Derived from the library's parser, so its other rules still see a table parser here.
        const parser = Object.create(inner) as BoundedParser;
        parser.cut = false;
        parser.nextLine = (cx: BlockContext, line: Line, leaf: LeafBlock) => ((cells += pipes(line.text, line.pos)) > TABLE_CELLS ? false : inner.nextLine(cx, line, leaf));
        parser.finish = (cx: BlockContext, leaf: LeafBlock) => {
          if (inner.finish(cx, leaf)) return true;
          if (!parser.cut) return false;
          cx.addLeafElement(leaf, cx.elt("Table", leaf.start, leaf.start + leaf.content.length));
          return true;
        };
        bounded.add(parser);
        return parser;
      },
      endLeaf(_cx: BlockContext, line: Line, leaf: LeafBlock): boolean {
        if (leaf.content.length < TABLE_BLOCK_TEXT || line.text.indexOf("|", line.pos) < 0) return false;
        const parser = leaf.parsers.find((p) => bounded.has(p)) as BoundedParser | undefined;
        if (!parser) return false;
        parser.cut = true;
        return true;
      },
    },
  ],
};
