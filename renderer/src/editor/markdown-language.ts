// The editor's Markdown: GitHub's dialect with sub- and superscript and emoji short
// codes, fenced code in its languages, and parses bounded on big tables, deep quotes and
// long paragraphs.
import { markdown, markdownLanguage } from "@codemirror/lang-markdown";
import type { LanguageSupport } from "@codemirror/language";
import { languages } from "@codemirror/language-data";
import { Emoji, Subscript, Superscript } from "@lezer/markdown";
import { nestedStyleOnce } from "./highlight-style";
import { boundedParagraph } from "./paragraph-bound";
import { boundedQuotes } from "./quote-depth";
import { boundedTable } from "./table-parse";

export function markdownSupport(): LanguageSupport {
  return markdown({ base: markdownLanguage, codeLanguages: languages, extensions: [Subscript, Superscript, Emoji, nestedStyleOnce, boundedTable, boundedQuotes, boundedParagraph] });
}
