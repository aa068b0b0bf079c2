// A paragraph of megabytes (lines with no blank line between them) is one block:
// sanitising and laying it out held the page for seconds, and again at each edit.
// The preview shows such a paragraph as runs of about RUN_TEXT characters of its
// source, cut after a line break of its plain text: consecutive paragraphs with no
// space between them, each a block of its own. Joined again (joinParagraphRuns),
// they are the paragraph's own HTML, for exports and printing.
import type { Token, Tokens } from "marked";

export const RUN_TEXT = 32 * 1024;
/** A run that another follows. */
export const RUN_CLASS = "preview-run";
/** A run that follows another. */
export const RUN_NEXT_CLASS = "preview-run-next";

function plainText(token: Token): token is Tokens.Text {
  return token.type === "text" && token.raw === token.text && !("tokens" in token && token.tokens);
}

function textPart(token: Tokens.Text, text: string): Tokens.Text {
  return { ...token, raw: text, text };
}

/** A long paragraph's runs as paragraph tokens; null when it is short or has nowhere to cut. */
export function paragraphRuns(token: Tokens.Paragraph): Tokens.Paragraph[] | null {
  if (token.raw.length <= RUN_TEXT) return null;
  const runs: Token[][] = [[]];
  let size = 0;
  for (const part of token.tokens) {
    if (!plainText(part)) {
      runs[runs.length - 1]!.push(part);
      size += part.raw.length;
      continue;
    }
    let rest = part.raw;
    while (size + rest.length > RUN_TEXT) {
      // The last line break that keeps the run within the bound, else the first one after it.
      const room = RUN_TEXT - size;
      let cut = room > 0 ? rest.lastIndexOf("\n", room - 1) : -1;
      if (cut < 0) cut = rest.indexOf("\n", Math.max(0, room));
      if (cut < 0) break;
      runs[runs.length - 1]!.push(textPart(part, rest.slice(0, cut + 1)));
      runs.push([]);
      size = 0;
      rest = rest.slice(cut + 1);
    }
    if (rest !== "") {
      runs[runs.length - 1]!.push(textPart(part, rest));
      size += rest.length;
    }
  }
  if (runs[runs.length - 1]!.length === 0) runs.pop();
  if (runs.length < 2) return null;
  return runs.map((tokens) => {
    const raw = tokens.map((t) => t.raw).join("");
    return { type: "paragraph", raw, text: raw, tokens };
  });
}

/** The HTML of runs rendered as paragraphs, each marked as a run; null unless each is a plain <p>. */
export function markRuns(html: readonly string[]): string[] | null {
  if (!html.every((h) => h.startsWith("<p>"))) return null;
  return html.map((h, k) => {
    const classes = [k < html.length - 1 ? RUN_CLASS : "", k > 0 ? RUN_NEXT_CLASS : ""].filter(Boolean).join(" ");
    return `<p class="${classes}">${h.slice(3)}`;
  });
}

/** Joins the runs under `root` back into their paragraphs. */
export function joinParagraphRuns(root: ParentNode): void {
  for (const next of root.querySelectorAll(`p.${RUN_NEXT_CLASS}`)) {
    const prev = next.previousElementSibling;
    if (!(prev instanceof HTMLParagraphElement) || !prev.classList.contains(RUN_CLASS)) continue;
    prev.append(...next.childNodes);
    next.remove();
  }
  for (const run of root.querySelectorAll(`p.${RUN_NEXT_CLASS}, p.${RUN_CLASS}`)) {
    run.classList.remove(RUN_NEXT_CLASS, RUN_CLASS);
    if (run.classList.length === 0) run.removeAttribute("class");
  }
}
