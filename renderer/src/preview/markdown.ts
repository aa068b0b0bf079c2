// Markdown to HTML (before sanitising): marked with heading ids, highlighted
// code blocks, diagram placeholders, alerts, footnotes, emoji short codes and
// issue or mention references. Runs without a DOM.
import hljs from "highlight.js/lib/common";
import { Marked, type Token, type TokenizerAndRendererExtension, type Tokens } from "marked";
import markedAlert from "marked-alert";
import markedFootnote from "marked-footnote";
import { EMOJI_MAP } from "../shared/emoji";
import { escapeHtml } from "../shared/html";
import { HeadingIdRegistry, headingSlug } from "./heading-ids";
import { renderMath } from "./math";

const headingIds = new HeadingIdRegistry();

const emojiExtension: TokenizerAndRendererExtension = {
  name: "emoji",
  level: "inline",
  start: (src) => {
    const i = src.indexOf(":");
    return i < 0 ? undefined : i;
  },
  tokenizer(src) {
    const m = /^:([a-z0-9_+-]+):/.exec(src);
    if (!m || !EMOJI_MAP.has(m[1]!)) return undefined;
    return { type: "emoji", raw: m[0], name: m[1]! };
  },
  renderer: (token) => {
    const name = String(token.name);
    return `<span class="emoji" title=":${escapeHtml(name)}:">${EMOJI_MAP.get(name) ?? ""}</span>`;
  },
};

const REF_START = /(?:^|\s)[#@]/;

const autolinkRefExtension: TokenizerAndRendererExtension = {
  name: "autolink-ref",
  level: "inline",
  start: (src) => {
    const m = REF_START.exec(src);
    if (!m) return undefined;
    return m.index + m[0].length - 1;
  },
  tokenizer(src, tokens) {
    const prev = tokens[tokens.length - 1];
    if (prev && !/\s$/.test(prev.raw)) return undefined;
    const issue = /^#\d+\b/.exec(src);
    if (issue) return { type: "autolink-ref", raw: issue[0], kind: "issue" };
    const mention = /^@[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?/.exec(src);
    if (mention) return { type: "autolink-ref", raw: mention[0], kind: "mention" };
    return undefined;
  },
  renderer: (token) => `<span class="autolink-ref autolink-${String(token.kind)}">${escapeHtml(token.raw)}</span>`,
};

function hljsKnows(lang: string): boolean {
  return hljs.getLanguage(lang) !== undefined;
}

export const markdownRenderer = new Marked({ gfm: true, breaks: false });
markdownRenderer.use(markedAlert(), markedFootnote());
markdownRenderer.use({
  extensions: [emojiExtension, autolinkRefExtension],
  renderer: {
    heading({ tokens, depth }: Tokens.Heading) {
      const raw = tokens.map((t: Token) => t.raw).join("");
      const id = headingIds.unique(headingSlug(raw));
      return `<h${depth} id="${escapeHtml(id)}">${this.parser.parseInline(tokens)}</h${depth}>\n`;
    },
    code({ text, lang }: Tokens.Code) {
      const language = (lang ?? "").trim();
      if (language === "mermaid") return `<div class="mermaid-block">${escapeHtml(text)}</div>`;
      const body = language !== "" && hljsKnows(language) ? hljs.highlight(text, { language, ignoreIllegals: true }).value : escapeHtml(text);
      const label = language !== "" ? `<div class="code-block-lang">${escapeHtml(language)}</div>` : "";
      const cls = language !== "" ? `hljs language-${escapeHtml(language)}` : "hljs";
      return `<div class="code-block">${label}<pre><code class="${cls}">${body}</code></pre></div>`;
    },
  },
});

/** The page's HTML of a Markdown text, before sanitising. */
export function markdownToHtml(text: string): string {
  headingIds.reset();
  return markdownRenderer.parse(renderMath(text), { async: false }) as string;
}

const plainLexer = new Marked();

/** The source line (from 1) of each top-level block, blank space excluded. */
export function blockLines(markdown: string): number[] {
  const lines: number[] = [];
  let line = 1;
  for (const token of plainLexer.lexer(markdown)) {
    if (token.type !== "space") lines.push(line);
    line += (token.raw.match(/\n/g) ?? []).length;
  }
  return lines;
}
