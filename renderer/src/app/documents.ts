// The controller's documents: opening, showing, switching, pinning, reordering
// and closing tabs, the history, saving and autosave, reloading after outside
// changes, opening another folder and creating a file.
//
// Every native call is awaited while edits, clicks, timers and events go on, so
// a tab is always looked up again after an await. A write marks its tab clean
// only when the tab still holds the text that was written, and a tab whose
// write failed stays open and dirty unless the user chooses to drop it.
import { AUTOSAVE_DELAY } from "../shared/constants";
import { isGistPath, parseGistPath } from "../shared/gist-paths";
import { basename, dirname } from "../shared/paths";
import { activeAfterMove } from "../components/tab-drag";
import { getEditor, getGistTreeView, getPreview, getTabBar, getToolbar, getTreeView, hooks } from "./registry";
import { activeTab, findTabIndex, state, type TabState } from "./state";
import { setContentState, setStatus, updateEmptyState, updateStatusInfo } from "./status";

const HISTORY_LIMIT = 100;

export function getActiveFilePath(): string | null {
  return activeTab()?.filePath ?? null;
}

/** Folder that relative pictures of a document resolve against ("" for gists). */
export function baseFolderOf(path: string): string {
  return isGistPath(path) ? "" : dirname(path);
}

function displayName(path: string): string {
  const gist = parseGistPath(path);
  return gist ? gist.filename : basename(path);
}

export function captureActiveTab(): void {
  const tab = activeTab();
  if (!tab) return;
  const editor = getEditor();
  tab.content = editor.getContent();
  tab.scrollTop = editor.getTopLine();
}

export function refreshTabBar(): void {
  getTabBar().update(
    state.tabs.map((t) => ({ path: t.filePath, dirty: t.dirty, preview: Boolean(t.preview) })),
    state.activeTabIndex,
  );
}

export function pinActiveTab(): void {
  const tab = activeTab();
  if (!tab?.preview) return;
  tab.preview = false;
  refreshTabBar();
}

export function reorderTab(from: number, to: number): void {
  const n = state.tabs.length;
  if (!Number.isInteger(from) || !Number.isInteger(to) || from < 0 || to < 0 || from >= n || to >= n) return;
  const [moved] = state.tabs.splice(from, 1);
  state.tabs.splice(to, 0, moved!);
  state.activeTabIndex = activeAfterMove(state.activeTabIndex, from, to);
  refreshTabBar();
  hooks.onSessionSave();
}

export function markActiveDirty(text: string): void {
  const tab = activeTab();
  if (!tab) return;
  tab.preview = false;
  tab.content = text;
  if (!tab.dirty) {
    tab.dirty = true;
    refreshTabBar();
  }
}

export function renderPreviewIfShown(text: string, path: string): void {
  if (state.viewMode === "preview" || state.viewMode === "split") getPreview().render(text, baseFolderOf(path));
}

export function showTab(tab: TabState): void {
  const editor = getEditor();
  editor.setContent(tab.content);
  requestAnimationFrame(() => editor.scrollToLine(Math.max(1, tab.scrollTop)));
  if (isGistPath(tab.filePath)) {
    getTreeView().setActiveFile(null);
    getGistTreeView().setActiveGistFile(tab.filePath);
  } else {
    getTreeView().setActiveFile(tab.filePath);
    getGistTreeView().setActiveGistFile(null);
  }
  hooks.onContentLoaded(tab.content);
  renderPreviewIfShown(tab.content, tab.filePath);
  setStatus(displayName(tab.filePath));
}

export function switchToTab(index: number): void {
  if (index === state.activeTabIndex || index < 0 || index >= state.tabs.length) return;
  captureActiveTab();
  state.activeTabIndex = index;
  showTab(state.tabs[index]!);
  refreshTabBar();
  hooks.onSessionSave();
}

async function readDocument(path: string): Promise<{ content: string; warning: string | null } | null> {
  if (isGistPath(path)) {
    const gist = parseGistPath(path);
    if (!gist) {
      setStatus("Invalid gist path");
      return null;
    }
    try {
      return { content: await window.api.gistReadFile(gist.gistId, gist.filename), warning: null };
    } catch (err) {
      console.warn(`Failed to read file ${path}:`, err);
      setStatus(`Failed to open ${basename(path)}`);
      return null;
    }
  }
  try {
    const result = await window.api.readFile(path);
    return { content: result.content, warning: result.warning ?? null };
  } catch (err) {
    console.warn(`Failed to read file ${path}:`, err);
    setStatus(`Failed to open ${basename(path)}`);
    return null;
  }
}

