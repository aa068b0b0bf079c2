// The math pre-pass: "$$\n...\n$$" and "$...$" outside code become KaTeX HTML.
import katex from "katex";
import { escapeHtml } from "../shared/html";

const CODE = /(```[\s\S]*?```|`[^`\n]+`)/;
const DISPLAY = /\$\$\n([\s\S]+?)\n\$\$/g;
const INLINE = /(?<!\$)\$(?!\$)([^$\n]+?)\$(?!\$)/g;

function typeset(tex: string, displayMode: boolean): string {
  try {
    return katex.renderToString(tex.trim(), { displayMode, throwOnError: false });
  } catch {
    const escaped = escapeHtml(tex.trim());
    return displayMode ? `<pre class="katex-error">${escaped}</pre>` : `<code class="katex-error">${escaped}</code>`;
  }
}

export function renderMath(text: string): string {
  return text
    .split(CODE)
    .map((piece, i) => {
      if (i % 2 === 1) return piece;
      return piece.replace(DISPLAY, (_m, tex: string) => typeset(tex, true)).replace(INLINE, (_m, tex: string) => typeset(tex, false));
    })
    .join("");
}
