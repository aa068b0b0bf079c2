// The syntax parse of a leaf block runs to its end in one step, so a table of
// megabytes held the page for seconds each time it was parsed. Its cells are
// parsed (and highlighted) up to about TABLE_CELL_TEXT characters of rows; the
// rows after that stay in the table as plain lines.
import { Table, type BlockContext, type BlockParser, type LeafBlock, type LeafBlockParser, type Line, type MarkdownConfig } from "@lezer/markdown";

export const TABLE_CELL_TEXT = 64 * 1024;

const table = (Table.parseBlock as readonly BlockParser[]).find((p) => p.name === "Table")!;

export const boundedTable: MarkdownConfig = {
  parseBlock: [
    {
      name: "Table",
      leaf(cx: BlockContext, leaf: LeafBlock): LeafBlockParser | null {
        const parser = table.leaf!(cx, leaf);
        if (!parser) return null;
        let text = 0;
        return {
          nextLine: (cx: BlockContext, line: Line, leaf: LeafBlock) => ((text += line.text.length) > TABLE_CELL_TEXT ? false : parser.nextLine(cx, line, leaf)),
          finish: (cx: BlockContext, leaf: LeafBlock) => parser.finish(cx, leaf),
        };
      },
    },
  ],
};
