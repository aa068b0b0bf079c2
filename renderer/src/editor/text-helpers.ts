// Text helpers on Markdown source: headings, table of contents, task boxes and
// word counts. Pure functions, no DOM.
import { HeadingIdRegistry, headingSlug } from "../preview/heading-ids";

export interface Heading {
  level: number;
  text: string;
  line: number;
}

const HEADING_LINE = /^(#{1,6})\s+(.+)$/;

/** The ATX heading on one line (numbered `line`), or null. */
export function headingOfLine(text: string, line: number): Heading | null {
  if (text.charCodeAt(0) !== 35 /* # */) return null;
  const m = HEADING_LINE.exec(text);
  if (!m) return null;
  const body = (m[2] ?? "").replace(/\s*#+\s*$/, "");
  return { level: (m[1] ?? "").length, text: body, line };
}

/** ATX headings line by line (fenced code is not skipped). */
export function extractHeadings(text: string): Heading[] {
  const out: Heading[] = [];
  const lines = text.split("\n");
  for (let i = 0; i < lines.length; i++) {
    const h = headingOfLine(lines[i] ?? "", i + 1);
    if (h) out.push(h);
  }
  return out;
}

/** The anchor of a heading text: the same base id the preview gives the heading. */
export function slugify(text: string): string {
  return headingSlug(text);
}

/** A nested Markdown list of links to the headings, or "" without headings. */
export function generateToc(text: string): string {
  const headings = extractHeadings(text);
  if (headings.length === 0) return "";
  const base = Math.min(...headings.map((h) => h.level));
  const ids = new HeadingIdRegistry();
  return headings
    .map((h) => `${"  ".repeat(h.level - base)}- [${h.text}](#${ids.unique(slugify(h.text))})`)
    .join("\n");
}

/** Whether a UTF-16 unit is white space as the regular expression class \s has it. */
function isSpace(c: number): boolean {
  if (c <= 32) return c === 32 || (c >= 9 && c <= 13);
  if (c < 0xa0) return false;
  return (
    c === 0xa0 || c === 0x1680 || (c >= 0x2000 && c <= 0x200a) || c === 0x2028 || c === 0x2029 ||
    c === 0x202f || c === 0x205f || c === 0x3000 || c === 0xfeff
  );
}

/** Runs of non-space characters. A loop: splitting a long text on /\s+/ is slow in WebKit. */
export function countWordRuns(text: string): number {
  let words = 0;
  let inWord = false;
  for (let i = 0; i < text.length; i++) {
    if (isSpace(text.charCodeAt(i))) inWord = false;
    else if (!inWord) {
      inWord = true;
      words++;
    }
  }
  return words;
}

/** Reading minutes at 225 words a minute, at least 1. */
export function readingMinutes(words: number): number {
  return Math.max(1, Math.ceil(words / 225));
}

/** Words (runs of non-space) and reading minutes. */
export function countWords(text: string): { words: number; minutes: number } {
  const words = countWordRuns(text);
  return { words, minutes: readingMinutes(words) };
}

// One source line seen through its block-quote markers.
const QUOTE_PREFIX = /^(?: {0,3}>[ \t]?)*/;
const FENCE_OPEN = /^ {0,3}(`{3,}|~{3,})/;
const TASK_ITEM = /^([ \t]*(?:[-*+]|\d{1,9}[.)])[ \t]+\[)([ xX])(\](?= ))/;

/**
 * Sets the index-th task box (0-based) to ticked or not. Tasks are numbered as
 * the preview numbers its checkboxes: bullet and ordered list items, inside block
 * quotes too, and never inside fenced code. An index past the last task changes
 * nothing.
 */
export function toggleTaskCheckbox(text: string, index: number, ticked: boolean): string {
  if (!Number.isInteger(index) || index < 0) return text;
  const lines = text.split("\n");
  let fence: { char: string; len: number } | null = null;
  let count = 0;
  for (let i = 0; i < lines.length; i++) {
    const line = lines[i] ?? "";
    const prefix = (QUOTE_PREFIX.exec(line) ?? [""])[0];
    const body = line.slice(prefix.length);
    const stripped = body.replace(/^[ \t]*/, "");
    if (fence) {
      const close = /^(`{3,}|~{3,})[ \t]*$/.exec(stripped);
      if (close && close[1]![0] === fence.char && close[1]!.length >= fence.len) fence = null;
      continue;
    }
    const open = FENCE_OPEN.exec(stripped);
    if (open) {
      fence = { char: open[1]![0]!, len: open[1]!.length };
      continue;
    }
    const task = TASK_ITEM.exec(body);
    if (!task) continue;
    if (count === index) {
      const at = prefix.length + task[1]!.length;
      lines[i] = line.slice(0, at) + (ticked ? "x" : " ") + line.slice(at + 1);
      return lines.join("\n");
    }
    count++;
  }
  return text;
}
