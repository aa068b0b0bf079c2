// Pure path helpers. Paths may use "/" or "\" as separator; nothing here throws.
import { MARKDOWN_EXTENSIONS, PLAIN_TEXT_EXTENSIONS } from "./constants";

function lastSeparator(path: string): number {
  return Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\"));
}

function toSlashes(path: string): string {
  return path.replace(/\\/g, "/");
}

/** The part after the last separator; the whole string when there is none. */
export function basename(path: string): string {
  const i = lastSeparator(path);
  return i < 0 ? path : path.slice(i + 1);
}

/** The part before the last separator when it sits after position 0; otherwise "". */
export function dirname(path: string): string {
  const i = lastSeparator(path);
  return i > 0 ? path.slice(0, i) : "";
}

/**
 * `path` relative to `base`, compared with "\" read as "/". A path that is not
 * `base` itself or inside it comes back unchanged; an empty base returns the path.
 * A trailing separator on `base` does not matter, and a sibling that merely shares
 * the prefix ("/w2" against "/w") is not inside it.
 */
export function relativePath(path: string, base: string): string {
  if (base === "") return path;
  const p = toSlashes(path);
  let b = toSlashes(base);
  while (b.length > 1 && b.endsWith("/")) b = b.slice(0, -1);
  if (p === b) return "";
  const prefix = b.endsWith("/") ? b : b + "/";
  return p.startsWith(prefix) ? p.slice(prefix.length) : path;
}

/**
 * Resolves a link written in `currentFile` against that file's folder. ".." drops
 * the last remaining segment (nothing once none is left), "." and empty segments
 * are skipped. The leading empty segment of an absolute folder keeps the result
 * absolute until a ".." removes it.
 */
export function resolveRelativePath(currentFile: string, link: string): string {
  const segments = toSlashes(dirname(currentFile)).split("/");
  for (const part of toSlashes(link).split("/")) {
    if (part === "..") segments.pop();
    else if (part !== "." && part !== "") segments.push(part);
  }
  return segments.join("/");
}

function hasExtension(name: string, extensions: readonly string[]): boolean {
  const lower = name.toLowerCase();
  return extensions.some((ext) => lower.endsWith(ext));
}

export function isMarkdownFile(name: string): boolean {
  return hasExtension(name, MARKDOWN_EXTENSIONS);
}

export function isPlainTextFile(name: string): boolean {
  return hasExtension(name, PLAIN_TEXT_EXTENSIONS);
}
