// Gist tabs against the offline cache. Each tab remembers the cached text its own
// text started from (its base); a write goes through only while the cache still
// holds that text, so a text that a synchronisation brought in is never written
// over unseen. Writes, synchronisations and conflict resolutions of the page run
// one at a time, so none of them lands between a write's check and the write.
import { GistConflictDialog } from "../dialogs/gist-conflict-dialog";
import { parseGistPath } from "../shared/gist-paths";
import { serial } from "../shared/serial";
import type { TabState } from "./state";

/** The cached file no longer holds the text the tab started from. */
export class GistChangedError extends Error {
  constructor(readonly path: string) {
    super(`${path} changed on GitHub`);
    this.name = "GistChangedError";
  }
}

const bases = new WeakMap<TabState, string>();
let dialog: GistConflictDialog | null = null;

/** Runs `work` after every earlier gist cache change of the page has ended. */
export const serialGistWork = serial();

/** The tab's text now matches the cached text `text`. */
export function setGistBase(tab: TabState, text: string): void {
  bases.set(tab, text);
}

function gistOf(path: string): { gistId: string; filename: string } {
  const gist = parseGistPath(path);
  if (!gist) throw new Error("Invalid gist path");
  return gist;
}

/** The cached text of a gist file; null when it cannot be read. */
async function cachedText(path: string): Promise<string | null> {
  const { gistId, filename } = gistOf(path);
  try {
    return await window.api.gistReadFile(gistId, filename);
  } catch {
    return null;
  }
}

/**
 * Writes `text` as the tab's gist file. Throws GistChangedError, writing
 * nothing, when the cache holds another text than the tab's base. A file that
 * can no longer be read is written (the write reports what is wrong).
 */
export function writeGistTab(tab: TabState, text: string): Promise<void> {
  const { gistId, filename } = gistOf(tab.filePath);
  return serialGistWork(async () => {
    const base = bases.get(tab);
    if (base !== undefined) {
      const cached = await cachedText(tab.filePath);
      if (cached !== null && cached !== base) throw new GistChangedError(tab.filePath);
    }
    await window.api.gistWriteFile(gistId, filename, text);
    bases.set(tab, text);
  });
}

/** "Keep mine": the cache's present text becomes the base, so the tab's edits may be written over it. */
export async function acceptCachedText(tab: TabState): Promise<void> {
  const cached = await cachedText(tab.filePath);
  if (cached !== null) bases.set(tab, cached);
}

/** Paths of the given gist tabs whose cached text is no longer their base. */
export async function changedGistTabs(tabs: readonly TabState[]): Promise<string[]> {
  const changed: string[] = [];
  for (const tab of tabs) {
    if (!parseGistPath(tab.filePath)) continue;
    const cached = await cachedText(tab.filePath);
    if (cached !== null && cached !== (bases.get(tab) ?? tab.content)) changed.push(tab.filePath);
  }
  return changed;
}

/** The page's one gist conflict question: "Keep Local", "Use Remote" or nothing. */
export function gistConflictDialog(): GistConflictDialog {
  dialog ??= new GistConflictDialog();
  return dialog;
}
