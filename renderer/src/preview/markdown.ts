// Markdown to HTML (before sanitising): marked with heading ids, highlighted
// code blocks, diagram placeholders, alerts, footnotes, emoji short codes and
// issue or mention references. Runs without a DOM. The highlighter, KaTeX and
// the emoji data load on first use: prepareMarkdown() fetches what a text needs.
import { Marked, Parser, type MarkedOptions, type Token, type TokenizerAndRendererExtension, type Tokens } from "marked";
import markedAlert from "marked-alert";
import markedFootnote from "marked-footnote";
import { emojiMap, loadEmojiMap } from "../shared/emoji";
import { escapeHtml } from "../shared/html";
import { HeadingIdRegistry, headingSlug } from "./heading-ids";
import { quoteDepthLimit, withLinearWalk } from "./marked-rules";
import { markRuns, paragraphRuns } from "./paragraph-runs";
import { plainTableCells } from "./table-cells";
import { HIGHLIGHT_LANGUAGES, highlighter, languagePending, loadHighlightLanguages } from "./highlight-languages";
import { hasMath, loadMath, mathLoaded, renderMath } from "./math";

const FENCE_INFO = /(?:`{3,}|~{3,})[ \t]*([^\s`]+)/g;
const SHORT_CODE = /:[a-z0-9_+-]+:/;

/** The fence languages of the text the highlighter offers but has not loaded (loose: may over-match). */
function pendingLanguages(text: string): string[] {
  if (!text.includes("```") && !text.includes("~~~")) return [];
  const out = new Set<string>();
  for (const m of text.matchAll(FENCE_INFO)) if (languagePending(m[1]!)) out.add(m[1]!);
  return [...out];
}

interface Needs {
  math: boolean;
  code: string[];
  emoji: boolean;
}

function missing(text: string): Needs {
  return {
    math: !mathLoaded() && hasMath(text),
    code: pendingLanguages(text),
    emoji: emojiMap() === null && SHORT_CODE.test(text),
  };
}

/** Whether markdownToHtml can render the text in full with what is loaded now. */
export function markdownReady(text: string): boolean {
  const need = missing(text);
  return !need.math && need.code.length === 0 && !need.emoji;
}

/**
 * Loads what the text needs (KaTeX, the highlighter, the emoji data). Settles
 * once every load has finished; a part that fails to load is logged and the
 * text then renders without it.
 */
export async function prepareMarkdown(text: string): Promise<void> {
  const need = missing(text);
  const loads: Promise<unknown>[] = [];
  if (need.math) loads.push(loadMath());
  if (need.code.length > 0) loads.push(loadHighlightLanguages(need.code));
  if (need.emoji) loads.push(loadEmojiMap());
  for (const r of await Promise.allSettled(loads)) if (r.status === "rejected") console.error("[preview] could not load a renderer part:", r.reason);
}

/** Loads every on-demand part of the renderer. */
export async function loadAllRenderParts(): Promise<void> {
  await Promise.all([loadMath(), loadHighlightLanguages(HIGHLIGHT_LANGUAGES), loadEmojiMap()]);
}

const headingIds = new HeadingIdRegistry();

/** How far an inline extension looks for where it could start before it settles for a line start. */
const START_WINDOW = 4096;

/**
 * Where an inline extension could start in `src` (the rest of a paragraph), as
 * `find` gives it (-1 for nowhere). marked asks again after every piece of text,
 * so searching the whole rest each time costs a long paragraph its length squared.
 * Beyond the window the answer is the last line start in it: the text is cut
 * there and goes on as one text token, which leaves the tokens unchanged.
 */
function nearStart(src: string, find: (text: string) => number): number | undefined {
  if (src.length > START_WINDOW) {
    const head = src.slice(0, START_WINDOW);
    const i = find(head);
    if (i >= 0) return i;
    const line = head.lastIndexOf("\n");
    if (line >= 0) return line + 1;
  }
  const i = find(src);
  return i < 0 ? undefined : i;
}

