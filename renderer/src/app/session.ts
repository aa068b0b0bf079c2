// The session: built from the page state, saved 500 ms after the last change
// (never before the start-up restore has ended), and restored at start-up.
import { SESSION_SAVE_DELAY } from "../shared/constants";
import { isGistPath, parseGistPath, toGistPath } from "../shared/gist-paths";
import type { AuthStatus, FolderResult, GistListEntry, GistTabInfo, ReadFileResult, SessionState, TabInfo } from "../shared/schemas";
import { applySidebarSource } from "../components/gist-sidebar";
import { captureActivePosition, refreshTabBar, showTab } from "./documents";
import { setGistBase } from "./gist-tabs";
import { getGistAuthBar, getGistTreeView, getToolbar, getTreeView } from "./registry";
import { state, type TabState } from "./state";
import { appendTabs, commitTabs, currentTabs, switchTab } from "./tabs";
import { setContentState, setStatus, updateEmptyState } from "./status";

export interface TreeSessionView {
  expandedDirs: string[];
  sidebarMode: SessionState["sidebarMode"];
  flatSortOrder: SessionState["flatSortOrder"];
  gistExpandedIds: string[];
  showEmptyFolders: boolean;
}

/** The session of a tab list; pure. */
export function buildSession(
  s: Pick<typeof state, "currentFolder" | "tabs" | "activeTabIndex" | "viewMode" | "sidebarSource">,
  view: TreeSessionView,
): SessionState {
  const openTabs: TabInfo[] = [];
  const openGistTabs: GistTabInfo[] = [];
  let activeTabIndex = 0;
  let activeGistTabIndex = 0;
  s.tabs.forEach((tab, i) => {
    if (isGistPath(tab.filePath)) {
      const gist = parseGistPath(tab.filePath);
      if (!gist) return;
      if (i === s.activeTabIndex) activeGistTabIndex = openGistTabs.length;
      openGistTabs.push({ gistId: gist.gistId, filename: gist.filename, scrollTop: tab.scrollTop });
    } else {
      if (i === s.activeTabIndex) activeTabIndex = openTabs.length;
      openTabs.push(
        tab.preview
          ? { filePath: tab.filePath, scrollTop: tab.scrollTop, preview: true }
          : { filePath: tab.filePath, scrollTop: tab.scrollTop },
      );
    }
  });
  return {
    lastFolder: s.currentFolder,
    lastFile: s.tabs[s.activeTabIndex]?.filePath ?? null,
    viewMode: s.viewMode,
    expandedDirs: view.expandedDirs,
    sidebarMode: view.sidebarMode,
    flatSortOrder: view.flatSortOrder,
    openTabs,
    activeTabIndex,
    sidebarSource: s.sidebarSource,
    gistExpandedIds: view.gistExpandedIds,
    openGistTabs,
    activeGistTabIndex,
    showEmptyFolders: view.showEmptyFolders,
  };
}

/** Which restored tab to show: the saved local one when no gist tab came back, else the saved gist one. */
export function restoredActiveIndex(gistCount: number, localCount: number, session: SessionState): number {
  if (gistCount === 0) return Math.min(session.activeTabIndex, localCount - 1);
  if (localCount > 0 && session.lastFile !== null && !isGistPath(session.lastFile)) {
    return gistCount + Math.min(session.activeTabIndex, localCount - 1);
  }
  return Math.min(session.activeGistTabIndex, gistCount - 1);
}

let restoreDone = false;
let savePendingAfterRestore = false;

function writeSession(): Promise<null> {
  state.sessionTimeout = null;
  // The session holds paths and positions, not texts: the active text is not copied.
  captureActivePosition();
  const tree = getTreeView();
  const session = buildSession(state, {
    expandedDirs: tree.getExpandedDirs(),
    sidebarMode: tree.getSidebarMode(),
    flatSortOrder: tree.getFlatSortOrder(),
    gistExpandedIds: getGistTreeView().getExpandedGists(),
    showEmptyFolders: tree.getShowEmptyFolders(),
  });
  return window.api.setSession(session);
}

function writeSessionLater(): void {
  // A failed write reaches the page-wide rejection handler.
  void writeSession();
}

/** Writes a session save still waiting for its delay now; resolves when it is written. */
export async function flushSessionSave(): Promise<void> {
  if (state.sessionTimeout === null) return;
  clearTimeout(state.sessionTimeout);
  await writeSession();
}

export function scheduleSessionSave(): void {
  if (!restoreDone) {
    savePendingAfterRestore = true;
    return;
  }
  if (state.sessionTimeout !== null) clearTimeout(state.sessionTimeout);
  state.sessionTimeout = setTimeout(writeSessionLater, SESSION_SAVE_DELAY);
}

/**
 * The native reads a restore needs, asked for as soon as the session is known so that they run
 * while the page builds its components: the gist part and the folder part do not wait for each
 * other, and the files are read once the folder is open. Each promise rejects as its command did.
 */
