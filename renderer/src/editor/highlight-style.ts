// Markdown token colours, read from the theme's variables.
import { HighlightStyle } from "@codemirror/language";
import type { MarkdownConfig } from "@lezer/markdown";
import { styleTags, tags as t } from "@lezer/highlight";

export const markdownHighlightStyle = HighlightStyle.define([
  { tag: t.heading1, fontWeight: "700", fontSize: "1.4em", color: "var(--color-accent)" },
  { tag: t.heading2, fontWeight: "700", fontSize: "1.2em", color: "var(--color-accent)" },
  { tag: t.heading3, fontWeight: "600", fontSize: "1.1em", color: "var(--color-accent)" },
  { tag: [t.heading4, t.heading5, t.heading6], fontWeight: "600", color: "var(--color-accent)" },
  { tag: t.emphasis, fontStyle: "italic", color: "var(--color-text-secondary)" },
  { tag: t.strong, fontWeight: "700", color: "var(--color-text)" },
  { tag: t.strikethrough, textDecoration: "line-through", opacity: "0.5" },
  { tag: t.link, textDecoration: "underline", color: "var(--color-accent)" },
  { tag: t.url, color: "var(--color-text-muted)" },
  { tag: t.monospace, fontFamily: "var(--font-mono)", color: "var(--hljs-string)" },
  { tag: [t.meta, t.processingInstruction, t.contentSeparator], color: "var(--color-text-muted)" },
  { tag: t.quote, fontStyle: "italic", color: "var(--color-text-secondary)" },
]);

/**
 * A node nested directly in one of its own kind adds no style of its own: the
 * outer one's style already covers it. Otherwise each level repeats its class on
 * every span inside, and 10,000 nested quotes give spans of 10,000 classes each.
 */
export const nestedStyleOnce: MarkdownConfig = {
  props: [
    styleTags({
      "Blockquote/Blockquote": [],
      "Emphasis/Emphasis": [],
      "StrongEmphasis/StrongEmphasis": [],
      "Strikethrough/Strikethrough": [],
    }),
  ],
};
