// The editor's four completion sources and the input handler that opens them.
import { startCompletion, type Completion, type CompletionContext, type CompletionResult } from "@codemirror/autocomplete";
import { EditorView } from "@codemirror/view";
import { loadEmojiMap } from "../shared/emoji";
import { docStatsField } from "./doc-stats";
import { slashCompletions, slashMatches } from "./slash-commands";
import { extractHeadings } from "./text-helpers";

export const FENCE_LANGUAGES: readonly string[] = [
  "bash", "c", "clojure", "cpp", "csharp", "css", "dart", "diff", "dockerfile", "elixir", "erlang", "go",
  "graphql", "haskell", "html", "java", "javascript", "json", "kotlin", "latex", "lua", "makefile", "markdown",
  "mermaid", "nix", "perl", "php", "plaintext", "powershell", "python", "r", "ruby", "rust", "scala", "scss",
  "shell", "sql", "swift", "toml", "tsx", "typescript", "xml", "yaml", "zig",
];

const SLASH_OPTIONS = slashCompletions();
let emojiOptions: Promise<Completion[]> | null = null;

/** The emoji options, built once the emoji data has loaded on first use. */
function loadEmojiOptions(): Promise<Completion[]> {
  emojiOptions ??= loadEmojiMap().then(
    (map) => [...map].map(([name, emoji]) => ({ label: `:${name}:`, displayLabel: `${emoji}  ${name}`, apply: emoji })),
    (err: unknown) => {
      emojiOptions = null;
      throw err;
    },
  );
  return emojiOptions;
}
const FENCE_OPTIONS: Completion[] = FENCE_LANGUAGES.map((label) => ({ label }));

export function slashSource(ctx: CompletionContext): CompletionResult | null {
  const m = ctx.matchBefore(/\/[\w-]*$/);
  if (!m) return null;
  const line = ctx.state.doc.lineAt(m.from);
  if (m.from > line.from) {
    const before = ctx.state.sliceDoc(m.from - 1, m.from);
    if (before !== " " && before !== "\t") return null;
  }
  const options = SLASH_OPTIONS.filter((o) => slashMatches(m.text, { label: o.label, displayLabel: o.displayLabel ?? o.label }));
  return options.length > 0 ? { from: m.from, options, filter: false } : null;
}

export async function emojiSource(ctx: CompletionContext): Promise<CompletionResult | null> {
  const m = ctx.matchBefore(/:[a-z0-9_+-]{2,}$/);
  if (!m) return null;
  try {
    return { from: m.from, options: await loadEmojiOptions(), filter: true };
  } catch (err) {
    console.error("[editor] could not load the emoji list:", err);
    return null;
  }
}

export function fenceLanguageSource(ctx: CompletionContext): CompletionResult | null {
  const line = ctx.state.doc.lineAt(ctx.pos);
  if (!line.text.startsWith("```")) return null;
  const before = line.text.slice(0, ctx.pos - line.from);
  const m = /```(\w+)$/.exec(before);
  if (!m) return null;
  return { from: ctx.pos - (m[1]?.length ?? 0), options: FENCE_OPTIONS, filter: true };
}

/** Anchor of a heading for link completion: no numbering of duplicates. */
function anchorOf(text: string): string {
  return text.trim().toLowerCase().replace(/[^\w\s-]/g, "").replace(/\s+/g, "-");
}

export function anchorSource(ctx: CompletionContext): CompletionResult | null {
  const line = ctx.state.doc.lineAt(ctx.pos);
  const before = line.text.slice(0, ctx.pos - line.from);
  const m = /\]\(#[^)]*$/.exec(before);
  if (!m) return null;
  // The editor keeps the headings up to date; a state without them (or still counting) reads the text.
  const headings = ctx.state.field(docStatsField, false)?.headings ?? extractHeadings(ctx.state.doc.toString());
  if (headings.length === 0) return null;
  const options = headings.map((h) => {
    const anchor = `#${anchorOf(h.text)}`;
    return { label: anchor, apply: anchor, displayLabel: `${"#".repeat(h.level)} ${h.text.trim()}` };
  });
  return { from: line.from + m.index + 2, options, filter: true };
}

export const COMPLETION_SOURCES = [slashSource, emojiSource, fenceLanguageSource, anchorSource];

const EMOJI_CHAR = /^[a-z0-9_+-]$/;

/** Opens completion after "/" at a line start or after a space, and inside ":name". */
export const slashInputHandler = EditorView.inputHandler.of((view, from, _to, text) => {
  if (text === "/") {
    const line = view.state.doc.lineAt(from);
    const prev = from > line.from ? view.state.sliceDoc(from - 1, from) : "";
    if (prev === "" || prev === " " || prev === "\t") setTimeout(() => startCompletion(view), 0);
  } else if (EMOJI_CHAR.test(text)) {
    const line = view.state.doc.lineAt(from);
    const upTo = view.state.sliceDoc(line.from, from) + text;
    if (/:[a-z0-9_+-]{2,}$/.test(upTo)) setTimeout(() => startCompletion(view), 0);
  }
  return false;
});
