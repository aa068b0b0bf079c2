// Pure helpers of the gist side bar: addresses, the new-gist text, list order,
// status texts and the grouping of sync conflicts by gist.
import type { AuthStatus, GistListEntry, SyncConflict } from "./schemas";
import { GIST_PATH_PREFIX } from "./constants";

/** Web host of the gists' own pages. */
export const GIST_WEB_HOST = "gist.github.com";
/** The device-verification page, written without a scheme as the code box shows it. */
export const DEVICE_VERIFICATION_ADDRESS = "github.com/login/device";
/** File name of a gist created from the side bar. */
export const NEW_GIST_FILENAME = "untitled.md";

/** The secure web address of a gist's page. */
export function gistWebUrl(gistId: string): string {
  return `https://${GIST_WEB_HOST}/${encodeURIComponent(gistId)}`;
}

/**
 * The text a new gist starts with: GitHub refuses a file without content, so
 * the file opens with a heading made from its name (extension dropped).
 */
export function newGistContent(filename: string): string {
  const dot = filename.lastIndexOf(".");
  const stem = dot > 0 ? filename.slice(0, dot) : filename;
  return `# ${stem || "Untitled"}\n`;
}

/** The gists by server change time, newest first; equal times keep the list's order. */
export function sortGistsNewestFirst(gists: readonly GistListEntry[]): GistListEntry[] {
  return [...gists].sort((a, b) => b.updatedAt - a.updatedAt);
}

/** The status text after a completed synchronisation. */
export function syncStatusText(conflictCount: number): string {
  return conflictCount > 0 ? `Sync complete \u2014 ${conflictCount} conflict(s) need resolution` : "Gists synced";
}

/** The connection bar shows a connection only with a known user name. */
export function isConnected(status: AuthStatus): boolean {
  return status.signedIn && status.username !== null;
}

/** Every tab path of a gist begins with this. */
export function gistTabPrefix(gistId: string): string {
  return `${GIST_PATH_PREFIX}${gistId}/`;
}

export interface GistConflictGroup {
  gistId: string;
  filenames: string[];
}

/** Conflicts grouped by gist, in order of first appearance (a resolution settles a whole gist). */
export function conflictsByGist(conflicts: readonly SyncConflict[]): GistConflictGroup[] {
  const groups = new Map<string, string[]>();
  for (const c of conflicts) {
    const names = groups.get(c.gistId) ?? [];
    if (!names.includes(c.filename)) names.push(c.filename);
    groups.set(c.gistId, names);
  }
  return [...groups].map(([gistId, filenames]) => ({ gistId, filenames }));
}
