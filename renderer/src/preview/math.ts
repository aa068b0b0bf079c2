// The math pre-pass: "$$\n...\n$$" and "$...$" outside code become KaTeX HTML.
// KaTeX is loaded with the first document that has math; until then math stays text.
import type KatexModule from "katex";
import { escapeHtml } from "../shared/html";

const CODE = /(```[\s\S]*?```|`[^`\n]+`)/;
const DISPLAY = /\$\$\n([\s\S]+?)\n\$\$/g;
const INLINE = /(?<!\$)\$(?!\$)([^$\n]+?)\$(?!\$)/g;

let katex: typeof KatexModule | null = null;
let loading: Promise<void> | null = null;

/** Loads KaTeX once; a failed load is retried on the next call. */
export function loadMath(): Promise<void> {
  if (katex) return Promise.resolve();
  loading ??= import("katex").then(
    (mod) => {
      katex = mod.default;
    },
    (err: unknown) => {
      loading = null;
      throw err;
    },
  );
  return loading;
}

export function mathLoaded(): boolean {
  return katex !== null;
}

/** Whether the text has math outside code (the pieces renderMath would typeset). */
export function hasMath(text: string): boolean {
  if (!text.includes("$")) return false;
  return text.split(CODE).some((piece, i) => i % 2 === 0 && piece.includes("$") && (piece.search(DISPLAY) >= 0 || piece.search(INLINE) >= 0));
}

function typeset(tex: string, displayMode: boolean): string {
  try {
    if (!katex) throw new Error("math typesetter not loaded");
    return katex.renderToString(tex.trim(), { displayMode, throwOnError: false });
  } catch {
    const escaped = escapeHtml(tex.trim());
    return displayMode ? `<pre class="katex-error">${escaped}</pre>` : `<code class="katex-error">${escaped}</code>`;
  }
}

/** Typesets the math of a text; the text is unchanged while KaTeX is not loaded. */
export function renderMath(text: string): string {
  if (!katex) return text;
  return text
    .split(CODE)
    .map((piece, i) => {
      if (i % 2 === 1 || !piece.includes("$")) return piece;
      return piece.replace(DISPLAY, (_m, tex: string) => typeset(tex, true)).replace(INLINE, (_m, tex: string) => typeset(tex, false));
    })
    .join("");
}