const emojiExtension: TokenizerAndRendererExtension = {
  name: "emoji",
  level: "inline",
  // A short code's colon, not any colon: a cut at the one of "https://" would keep the link from being found.
  start: (src) => nearStart(src, (text) => text.search(SHORT_CODE)),
  tokenizer(src) {
    const m = /^:([a-z0-9_+-]+):/.exec(src);
    if (!m || !emojiMap()?.has(m[1]!)) return undefined;
    return { type: "emoji", raw: m[0], name: m[1]! };
  },
  renderer: (token) => {
    const name = String(token.name);
    return `<span class="emoji" title=":${escapeHtml(name)}:">${emojiMap()?.get(name) ?? ""}</span>`;
  },
};

const REF_START = /(?:^|\s)[#@]/;

const autolinkRefExtension: TokenizerAndRendererExtension = {
  name: "autolink-ref",
  level: "inline",
  start: (src) =>
    nearStart(src, (text) => {
      const m = REF_START.exec(text);
      return m ? m.index + m[0].length - 1 : -1;
    }),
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


export const markdownRenderer = withLinearWalk(new Marked({ gfm: true, breaks: false }));
markdownRenderer.use(markedAlert(), markedFootnote(), quoteDepthLimit(), plainTableCells());
/** The top-level tokens of the last parse, for the source map. */
let lastTokens: Token[] = [];
/** Set while renderBlocks runs: the HTML of each top-level token of the parse. */
let tokenHtml: string[] | null = null;
/** Set while renderBlocks runs on a text without math: long paragraphs' runs, by token index. */
let tokenRuns: Map<number, Array<{ html: string; raw: string }>> | null = null;
markdownRenderer.use({
  hooks: {
    processAllTokens(tokens: Token[]) {
      lastTokens = tokens;
      return tokens;
    },
    provideParser() {
      return (tokens: Token[], options?: MarkedOptions) => {
        if (tokenHtml === null) return Parser.parse(tokens, options);
        // One token at a time, in order: the same HTML, cut at the block boundaries.
        const parser = new Parser(options);
        const parts = tokens.map((t, i) => {
          const runs = tokenRuns && t.type === "paragraph" ? paragraphRuns(t as Tokens.Paragraph) : null;
          const html = runs ? markRuns(runs.map((r) => parser.parse([r]))) : null;
          if (!runs || !html) return parser.parse([t]);
          tokenRuns!.set(i, html.map((h, k) => ({ html: h, raw: runs[k]!.raw })));
          return html.join("");
        });
        tokenHtml = parts;
        return parts.join("");
      };
    },
  },
});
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
      const hljs = highlighter();
      const body =
        language !== "" && hljs?.getLanguage(language) ? hljs.highlight(text, { language, ignoreIllegals: true }).value : escapeHtml(text);
      const label = language !== "" ? `<div class="code-block-lang">${escapeHtml(language)}</div>` : "";
      const cls = language !== "" ? `hljs language-${escapeHtml(language)}` : "hljs";
      return `<div class="code-block">${label}<pre><code class="${cls}">${body}</code></pre></div>`;
    },
  },
});

/**
 * The page's HTML of a Markdown text, before sanitising. Synchronous: parts not
 * loaded yet (see prepareMarkdown) are left out, so math stays text, code is
 * not highlighted and short codes stay as typed.
 */
export function markdownToHtml(text: string): string {
  return renderMarkdown(text).html;
}

export interface RenderedMarkdown {
  html: string;
  /** The source line (from 1) of each top-level block, blank space excluded. */
  lines: number[];
}

function linesOf(tokens: readonly Token[]): number[] {
  const lines: number[] = [];
  let line = 1;
  for (const token of tokens) {
    if (token.type !== "space" && token.type !== "footnotes") lines.push(line);
    for (let i = token.raw.indexOf("\n"); i >= 0; i = token.raw.indexOf("\n", i + 1)) line++;
  }
  return lines;
}

const plainLexer = withLinearWalk(new Marked());

/** The HTML of a text with the source lines of its blocks, from one pass of the lexer. */
export function renderMarkdown(text: string): RenderedMarkdown {
  headingIds.reset();
  const typeset = renderMath(text);
  const html = markdownRenderer.parse(typeset, { async: false }) as string;
  // Typeset math has other line breaks than its source: only then is the source lexed again.
  const lines = linesOf(typeset === text ? lastTokens : plainLexer.lexer(text));
  lastTokens = [];
  return { html, lines };
}

