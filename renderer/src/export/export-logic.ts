// Pure logic of the exports: the offered file names and title, the diagram
// fences replaced by picture links, and the standalone HTML page. No DOM.
import { basename } from "../shared/paths";
import { isGistPath, parseGistPath } from "../shared/gist-paths";

/** Fixed light colours of an exported page, whatever the page's theme. */
export const EXPORT_PALETTE = Object.freeze({
  text: "#2b2b2b",
  textSecondary: "#5c5c5c",
  textMuted: "#757575",
  border: "#e4e2dd",
  accent: "#5b6abf",
  accentSubtle: "rgba(91,106,191,.1)",
  bgSecondary: "#f3f2ef",
  inlineCodeBg: "#eeedea",
  hljsKeyword: "#a0459b",
  hljsString: "#2d7d4f",
  hljsNumber: "#6c5ce7",
  hljsTitle: "#3a6fba",
  hljsBuiltIn: "#9a5518",
  hljsComment: "#757575",
});

const FINAL_EXTENSION = /\.\w+$/;

/** The file name of a document: a gist's file name, else the part after the last separator. */
export function documentFileName(path: string): string {
  if (isGistPath(path)) {
    const gist = parseGistPath(path);
    if (gist) return basename(gist.filename);
  }
  return basename(path);
}

/** The exported page's title: the file name without its final "." and word characters. */
export function exportTitle(path: string): string {
  return documentFileName(path).replace(FINAL_EXTENSION, "");
}

/** The name offered in the save dialog: the final extension replaced by `extension` (with its "."). */
export function exportFileName(path: string, extension: string): string {
  return documentFileName(path).replace(FINAL_EXTENSION, extension);
}

const FENCE = "```";

/**
 * Replaces "```mermaid" fences that have a closing "```" line by a picture link
 * "![diagram](export-image-n)" and an empty line. `pictures` is either a count
 * (the first count fences get pictures 0, 1, ...) or, per fence in order, the
 * picture index or null for a diagram that has no picture (its fence stays as
 * code, and the fences after it keep their own pictures). A fence that is never
 * closed stays as it is and is not counted.
 */
export function replaceMermaidFences(text: string, pictures: number | readonly (number | null)[]): string {
  const slots = typeof pictures === "number" ? Array.from({ length: Math.max(0, pictures) }, (_, i) => i) : pictures;
  const lines = text.split("\n");
  const out: string[] = [];
  let n = 0;
  for (let i = 0; i < lines.length; i++) {
    const line = lines[i]!;
    if (n < slots.length && line.trim() === `${FENCE}mermaid`) {
      let end = -1;
      for (let j = i + 1; j < lines.length; j++) {
        if (lines[j]!.trim() === FENCE) {
          end = j;
          break;
        }
      }
      if (end >= 0) {
        const picture = slots[n++];
        if (picture !== null && picture !== undefined) {
          out.push(`![diagram](export-image-${picture})`, "");
          i = end;
          continue;
        }
      }
    }
    out.push(line);
  }
  return out.join("\n");
}

function exportStyles(): string {
  const p = EXPORT_PALETTE;
  const rules: Array<[string, string]> = [
    [
      "body",
      `max-width:800px;margin:40px auto;padding:0 24px;font-family:-apple-system,BlinkMacSystemFont,"Segoe UI",system-ui,sans-serif;font-size:16px;line-height:1.75;color:${p.text}`,
    ],
    ["h1,h2,h3,h4,h5,h6", "margin-top:28px;margin-bottom:16px;font-weight:650;line-height:1.3"],
    ["h1", `font-size:1.9em;border-bottom:1px solid ${p.border};padding-bottom:.35em`],
    ["h2", `font-size:1.45em;border-bottom:1px solid ${p.border};padding-bottom:.3em`],
    ["h3", "font-size:1.2em"],
    ["p", "margin-bottom:16px"],
    ["a", `color:${p.accent};text-decoration:none`],
    ["a:hover", "text-decoration:underline"],
    ["ul,ol", "margin-bottom:16px;padding-left:2em"],
    ["li", "margin-bottom:4px"],
    ["code", `font-family:Consolas,monospace;font-size:.88em;background:${p.inlineCodeBg};padding:2px 7px;border-radius:4px`],
    ["pre", `margin-bottom:16px;padding:14px 18px;overflow-x:auto;background:${p.bgSecondary};border-radius:6px;border:1px solid ${p.border}`],
    ["pre code", "background:none;padding:0"],
    [
      "blockquote",
      `margin-bottom:16px;padding:2px 16px;border-left:3px solid ${p.accent};color:${p.textSecondary};background:${p.accentSubtle};border-radius:0 4px 4px 0`,
    ],
    ["table", "width:100%;border-collapse:collapse;margin-bottom:16px"],
    ["th,td", `padding:8px 12px;border:1px solid ${p.border};text-align:left`],
    ["th", `font-weight:600;background:${p.bgSecondary}`],
    ["tr:nth-child(even)", `background:${p.bgSecondary}`],
    ["img", "max-width:100%;height:auto;border-radius:6px"],
    ["hr", `margin:28px 0;border:none;height:1px;background:${p.border}`],
    ["input[type=checkbox]", `margin-right:8px;accent-color:${p.accent}`],
    [".code-block", `margin-bottom:16px;border-radius:6px;border:1px solid ${p.border};overflow:hidden`],
    [
      ".code-block-lang",
      `padding:4px 14px;font-size:11px;font-weight:500;color:${p.textMuted};background:${p.bgSecondary};border-bottom:1px solid ${p.border}`,
    ],
    [".code-block pre", "margin-top:0;margin-bottom:0;border:none;border-radius:0"],
    [".hljs-keyword,.hljs-selector-tag", `color:${p.hljsKeyword}`],
    [".hljs-string,.hljs-addition", `color:${p.hljsString}`],
    [".hljs-number", `color:${p.hljsNumber}`],
    [".hljs-title,.hljs-section", `color:${p.hljsTitle}`],
    [".hljs-built_in,.hljs-variable", `color:${p.hljsBuiltIn}`],
    [".hljs-comment,.hljs-quote", `color:${p.hljsComment};font-style:italic`],
    [".hljs-type,.hljs-attr", `color:${p.hljsTitle}`],
    // The page carries no math style sheet: show each formula once, as its
    // MathML (which browsers lay out themselves), and hide KaTeX's HTML form.
    [".katex-html", "display:none"],
    [".katex-display", "display:block;margin:1em 0;text-align:center;overflow-x:auto"],
    [".mermaid-block", "margin-bottom:16px;text-align:center"],
    // Diagram labels were measured in the page's fonts: let them overflow, not clip.
    [".mermaid-block foreignObject", "overflow:visible"],
    [".code-copy-btn", "display:none"],
  ];
  return rules.map(([selector, body]) => `${selector}{${body}}`).join("\n");
}

/**
 * The standalone page of an HTML export: no outside style sheet or script. The body sits in
 * the same containers as in the preview, so a note's own style sheets, confined to them,
 * still apply.
 */
export function buildExportHtml(body: string, title: string): string {
  const safeTitle = title.replace(/</g, "&lt;").replace(/>/g, "&gt;");
  return [
    "<!DOCTYPE html>",
    '<html lang="en"><head>',
    '<meta charset="UTF-8">',
    '<meta name="viewport" content="width=device-width, initial-scale=1.0">',
    `<title>${safeTitle}</title>`,
    `<style>\n${exportStyles()}\n</style>`,
    '</head><body><div id="preview-pane"><div class="preview-content">',
    body,
    "</div></div></body></html>",
  ].join("\n");
}
