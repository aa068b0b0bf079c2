// Pure helpers of the file operations: front matter, splitting at headings,
// file names from titles, merging documents, and the checks on names typed by
// the user. No DOM, no commands.

export interface Frontmatter {
  frontmatter: string;
  body: string;
}

export interface SplitSection {
  title: string;
  content: string;
}

export type MergeSeparator = "heading" | "horizontal-rule" | "blank-line" | "none";

export interface MergeInput {
  fileName: string;
  content: string;
}

const FRONTMATTER = /^---\r?\n([\s\S]*?)\r?\n---\r?\n?/;

export function splitFrontmatter(text: string): Frontmatter {
  const m = FRONTMATTER.exec(text);
  if (!m) return { frontmatter: "", body: text };
  return { frontmatter: m[0], body: text.slice(m[0].length) };
}

/** Sections of a document cut before every heading of exactly `level` hashes. */
export function splitOnHeading(text: string, level: number): SplitSection[] {
  const { frontmatter, body } = splitFrontmatter(text);
  const heading = new RegExp(`^#{${level}}(?!#)\\s+(.+)$`, "gm");
  const sections: SplitSection[] = [];
  let title = "intro";
  let start = 0;
  for (const m of body.matchAll(heading)) {
    const index = m.index ?? 0;
    const chunk = body.slice(start, index).trim();
    if (chunk !== "" || sections.length === 0) {
      const content = sections.length === 0 ? (frontmatter + body.slice(start, index)).trim() : chunk;
      sections.push({ title, content });
    }
    title = m[1]!.replace(/\s*#+\s*$/, "").trim();
    start = index;
  }
  const rest = body.slice(start).trim();
  if (rest !== "") sections.push({ title, content: rest });
  return sections.filter((s) => s.content !== "");
}

const MAX_NAME_BYTES = 255;
/** Room left for ".md" and a counter in a name made from a title. */
const MAX_TITLE_NAME_BYTES = 240;

function utf8Length(s: string): number {
  return new TextEncoder().encode(s).length;
}

/** Cuts to at most `max` UTF-16 units and `maxBytes` UTF-8 bytes, never inside a character. */
function truncateChars(s: string, max: number, maxBytes: number): string {
  let out = "";
  let units = 0;
  let bytes = 0;
  for (const ch of s) {
    const b = utf8Length(ch);
    if (units + ch.length > max || bytes + b > maxBytes) break;
    out += ch;
    units += ch.length;
    bytes += b;
  }
  return out;
}

/**
 * A file name from a heading: no path, wildcard or quoting characters, no
 * control characters, runs of white space as one "-", lower case, no leading
 * dots (the tree hides such files), at most 100 characters and 240 bytes.
 */
export function sanitizeFileName(title: string): string {
  const cleaned = title
    .replace(/[\\/:*?"<>|]/g, "")
    .replace(/\s+/g, "-")
    .replace(/[\u0000-\u001f\u007f]/g, "")
    .toLowerCase()
    .replace(/^\.+/, "");
  return truncateChars(cleaned, 100, MAX_TITLE_NAME_BYTES);
}

/** The file name without its last extension (a final "." and letters, digits or "_"). */
export function stripExtension(name: string): string {
  return name.replace(/\.[A-Za-z0-9_]+$/, "");
}

export function mergeDocuments(documents: readonly MergeInput[], separator: MergeSeparator): string {
  const pieces: string[] = [];
  documents.forEach((doc, i) => {
    if (i === 0) {
      pieces.push(doc.content.trim());
      return;
    }
    switch (separator) {
      case "heading":
        pieces.push(`\n\n# ${stripExtension(doc.fileName)}\n\n`);
        break;
      case "horizontal-rule":
        pieces.push("\n\n---\n\n");
        break;
      case "blank-line":
        pieces.push("\n\n");
        break;
      case "none":
        pieces.push("\n");
        break;
    }
    pieces.push(splitFrontmatter(doc.content).body.trim());
  });
  return pieces.join("") + "\n";
}

/** The name "Convert to Markdown" gives a plain-text file. */
export function markdownNameFor(name: string): string {
  return stripExtension(name) + ".md";
}

/**
 * Why a name typed for a file or folder cannot be used, or null. A name must
 * name one entry of its folder, stay visible in the tree and fit the file
 * system: not empty, no "/", "\", ":" or control characters, no leading dot,
 * at most 255 bytes (with ".md" when `asMarkdown` adds it).
 */
export function nameProblem(name: string, asMarkdown = false): string | null {
  if (name.trim() === "") return "Name cannot be empty";
  if (/[\\/:\u0000-\u001f\u007f]/.test(name)) return "Name contains invalid characters";
  if (name.startsWith(".")) return "Name cannot start with a dot";
  const full = asMarkdown && !name.endsWith(".md") ? name + ".md" : name;
  if (utf8Length(full) > MAX_NAME_BYTES) return "Name is too long";
  return null;
}