export async function openFile(path: string, addToHistory = true, asPreview = false): Promise<void> {
  if (addToHistory && path !== getActiveFilePath()) {
    state.navHistory.splice(state.navIndex + 1);
    state.navHistory.push(path);
    if (state.navHistory.length > HISTORY_LIMIT) state.navHistory.splice(0, state.navHistory.length - HISTORY_LIMIT);
    state.navIndex = state.navHistory.length - 1;
  }
  const existing = findTabIndex(path);
  if (existing >= 0) {
    switchToTab(existing);
    return;
  }
  captureActiveTab();
  const read = await readDocument(path);
  if (!read) return;
  // Another opening of the same path may have finished while this one read.
  const opened = findTabIndex(path);
  if (opened >= 0) {
    switchToTab(opened);
    return;
  }
  captureActiveTab();
  const tab: TabState = { filePath: path, content: read.content, scrollTop: 0, dirty: false, preview: asPreview };
  const previewIndex = asPreview ? state.tabs.findIndex((t) => t.preview) : -1;
  if (previewIndex >= 0) {
    state.tabs[previewIndex] = tab;
    state.activeTabIndex = previewIndex;
  } else {
    state.tabs.push(tab);
    state.activeTabIndex = state.tabs.length - 1;
  }
  setContentState("active");
  showTab(tab);
  refreshTabBar();
  hooks.onSessionSave();
  if (read.warning) setStatus(read.warning);
}

// ---- writing ----

async function writeDocument(path: string, content: string): Promise<void> {
  if (isGistPath(path)) {
    const gist = parseGistPath(path);
    if (!gist) throw new Error("Invalid gist path");
    await window.api.gistWriteFile(gist.gistId, gist.filename, content);
  } else {
    await window.api.writeFile(path, content);
  }
}

/**
 * Writes a tab's current text. The tab turns clean only when it still holds the
 * written text afterwards; an edit made during the write keeps it dirty.
 */
async function writeTab(tab: TabState): Promise<void> {
  if (tab === activeTab()) tab.content = getEditor().getContent();
  const text = tab.content;
  await writeDocument(tab.filePath, text);
  if (tab.content === text && tab.dirty) {
    tab.dirty = false;
    if (state.tabs.includes(tab)) refreshTabBar();
  }
}

/** Tabs with edits the autosave still has to write. */
const autosavePending = new Set<TabState>();
/** Paths whose file-changed question is open: their autosave waits for the answer. */
const askingFor = new Set<string>();

async function saveTab(tab: TabState): Promise<void> {
  const name = displayName(tab.filePath);
  try {
    await writeTab(tab);
    setStatus(`Saved ${name}`);
  } catch (err) {
    console.warn(`Failed to save file ${tab.filePath}:`, err);
    setStatus(`Failed to save ${name}`);
  }
}

function armAutosave(): void {
  if (state.saveTimeout !== null) clearTimeout(state.saveTimeout);
  state.saveTimeout = setTimeout(runAutosave, AUTOSAVE_DELAY);
}

function runAutosave(): void {
  state.saveTimeout = null;
  for (const tab of [...autosavePending]) {
    if (askingFor.has(tab.filePath)) continue;
    autosavePending.delete(tab);
    if (state.tabs.includes(tab) && tab.dirty) void saveTab(tab);
  }
}

/** After an edit: the edited tab is written once no edit came for the delay. */
export function scheduleAutosave(): void {
  const tab = activeTab();
  if (tab) autosavePending.add(tab);
  armAutosave();
}

export async function saveActiveFile(): Promise<void> {
  const tab = activeTab();
  if (!tab) return;
  autosavePending.delete(tab);
  if (autosavePending.size === 0 && state.saveTimeout !== null) {
    clearTimeout(state.saveTimeout);
    state.saveTimeout = null;
  }
  await saveTab(tab);
}

/**
 * Sends every unsaved tab to disk at once (the window is closing). Settles when
 * all the writes have ended; a failed write is logged, never thrown.
 */
export function flushPendingSaves(): Promise<void> {
  if (state.saveTimeout !== null) clearTimeout(state.saveTimeout);
  state.saveTimeout = null;
  autosavePending.clear();
  if (activeTab()) activeTab()!.content = getEditor().getContent();
  const writes: Promise<void>[] = [];
  for (const tab of state.tabs) {
    if (tab.dirty) {
      writes.push(writeDocument(tab.filePath, tab.content).catch((err) => console.warn(`Failed to save file ${tab.filePath}:`, err)));
    }
  }
  return Promise.all(writes).then(() => undefined);
}

// ---- closing ----

function showNoDocument(): void {
  state.activeTabIndex = -1;
  getEditor().setContent("");
  getPreview().clear();
  setContentState("empty");
  updateEmptyState();
  getTreeView().setActiveFile(null);
  getGistTreeView().setActiveGistFile(null);
  updateStatusInfo();
}

