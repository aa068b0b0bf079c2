// Sanitising the rendered HTML, and pointing relative pictures at local files.
import DOMPurify from "dompurify";
import { convertFileSrc } from "../bridge/client";

const ADD_TAGS = [
  "input", "details", "summary",
  "math", "mrow", "mi", "mo", "mn", "msup", "msub", "mfrac", "msqrt", "mover", "munder", "munderover", "mtable",
  "mtr", "mtd", "mtext", "mspace", "semantics", "annotation", "mpadded", "menclose", "mglyph", "mstyle", "merror",
  "mmultiscripts", "mprescripts", "none",
  "svg", "path", "circle", "rect", "line", "polyline", "polygon", "g", "use",
];

const ADD_ATTR = [
  "checked", "type", "open", "style", "viewBox", "fill", "d", "cx", "cy", "r", "x", "y", "x1", "y1", "x2", "y2",
  "points", "stroke", "stroke-width", "aria-hidden", "aria-label", "aria-describedby", "data-footnotes",
  "mathvariant", "encoding", "xmlns", "displaystyle", "scriptlevel", "columnalign", "rowalign", "columnspacing",
  "rowspacing", "columnlines", "rowlines", "frame", "framespacing", "equalrows", "equalcolumns", "accent",
  "accentunder", "stretchy", "symmetric", "maxsize", "minsize", "largeop", "movablelimits", "fence", "separator",
  "lspace", "rspace", "depth", "height", "width", "linethickness", "notation",
];

// A form would navigate the window away from the page when submitted.
const FORBID_TAGS = ["form"];
const FORBID_ATTR = ["action", "formaction"];

/** The sanitised HTML as a fragment, ready to insert; a note's style sheets apply to the preview only. */
export function sanitize(html: string): DocumentFragment {
  const fragment = DOMPurify.sanitize(html, {
    ADD_TAGS,
    ADD_ATTR,
    FORBID_TAGS,
    FORBID_ATTR,
    RETURN_DOM_FRAGMENT: true,
  }) as unknown as DocumentFragment;
  confineStyles(fragment);
  return fragment;
}

/** The element whose descendants a note's style rules may reach: nothing else of the page. */
export const NOTE_STYLE_SCOPE = "#preview-pane .preview-content";

/** The parts of a selector list (or any text) between commas outside brackets and strings. */
function splitTopLevel(text: string, at: string): string[] {
  const parts: string[] = [];
  let depth = 0;
  let quote = "";
  let start = 0;
  for (let i = 0; i < text.length; i++) {
    const c = text[i]!;
    if (c === "\\") i++;
    else if (quote) {
      if (c === quote) quote = "";
    } else if (c === '"' || c === "'") quote = c;
    else if (c === "(" || c === "[") depth++;
    else if (c === ")" || c === "]") depth--;
    else if (depth === 0 && text.startsWith(at, i)) {
      parts.push(text.slice(start, i));
      start = i + at.length;
      i += at.length - 1;
    }
  }
  parts.push(text.slice(start));
  return parts;
}

/**
 * A rule's selector list with each selector's subject confined to the preview's
 * content: `S` becomes `NOTE_STYLE_SCOPE :is(S)`, its pseudo-element kept last.
 * Null for a selector that looks at other parts of the page (`:has`), which
 * would let a rule tell what the side bar or the tabs hold.
 */
export function scopeSelectors(selectorText: string): string | null {
  if (/:has\(/i.test(selectorText)) return null;
  const scoped: string[] = [];
  for (const raw of splitTopLevel(selectorText, ",")) {
    const selector = raw.trim();
    if (!selector) continue;
    const parts = splitTopLevel(selector, "::");
    const pseudo = parts.length > 1 ? `::${parts.slice(1).join("::")}` : "";
    const base = parts[0]!.trim() || "*";
    scoped.push(`${NOTE_STYLE_SCOPE} :is(${base})${pseudo}`);
  }
  return scoped.length > 0 ? scoped.join(", ") : null;
}

/**
 * A note's style sheet, rebuilt from what the browser parsed: style rules with
 * scoped selectors, inside @media and @supports as written. Everything that
 * names something page-wide (@import, @font-face, @keyframes, @property,
 * @layer, @page...) and rules nested in style rules are left out.
 */
export function scopeStyleSheet(css: string): string {
  let sheet: CSSStyleSheet;
  try {
    sheet = new CSSStyleSheet();
    sheet.replaceSync(css);
  } catch {
    return "";
  }
  const rules = (list: CSSRuleList): string => {
    const out: string[] = [];
    for (const rule of list) {
      if (rule instanceof CSSStyleRule) {
        const selector = scopeSelectors(rule.selectorText);
        if (selector && rule.style.cssText) out.push(`${selector} { ${rule.style.cssText} }`);
      } else if (rule instanceof CSSMediaRule || rule instanceof CSSSupportsRule) {
        const inner = rules(rule.cssRules);
        const condition = rule instanceof CSSMediaRule ? `@media ${rule.media.mediaText}` : `@supports ${rule.conditionText}`;
        if (inner) out.push(`${condition} {\n${inner}\n}`);
      }
    }
    return out.join("\n");
  };
  return rules(sheet.cssRules);
}

/** Rewrites every style sheet of sanitised nodes with scopeStyleSheet. */
export function confineStyles(root: ParentNode): void {
  for (const style of root.querySelectorAll("style")) style.textContent = scopeStyleSheet(style.textContent ?? "");
}

const KEPT = /^(?:http|asset:|data:)/i;

/** Decodes the renderer's percent-encoding once; text that does not decode stays. */
function decodeOnce(value: string): string {
  try {
    return decodeURI(value);
  } catch {
    return value;
  }
}

/**
 * Relative picture sources become local-file URLs under the document's folder.
 * Works on attribute values (entities already decoded) and decodes the renderer's
 * percent-encoding once, so names with spaces, accents or "&" load.
 */
export function rewriteImageSources(root: ParentNode, baseFolder: string): void {
  if (baseFolder === "") return;
  const base = baseFolder.replace(/\\/g, "/");
  for (const img of root.querySelectorAll("img")) {
    const src = img.getAttribute("src");
    if (!src || KEPT.test(src)) continue;
    img.setAttribute("src", convertFileSrc(`${base}/${decodeOnce(src)}`));
  }
}
