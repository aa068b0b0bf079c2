// Pure logic of the quick picker and the folder search: the file list of a tree,
// the picker's filter, the grouping of search hits and where a hit's query sits.
// No DOM.
import type { FileEntry, SearchMatch } from "../shared/schemas";

/** The picker shows at most this many entries, whatever the number of items. */
export const PICKER_LIMIT = 80;

export interface PickerItem {
  /** Text shown and filtered on. */
  label: string;
  /** Optional second text shown after the label (not filtered on). */
  description?: string;
  /** Level of indentation, 0 for none. */
  indent?: number;
  /** Handed back on selection: a path or a line number. */
  data: string | number;
}

/** Every entry of type "file", depth first: a folder's files stand where the folder stands. */
export function flattenFiles(entries: readonly FileEntry[]): FileEntry[] {
  const out: FileEntry[] = [];
  const walk = (list: readonly FileEntry[]) => {
    for (const entry of list) {
      if (entry.type === "file") out.push(entry);
      if (entry.children) walk(entry.children);
    }
  };
  walk(entries);
  return out;
}

/**
 * The items whose lower-cased label holds the lower-cased filter as a substring,
 * in their given order, at most `limit` of them. An empty filter keeps every item.
 * The lower-cased labels can be passed in once per picker use (`lowered`), so a
 * keystroke costs one substring test per item.
 */
export function filterPickerItems<T extends PickerItem>(
  items: readonly T[],
  filter: string,
  limit = PICKER_LIMIT,
  lowered?: readonly string[],
): T[] {
  const q = filter.toLowerCase();
  const out: T[] = [];
  for (let i = 0; i < items.length && out.length < limit; i++) {
    const item = items[i]!;
    if (q === "" || (lowered?.[i] ?? item.label.toLowerCase()).includes(q)) out.push(item);
  }
  return out;
}

/** The next selection after an arrow key, wrapping at both ends. */
export function moveSelection(index: number, delta: number, count: number): number {
  if (count <= 0) return 0;
  return (((index + delta) % count) + count) % count;
}

export interface SearchGroup {
  filePath: string;
  matches: SearchMatch[];
}

/** Hits grouped by file, the groups in the order of each file's first hit. */
export function groupMatches(matches: readonly SearchMatch[]): SearchGroup[] {
  const groups = new Map<string, SearchGroup>();
  for (const m of matches) {
    let group = groups.get(m.filePath);
    if (!group) {
      group = { filePath: m.filePath, matches: [] };
      groups.set(m.filePath, group);
    }
    group.matches.push(m);
  }
  return [...groups.values()];
}

/** "1 result", "{n} results", or "No results". */
export function resultCountText(n: number): string {
  if (n === 0) return "No results";
  return n === 1 ? "1 result" : `${n} results`;
}

/**
 * Where the first case-insensitive occurrence of `query` lies in `text`, as
 * [start, end) in UTF-16 units of `text`; null when there is none. The query
 * is plain text: nothing in it is read as a pattern.
 */
export function findQuery(text: string, query: string): [number, number] | null {
  if (query === "") return null;
  const q = query.toLowerCase();
  const lower = text.toLowerCase();
  // Lower-casing keeps the length for nearly all text; then positions carry over.
  if (lower.length === text.length) {
    const at = lower.indexOf(q);
    return at < 0 ? null : [at, at + query.length];
  }
  for (let i = 0; i + query.length <= text.length; i++) {
    if (text.slice(i, i + query.length).toLowerCase() === q) return [i, i + query.length];
  }
  return null;
}

/** Search runs for a trimmed query of at least this many characters. */
export const MIN_QUERY_LENGTH = 2;
/** Quiet time after the last keystroke before a search runs, in ms. */
export const SEARCH_DEBOUNCE_MS = 300;
