// Pure helpers over the folder tree: the file list, compact folder chains, the
// empty-folder filter, the rows of the tree and of the flat list, and the rule
// that keeps a folder from moving into itself. No DOM.
import type { FileEntry, FlatSortOrder } from "./schemas";
import { relativePath } from "./paths";

/** Every file of the tree, depth first: a folder's files stand where the folder stands. */
export function flattenFiles(entries: readonly FileEntry[]): FileEntry[] {
  const out: FileEntry[] = [];
  const walk = (level: readonly FileEntry[]) => {
    for (const e of level) {
      if (e.type === "file") out.push(e);
      if (e.children) walk(e.children);
    }
  };
  walk(entries);
  return out;
}

/** The paths of every folder of the tree, at any depth. */
export function allFolderPaths(entries: readonly FileEntry[]): string[] {
  const out: string[] = [];
  const walk = (level: readonly FileEntry[]) => {
    for (const e of level) {
      if (e.type !== "directory") continue;
      out.push(e.path);
      if (e.children) walk(e.children);
    }
  };
  walk(entries);
  return out;
}

/** The folders passed while each holds exactly one entry and that entry is a folder. */
export function compactChain(folder: FileEntry): FileEntry[] {
  const chain = [folder];
  let current = folder;
  while (current.children?.length === 1 && current.children[0]!.type === "directory") {
    current = current.children[0]!;
    chain.push(current);
  }
  return chain;
}

/** Answers whether a folder holds a file anywhere below it; memoised per entry object. */
export function hasFilesCache(): (folder: FileEntry) => boolean {
  const memo = new WeakMap<FileEntry, boolean>();
  const has = (folder: FileEntry): boolean => {
    const known = memo.get(folder);
    if (known !== undefined) return known;
    let found = false;
    for (const c of folder.children ?? []) {
      if (c.type === "file" || has(c)) {
        found = true;
        break;
      }
    }
    memo.set(folder, found);
    return found;
  };
  return has;
}

export const CHAIN_SEPARATOR = " \u203A ";

export interface DirRow {
  kind: "dir";
  /** The chain's last folder: what expands, and where drops go. */
  path: string;
  /** The chain's first folder: what a drag of the row moves. */
  rootPath: string;
  chain: string[];
  label: string;
  depth: number;
  open: boolean;
}

export interface FileRow {
  kind: "file";
  path: string;
  label: string;
  depth: number;
}

export interface FlatRow {
  kind: "flat";
  path: string;
  label: string;
  /** Folder part relative to the open folder, with a trailing "/"; "" at the top. */
  dir: string;
  modifiedAt: number | undefined;
}

export type TreeRow = DirRow | FileRow | FlatRow;

export interface TreeRowOptions {
  expanded: ReadonlySet<string>;
  showEmptyFolders: boolean;
  pinnedFolders: ReadonlySet<string>;
  /** A `hasFilesCache` kept across calls; trees that share unchanged folders reuse its answers. */
  hasFiles?: (folder: FileEntry) => boolean;
  /**
   * Rows below each open folder, kept across calls with the same options: a tree that
   * shares its unchanged folders with the one before rebuilds only the changed ones.
   */
  rowCache?: WeakMap<FileEntry, TreeRow[]>;
}

/** The rows of tree mode, in display order. */
export function treeRows(entries: readonly FileEntry[], opts: TreeRowOptions): TreeRow[] {
  const rows: TreeRow[] = [];
  const has = opts.hasFiles ?? hasFilesCache();
  const keep = (e: FileEntry) =>
    opts.showEmptyFolders || e.type === "file" || opts.pinnedFolders.has(e.path) || has(e);
  const walk = (level: readonly FileEntry[], depth: number) => {
    for (const e of level) {
      if (!keep(e)) continue;
      if (e.type === "file") {
        rows.push({ kind: "file", path: e.path, label: e.name, depth });
        continue;
      }
      const chain = compactChain(e);
      const last = chain[chain.length - 1]!;
      const open = opts.expanded.has(last.path);
      rows.push({
        kind: "dir",
        path: last.path,
        rootPath: e.path,
        chain: chain.map((c) => c.path),
        label: chain.map((c) => c.name).join(CHAIN_SEPARATOR),
        depth,
        open,
      });
      if (!open || !last.children?.length) continue;
      const cached = opts.rowCache?.get(last);
      if (cached) {
        for (const r of cached) rows.push(r);
        continue;
      }
      const start = rows.length;
      walk(last.children, depth + 1);
      opts.rowCache?.set(last, rows.slice(start));
    }
  };
  walk(entries, 0);
  return rows;
}

const nameCollator = new Intl.Collator();

/** The rows of the flat list: every file, newest first or by file name. */
export function flatRows(entries: readonly FileEntry[], order: FlatSortOrder, basePath: string): FlatRow[] {
  const files = flattenFiles(entries);
  if (order === "date") {
    // Stable: equal times keep the tree's order.
    files.sort((a, b) => (b.modifiedAt ?? 0) - (a.modifiedAt ?? 0));
  } else {
    files.sort((a, b) => nameCollator.compare(a.name, b.name));
  }
  return files.map((f) => {
    const rel = basePath ? relativePath(f.path, basePath) : f.path;
    const slash = Math.max(rel.lastIndexOf("/"), rel.lastIndexOf("\\"));
    return { kind: "flat", path: f.path, label: f.name, dir: slash >= 0 ? rel.slice(0, slash + 1) : "", modifiedAt: f.modifiedAt };
  });
}

const shortDate = new Intl.DateTimeFormat("en-US", { month: "short", day: "numeric" });

/** "Jan 5": month and day of the instant in local time, no year. */
export function formatShortDate(ms: number): string {
  return shortDate.format(new Date(ms));
}

function trimSlashes(p: string): string {
  let s = p.replace(/\\/g, "/");
  while (s.length > 1 && s.endsWith("/")) s = s.slice(0, -1);
  return s;
}

/** True when `path` is `folder` itself or lies below it. */
export function isSameOrInside(path: string, folder: string): boolean {
  const p = trimSlashes(path);
  const f = trimSlashes(folder);
  return p === f || p.startsWith(f === "/" ? "/" : f + "/");
}

/** A moved path that would land in itself or below itself, or null when the move is sound. */
export function selfContainingMove(paths: readonly string[], destination: string): string | null {
  return paths.find((p) => isSameOrInside(destination, p)) ?? null;
}
