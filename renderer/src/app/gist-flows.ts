// The gist side bar's flows: connect and disconnect, synchronise (and settle
// conflicts), create and delete a gist, copy a gist's web address and open it
// in the browser; and the wiring of the side bar's components and events.
import { GistAuthBar, GistTreeView, applySidebarSource } from "../components/gist-sidebar";
import { PopupMenu, type MenuEntry } from "../components/popup-menu";
import { parseGistPath, toGistPath } from "../shared/gist-paths";
import {
  NEW_GIST_FILENAME,
  conflictsByGist,
  gistTabPrefix,
  gistWebUrl,
  newGistContent,
  syncStatusText,
  type GistConflictGroup,
} from "../shared/gist-view";
import type { SidebarSource } from "../shared/schemas";
import { closeTab, handleFileModified, openFile } from "./documents";
import { changedGistTabs, gistConflictDialog, serialGistWork } from "./gist-tabs";
import { getGistAuthBar, getGistTreeView, hooks } from "./registry";
import { state } from "./state";
import { setStatus } from "./status";

const SIGNED_OUT = Object.freeze({ signedIn: false, username: null });

/** Counts connect attempts: only the latest one may report its failure. */
let connectAttempt = 0;

// ---- connection ----

export async function handleConnect(): Promise<void> {
  const attempt = ++connectAttempt;
  setStatus("Signing in to GitHub\u2026");
  try {
    const auth = await window.api.gistSignIn();
    state.gistAuthState = auth;
    getGistAuthBar().updateState(auth);
    setStatus(`Signed in as ${auth.username ?? ""}`);
  } catch (err) {
    console.error("GitHub sign-in failed:", err);
    if (attempt !== connectAttempt) return;
    setStatus("GitHub sign-in failed");
    getGistAuthBar().clearDeviceCode();
    return;
  }
  await syncGists();
}

export async function handleDisconnect(): Promise<void> {
  try {
    await window.api.gistSignOut();
  } catch (err) {
    console.error("GitHub sign-out failed:", err);
    setStatus("Sign-out failed");
    return;
  }
  state.gistAuthState = { ...SIGNED_OUT };
  getGistAuthBar().updateState(state.gistAuthState);
  state.gistList = [];
  getGistTreeView().reset();
  setStatus("Disconnected from GitHub");
}

// ---- the list ----

async function relist(): Promise<void> {
  const list = await window.api.gistList();
  state.gistList = list;
  getGistTreeView().update(list);
}

/**
 * Open tabs of the given gists (all gists when omitted) whose cached text has
 * changed take it when they are clean; a tab with unsaved edits asks which text
 * to keep, so neither side is written over unasked. Clean tabs are settled
 * before the questions start.
 */
async function takeGistChanges(gistIds?: ReadonlySet<string>): Promise<{ asks: () => Promise<void> }> {
  const tabs = state.tabs.filter((t) => {
    const gist = parseGistPath(t.filePath);
    return gist !== null && (!gistIds || gistIds.has(gist.gistId));
  });
  const changed = await changedGistTabs(tabs);
  const isDirty = (path: string) => state.tabs.some((t) => t.filePath === path && t.dirty);
  const clean = changed.filter((p) => !isDirty(p));
  if (clean.length > 0) await handleFileModified(clean);
  const dirty = changed.filter(isDirty);
  return {
    asks: async () => {
      if (dirty.length > 0) await handleFileModified(dirty);
    },
  };
}

export async function syncGists(): Promise<void> {
  setStatus("Syncing gists\u2026");
  let conflicts;
  try {
    conflicts = await serialGistWork(async () => {
      const answer = await window.api.gistSync();
      await relist();
      return answer;
    });
  } catch (err) {
    console.warn("Gist sync failed:", err);
    setStatus("Gist sync failed");
    return;
  }
  const changes = await takeGistChanges();
  setStatus(syncStatusText(conflicts.length));
  await changes.asks();
  for (const group of conflictsByGist(conflicts)) {
    if (!(await resolveConflict(group))) break;
  }
}

/** Asks about one gist in conflict and settles it; false when the user cancelled. */
async function resolveConflict(group: GistConflictGroup): Promise<boolean> {
  const name = group.filenames.join(", ");
  const answer = await gistConflictDialog().open(name);
  if (answer === null) return false;
  const keepLocal = answer === "local";
  try {
    await serialGistWork(async () => {
      await window.api.gistResolveConflict(group.gistId, keepLocal);
      await relist();
    });
  } catch (err) {
    console.warn(`Resolving the conflict of gist ${group.gistId} failed:`, err);
    setStatus("Failed to resolve conflict");
    return true;
  }
  const changes = keepLocal ? null : await takeGistChanges(new Set([group.gistId]));
  setStatus(keepLocal ? `Kept the local version of ${name}` : `Took the GitHub version of ${name}`);
  await changes?.asks();
  return true;
}

// ---- create and delete ----