export async function closeTab(path: string): Promise<void> {
  const first = state.tabs.find((t) => t.filePath === path);
  if (!first) return;
  if (first.dirty) {
    try {
      await writeTab(first);
    } catch (err) {
      const name = displayName(path);
      console.warn(`Failed to save on close ${path}:`, err);
      setStatus(`Warning: could not save ${name}`);
      const drop = await hooks.confirmDialog(
        "Unsaved Changes",
        `"${name}" could not be saved. Close it anyway and lose the changes?`,
        "Close Anyway",
        true,
      );
      if (!drop) return;
    }
  }
  const index = state.tabs.indexOf(first);
  if (index < 0) return;
  state.tabs.splice(index, 1);
  autosavePending.delete(first);
  if (state.tabs.length === 0) {
    showNoDocument();
    setStatus("Ready");
  } else if (index === state.activeTabIndex) {
    state.activeTabIndex = Math.min(index, state.tabs.length - 1);
    showTab(state.tabs[state.activeTabIndex]!);
  } else if (index < state.activeTabIndex) {
    state.activeTabIndex -= 1;
  }
  refreshTabBar();
  hooks.onSessionSave();
}

// ---- history ----

export function navigateBack(): void {
  if (state.navIndex <= 0) return;
  state.navIndex -= 1;
  void openFile(state.navHistory[state.navIndex]!, false);
}

export function navigateForward(): void {
  if (state.navIndex >= state.navHistory.length - 1) return;
  state.navIndex += 1;
  void openFile(state.navHistory[state.navIndex]!, false);
}

// ---- folders and files ----

export async function handleOpenFolder(): Promise<void> {
  captureActiveTab();
  const failed: TabState[] = [];
  for (const tab of [...state.tabs]) {
    if (!tab.dirty) continue;
    try {
      await writeTab(tab);
    } catch (err) {
      console.warn(`Failed to save file ${tab.filePath}:`, err);
      failed.push(tab);
    }
  }
  if (failed.length > 0) {
    const names = failed.map((t) => displayName(t.filePath)).join(", ");
    setStatus(`Warning: could not save ${names}`);
    const drop = await hooks.confirmDialog(
      "Unsaved Changes",
      `Could not save ${names}. Open another folder anyway and lose these changes?`,
      "Discard",
      true,
    );
    if (!drop) return;
  }
  const result = await window.api.openFolder();
  if (!result) return;
  state.tabs = [];
  autosavePending.clear();
  state.currentFolder = result.folder;
  getToolbar().setFolderOpen(true);
  document.getElementById("sidebar")?.setAttribute("data-mode", "");
  const tree = getTreeView();
  tree.reset();
  tree.setBasePath(result.folder);
  tree.setTree(result.tree);
  state.currentTree = result.tree;
  showNoDocument();
  refreshTabBar();
  setStatus("Opened folder");
  hooks.onSessionSave();
}

export async function handleNewFile(): Promise<void> {
  const folder = state.currentFolder;
  if (folder === null) return;
  const name = await hooks.promptDialog("New File", "untitled.md");
  if (!name) return;
  try {
    const path = await window.api.createFile(folder, name);
    await openFile(path);
  } catch (err) {
    console.warn("Failed to create file:", err);
    setStatus("Failed to create file");
  }
}

export async function reloadTab(index: number): Promise<void> {
  const tab = state.tabs[index];
  if (!tab || isGistPath(tab.filePath)) return;
  let content: string;
  try {
    content = (await window.api.readFile(tab.filePath)).content;
  } catch (err) {
    console.warn(`Failed to reload ${tab.filePath}:`, err);
    return;
  }
  if (!state.tabs.includes(tab)) return;
  tab.content = content;
  tab.dirty = false;
  autosavePending.delete(tab);
  if (tab === activeTab()) showTab(tab);
  refreshTabBar();
  hooks.onSessionSave();
}

/** The last component of a path split at "/" or "\"; the whole path when empty. */
function changedName(path: string): string {
  const parts = path.split(/[\\/]/);
  return parts[parts.length - 1] || path;
}

async function handleModifiedPath(path: string): Promise<void> {
  const index = findTabIndex(path);
  if (index < 0) return;
  const tab = state.tabs[index]!;
  if (tab === activeTab()) tab.content = getEditor().getContent();
  if (!tab.dirty) {
    await reloadTab(index);
    return;
  }
  askingFor.add(path);
  let answer: "reload" | "keep" | null;
  try {
    answer = await hooks.fileChangedDialog(changedName(path));
  } finally {
    askingFor.delete(path);
  }
  if (answer === "reload") {
    const again = findTabIndex(path);
    if (again >= 0) await reloadTab(again);
  } else if ([...autosavePending].some((t) => t.filePath === path)) {
    armAutosave();
  }
}

let modifiedQueue: Promise<void> = Promise.resolve();

/** "file:modified": the paths are handled one after the other. */
export function handleFileModified(paths: readonly string[]): Promise<void> {
  const list = [...paths];
  modifiedQueue = modifiedQueue.then(async () => {
    for (const path of list) {
      try {
        await handleModifiedPath(path);
      } catch (err) {
        console.error(`Handling the change of ${path} failed:`, err);
      }
    }
  });
  return modifiedQueue;
}
