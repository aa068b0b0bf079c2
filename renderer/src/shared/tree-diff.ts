// The difference between two scans of the open folder, as changes per folder level,
// and its application to the tree the page holds. Applying the difference of two
// trees to the first gives a tree equal to the second that shares every unchanged
// folder object with the first, so caches keyed by entry stay valid.
import type { FileEntry } from "./schemas";

/** The changes of one level: the top level (route []) or the children of a folder. */
export interface LevelChange {
  /** Folder names from the top level down to the folder whose children change. */
  route: string[];
  /** Names of entries that left the level (a folder with everything below it). */
  removed: string[];
  /** New entries with their index in the new level, ascending. */
  added: { index: number; entry: FileEntry }[];
  /** Files whose modification time changed. */
  touched: { name: string; modifiedAt: number | undefined }[];
}

const key = (e: FileEntry) => (e.type === "directory" ? "d/" : "f/") + e.name;

/** The changes that turn `before` into `after`; empty when the two are equal. */
export function diffTrees(before: readonly FileEntry[], after: readonly FileEntry[]): LevelChange[] {
  const out: LevelChange[] = [];
  const walk = (a: readonly FileEntry[], b: readonly FileEntry[], route: string[]) => {
    const old = new Map<string, FileEntry>();
    for (const e of a) old.set(key(e), e);
    const change: LevelChange = { route, removed: [], added: [], touched: [] };
    const kept = new Set<string>();
    const below: Array<[FileEntry, FileEntry]> = [];
    for (let i = 0; i < b.length; i++) {
      const e = b[i]!;
      const k = key(e);
      const was = old.get(k);
      if (!was) {
        change.added.push({ index: i, entry: e });
        continue;
      }
      kept.add(k);
      if (e.type === "directory") below.push([was, e]);
      else if (was.modifiedAt !== e.modifiedAt) change.touched.push({ name: e.name, modifiedAt: e.modifiedAt });
    }
    for (const e of a) if (!kept.has(key(e))) change.removed.push(e.name);
    if (change.removed.length > 0 || change.added.length > 0 || change.touched.length > 0) out.push(change);
    for (const [was, e] of below) walk(was.children ?? [], e.children ?? [], [...route, e.name]);
  };
  walk(before, after, []);
  return out;
}

/**
 * `tree` with `changes` applied, without changing `tree`: every level on the way to a
 * change is copied once, everything else is shared. Changes whose route no longer
 * exists are skipped.
 */
export function applyChanges(tree: readonly FileEntry[], changes: readonly LevelChange[]): FileEntry[] {
  const root = tree.slice();
  if (changes.length === 0) return root;
  const copied = new Set<FileEntry[]>([root]);
  const levelAt = (route: readonly string[]): FileEntry[] | null => {
    let level = root;
    for (const name of route) {
      const i = level.findIndex((e) => e.type === "directory" && e.name === name);
      if (i < 0) return null;
      let dir = level[i]!;
      if (!dir.children || !copied.has(dir.children)) {
        dir = { ...dir, children: (dir.children ?? []).slice() };
        level[i] = dir;
        copied.add(dir.children!);
      }
      level = dir.children!;
    }
    return level;
  };
  for (const c of changes) {
    const level = levelAt(c.route);
    if (!level) continue;
    const removed = new Set(c.removed);
    const touched = new Map(c.touched.map((t) => [t.name, t.modifiedAt]));
    const kept: FileEntry[] = [];
    for (const e of level) {
      if (removed.has(e.name)) continue;
      if (e.type === "file" && touched.has(e.name)) {
        const next: FileEntry = { name: e.name, path: e.path, type: "file" };
        const t = touched.get(e.name);
        if (t !== undefined) next.modifiedAt = t;
        kept.push(next);
      } else kept.push(e);
    }
    // Merge the additions at their indexes of the new level.
    const merged: FileEntry[] = [];
    let k = 0;
    for (const { index, entry } of c.added) {
      while (merged.length < index && k < kept.length) merged.push(kept[k++]!);
      merged.push(entry);
    }
    while (k < kept.length) merged.push(kept[k++]!);
    level.length = 0;
    for (const e of merged) level.push(e);
  }
  return root;
}