const VOID_ELEMENTS = new Set(["area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "param", "source", "track", "wbr"]);
const TAG = /<!--[\s\S]*?(?:-->|$)|<(\/?)([A-Za-z][\w-]*)(?:[^>"']|"[^"]*"|'[^']*')*?(\/?)>/g;

/** How many elements an HTML text leaves open (closing tags of elements it did not open count down). */
function openElements(html: string): number {
  let open = 0;
  for (const m of html.matchAll(TAG)) {
    if (!m[2] || m[3] === "/" || VOID_ELEMENTS.has(m[2].toLowerCase())) continue;
    open += m[1] === "/" ? -1 : 1;
  }
  return open;
}

export interface RenderedBlocks {
  /**
   * The HTML of the text cut into pieces that each stand alone (a raw HTML
   * block left open is joined with what follows until it closes); joined, the
   * pieces are the text's whole HTML, but for the runs a long paragraph is shown
   * in (paragraph-runs.ts).
   */
  blocks: string[];
  /** The source line (from 1) where each piece starts. */
  lines: number[];
}

/** The HTML of a text in standalone top-level pieces, from one pass of the lexer. */
export function renderBlocks(text: string): RenderedBlocks {
  headingIds.reset();
  const typeset = renderMath(text);
  tokenHtml = [];
  // Runs keep to their source lines only where no math changed the text.
  const runs = (tokenRuns = typeset === text ? new Map() : null);
  let parts: string[];
  let tokens: Token[];
  try {
    markdownRenderer.parse(typeset, { async: false });
    parts = tokenHtml;
    tokens = lastTokens;
  } finally {
    tokenHtml = null;
    tokenRuns = null;
    lastTokens = [];
  }
  // Typeset math has other line breaks than its source: only then is the source lexed again.
  const sourceLines = typeset === text && parts.length === tokens.length ? null : linesOf(plainLexer.lexer(text));
  const blocks: string[] = [];
  const lines: number[] = [];
  let line = 1;
  let open = 0;
  let mapped = 0;
  tokens.forEach((token, i) => {
    const html = parts[i] ?? "";
    const start = line;
    for (let k = token.raw.indexOf("\n"); k >= 0; k = token.raw.indexOf("\n", k + 1)) line++;
    if (html === "") return;
    const paragraph = open === 0 ? runs?.get(i) : undefined;
    if (paragraph) {
      let at = start;
      for (const run of paragraph) {
        blocks.push(run.html);
        lines.push(at);
        for (let k = run.raw.indexOf("\n"); k >= 0; k = run.raw.indexOf("\n", k + 1)) at++;
      }
      mapped++;
      return;
    }
    if (open > 0) {
      blocks[blocks.length - 1] += html;
    } else {
      blocks.push(html);
      lines.push(sourceLines ? (sourceLines[Math.min(mapped, sourceLines.length - 1)] ?? 1) : start);
      mapped++;
    }
    if (token.type === "html" || open > 0) open = Math.max(0, open + openElements(html));
  });
  return { blocks, lines };
}

const FENCE = /^ {0,3}(`{3,}|~{3,})/;
const DELIMITER_ROW = /^\|[\s:|-]*$/;

/**
 * The length of a leading part of the text of at least `bytes` characters that
 * ends at a blank line outside fenced code, before a line that starts a block
 * (not indented), or between two table rows; the whole length when there is
 * no such place.
 */
export function leadingPart(text: string, bytes: number): number {
  if (text.length <= bytes) return text.length;
  let fence = "";
  for (let start = 0; start < text.length; ) {
    let end = text.indexOf("\n", start);
    if (end < 0) end = text.length;
    const line = text.slice(start, end);
    const open = FENCE.exec(line);
    if (fence === "") {
      if (open) fence = open[1]!;
      else if (end >= bytes && line.trim() === "" && end + 1 < text.length && !/\s/.test(text[end + 1]!)) return end + 1;
      // Between two rows of a long table: its leading rows show first.
      else if (end >= bytes && line.startsWith("|") && text[end + 1] === "|" && !DELIMITER_ROW.test(text.slice(end + 1, text.indexOf("\n", end + 1) >>> 0))) return end + 1;
    } else if (open && open[1]![0] === fence[0] && open[1]!.length >= fence.length && line.trim() === open[1]) {
      fence = "";
    }
    start = end + 1;
  }
  return text.length;
}

/** The source line (from 1) of each top-level block, blank space excluded. */
export function blockLines(markdown: string): number[] {
  return linesOf(plainLexer.lexer(markdown));
}
