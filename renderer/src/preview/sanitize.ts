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

/** The sanitised HTML as a fragment, ready to insert. */
export function sanitize(html: string): DocumentFragment {
  return DOMPurify.sanitize(html, {
    ADD_TAGS,
    ADD_ATTR,
    FORBID_TAGS,
    FORBID_ATTR,
    RETURN_DOM_FRAGMENT: true,
  }) as unknown as DocumentFragment;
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