export interface RestoreReads {
  auth: Promise<AuthStatus>;
  gistList: Promise<GistListEntry[] | null>;
  gistFiles: Promise<(string | null)[]>;
  folder: Promise<FolderResult | null> | null;
  files: Promise<(ReadFileResult | null)[]>;
}

/** The tabs a restore reopens from the folder. */
function wantedTabs(session: SessionState): TabInfo[] {
  if ((session.openTabs ?? []).length > 0) return session.openTabs;
  return session.lastFile && !isGistPath(session.lastFile) ? [{ filePath: session.lastFile, scrollTop: 0 }] : [];
}

/** A missing file is skipped, not a failed restore. */
const orNull = <T>(p: Promise<T>): Promise<T | null> => p.catch(() => null);

/** A rejection is seen where the restore awaits it, not by the page-wide handler before then. */
function quiet<T>(p: Promise<T>): Promise<T> {
  p.catch(() => undefined);
  return p;
}

export function startRestoreReads(session: SessionState): RestoreReads {
  const api = window.api;
  const auth = quiet(api.gistAuthStatus());
  const gistList = quiet(auth.then((a) => (a.signedIn ? api.gistList() : null)));
  const gistFiles = quiet(
    gistList.then(async (list) => {
      if (list === null) return [];
      const out: (string | null)[] = [];
      for (const g of session.openGistTabs ?? []) out.push(await orNull(api.gistReadFile(g.gistId, g.filename)));
      return out;
    }),
  );
  const folder = session.lastFolder ? quiet(api.restoreFolder(session.lastFolder)) : null;
  const files = quiet(
    (folder ?? Promise.resolve(null)).then((result) =>
      result ? Promise.all(wantedTabs(session).map((t) => orNull(api.readFile(t.filePath)))) : [],
    ),
  );
  return { auth, gistList, gistFiles, folder, files };
}

export async function restoreSession(session: SessionState, reads: RestoreReads = startRestoreReads(session)): Promise<void> {
  try {
    await restore(session, reads);
  } finally {
    restoreDone = true;
    // Requests made during the restore are dropped: they described a half-restored page.
    savePendingAfterRestore = false;
  }
}

async function restore(session: SessionState, reads: RestoreReads): Promise<void> {
  const tree = getTreeView();
  tree.setSidebarMode(session.sidebarMode);
  tree.setFlatSortOrder(session.flatSortOrder);
  if (typeof session.showEmptyFolders === "boolean") tree.setShowEmptyFolders(session.showEmptyFolders);
  if (session.sidebarSource) {
    state.sidebarSource = session.sidebarSource;
    applySidebarSource(session.sidebarSource);
  }
  if (session.gistExpandedIds?.length) getGistTreeView().setExpandedGists(session.gistExpandedIds);

  const gistTabs: TabState[] = [];
  try {
    const auth = await reads.auth;
    state.gistAuthState = auth;
    getGistAuthBar().updateState(auth);
    const list = await reads.gistList;
    if (list !== null) {
      state.gistList = list;
      getGistTreeView().update(list);
      const contents = await reads.gistFiles;
      (session.openGistTabs ?? []).forEach((g, i) => {
        const content = contents[i];
        // Skipped: the gist file is gone or unreadable.
        if (typeof content === "string") {
          const tab: TabState = { filePath: toGistPath(g.gistId, g.filename), content, scrollTop: g.scrollTop, dirty: false };
          setGistBase(tab, content);
          gistTabs.push(tab);
        }
      });
    }
  } catch {
    // The gist part of the restore ends quietly.
  }
  commitTabs(appendTabs(currentTabs(), gistTabs));

  const localTabs: TabState[] = [];
  let folderMissing = false;
  if (reads.folder) {
    if (session.expandedDirs.length > 0) tree.setExpandedDirs(session.expandedDirs);
    const result = await reads.folder;
    if (result) {
      state.currentFolder = result.folder;
      getToolbar().setFolderOpen(true);
      tree.setBasePath(result.folder);
      state.currentTree = result.tree;
      tree.update(result.tree);
      const contents = await reads.files;
      wantedTabs(session).forEach((t, i) => {
        const read = contents[i];
        // Skipped: the file is gone or unreadable.
        if (!read) return;
        localTabs.push({
          filePath: t.filePath,
          content: read.content,
          scrollTop: t.scrollTop,
          dirty: false,
          // At most one preview tab, whatever the file says.
          preview: t.preview === true && !localTabs.some((l) => l.preview),
        });
      });
    } else {
      folderMissing = true;
    }
  }
  commitTabs(appendTabs(currentTabs(), localTabs));

  if (state.tabs.length > 0) {
    commitTabs(switchTab(currentTabs(), Math.max(0, restoredActiveIndex(gistTabs.length, localTabs.length, session))));
    setContentState("active");
    showTab(state.tabs[state.activeTabIndex]!);
    refreshTabBar();
  } else {
    updateEmptyState();
    setStatus(folderMissing ? `Folder not found: ${session.lastFolder}` : "Ready");
  }
}