export async function handleCreateGist(): Promise<void> {
  const description = await hooks.promptDialog("Gist description", "Untitled gist");
  if (!description) return;
  let id: string;
  try {
    const entry = await window.api.gistCreate(description, false, NEW_GIST_FILENAME, newGistContent(NEW_GIST_FILENAME));
    id = entry.id;
    await relist();
  } catch (err) {
    console.warn("Failed to create gist:", err);
    setStatus("Failed to create gist");
    return;
  }
  setStatus("Gist created");
  const tree = getGistTreeView();
  if (!tree.expandedGists.has(id)) tree.setExpandedGists([...tree.getExpandedGists(), id]);
  await openFile(toGistPath(id, NEW_GIST_FILENAME));
}

export async function handleDeleteGist(gistId: string): Promise<void> {
  const confirmed = await hooks.confirmDialog("Delete Gist", "Delete this gist? This cannot be undone.", "Delete", true);
  if (!confirmed) return;
  try {
    await window.api.gistDelete(gistId);
    // The gist is gone: its tabs close without writing (a write could only fail).
    const prefix = gistTabPrefix(gistId);
    for (const tab of state.tabs.filter((t) => t.filePath.startsWith(prefix))) {
      tab.dirty = false;
      await closeTab(tab.filePath);
    }
    await relist();
  } catch (err) {
    console.warn("Failed to delete gist:", err);
    setStatus("Failed to delete gist");
    return;
  }
  setStatus("Gist deleted");
}

// ---- web address ----

/** Failures reach the page-wide handler of unexpected errors. */
export async function copyGistUrl(gistId: string): Promise<void> {
  await navigator.clipboard.writeText(gistWebUrl(gistId));
  setStatus("Gist URL copied");
}

export async function openGistInBrowser(gistId: string): Promise<void> {
  await window.api.openExternal(gistWebUrl(gistId));
}

// ---- right-click menu ----

export interface GistMenuHandlers {
  onSync: () => void;
  onDelete: (gistId: string) => void;
  onCopyUrl: (gistId: string) => void;
  onOpenInBrowser: (gistId: string) => void;
  onCreateGist: () => void;
}

/** The gist panel's right-click menu; the web view's own menu never shows on the panel. */
export function attachToGistSidebar(panel: HTMLElement, handlers: GistMenuHandlers, menu = new PopupMenu()): PopupMenu {
  panel.addEventListener("contextmenu", (e) => {
    e.preventDefault();
    const target = e.target as Element | null;
    const row = target?.closest<HTMLElement>(".gist-item");
    const id = row?.dataset.gistId ?? "";
    let entries: MenuEntry[];
    if (row?.classList.contains("gist-file")) {
      entries = [
        { label: "Copy Gist URL", action: () => handlers.onCopyUrl(id) },
        { label: "Open in Browser", action: () => handlers.onOpenInBrowser(id) },
      ];
    } else if (row) {
      entries = [
        { label: "Sync", action: handlers.onSync },
        { label: "Copy URL", action: () => handlers.onCopyUrl(id) },
        { label: "Open in Browser", action: () => handlers.onOpenInBrowser(id) },
        "separator",
        { label: "Delete Gist", action: () => handlers.onDelete(id), danger: true },
      ];
    } else if (target?.closest(".gist-tree-view")) {
      entries = [{ label: "New Gist\u2026", action: handlers.onCreateGist }];
    } else {
      menu.hide();
      return;
    }
    menu.show(e.clientX, e.clientY, entries);
  });
  return menu;
}

// ---- wiring ----

/** Selecting a source shows its panel and is remembered in the session. */
export function selectSidebarSource(source: SidebarSource, onChange: () => void): void {
  state.sidebarSource = source;
  applySidebarSource(source);
  onChange();
}

/** Connects the side bar's callbacks, its menu and the three gist events. */
export function wireGistSidebar(
  panel: HTMLElement,
  bar: GistAuthBar,
  tree: GistTreeView,
  scheduleSessionSave: () => void,
): void {
  gistConflictDialog();
  bar.onConnect(() => void handleConnect());
  bar.onDisconnect(() => void handleDisconnect());
  tree.onFileSelect((gistId, filename) => void openFile(toGistPath(gistId, filename)));
  tree.onExpandChange(scheduleSessionSave);
  tree.onCreateGist(() => void handleCreateGist());
  tree.onRefresh(() => void syncGists());
  attachToGistSidebar(panel, {
    onSync: () => void syncGists(),
    onDelete: (id) => void handleDeleteGist(id),
    onCopyUrl: (id) => void copyGistUrl(id),
    onOpenInBrowser: (id) => void openGistInBrowser(id),
    onCreateGist: () => void handleCreateGist(),
  });

  const api = window.api;
  state.ipcCleanup.push(
    api.onGistDeviceCode((payload) => bar.showDeviceCode(payload)),
    api.onGistAuthChanged((status) => {
      state.gistAuthState = status;
      bar.updateState(status);
    }),
    // A failed re-list reaches the page-wide handler; the list stays as it was.
    api.onGistSynced(() => void relist()),
  );
}
