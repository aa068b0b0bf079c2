// Table cells of plain text skip the inline lexer: in a table of hundreds of
// thousands of cells its rule attempts are most of the lexing time. A cell
// holding none of the characters any inline rule or extension starts at (nor
// "www.", where a bare link starts) lexes to one text token of itself.
import { Tokenizer, type MarkedExtension, type Token } from "marked";

const PLAIN_CELL = /^[A-Za-z0-9 .,;+=%-]*$/;
const BARE_LINK = /www\./i;

/** Whether a cell's text lexes to one text token of itself (none when empty). */
export function plainCell(text: string): boolean {
  return PLAIN_CELL.test(text) && !BARE_LINK.test(text);
}

export function plainTableCells(): MarkedExtension {
  return {
    tokenizer: {
      table(this: Tokenizer, src: string) {
        const lexer = this.lexer;
        const inline = lexer.inline;
        lexer.inline = (text: string, tokens: Token[] = []): Token[] => {
          if (!plainCell(text)) return inline.call(lexer, text, tokens);
          if (text !== "") tokens.push({ type: "text", raw: text, text, escaped: false });
          return tokens;
        };
        try {
          return Tokenizer.prototype.table.call(this, src);
        } finally {
          lexer.inline = inline;
        }
      },
    },
  };
}
