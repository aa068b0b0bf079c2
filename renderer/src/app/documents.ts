// The controller's documents: opening, showing, switching, pinning, reordering
// and closing tabs, the history, saving and autosave, reloading after outside
// changes, opening another folder and creating a file.
//
// Every native call is awaited while edits, clicks, timers and events go on, so
// a tab is always looked up again after an await. A write marks its tab clean
// only when the tab still holds the text that was written, and a tab whose
// write failed stays open and dirty unless the user chooses to drop it. While a
// tab is shown, its text lives in the editor: `content` is brought up to date
// from there where it is read, not on every key.
import { AUTOSAVE_DELAY, AUTOSAVE_MAX_WAIT } from "../shared/constants";
import { isGistPath, parseGistPath } from "../shared/gist-paths";
import { afterFrame } from "../shared/next-task";
import { basename, dirname } from "../shared/paths";
import { type Serial, serial } from "../shared/serial";
import { GistChangedError, acceptCachedText, changedGistTabs, gistConflictDialog, setGistBase, writeGistTab } from "./gist-tabs";
import { getEditor, getGistTreeView, getPreview, getTabBar, getToolbar, getTreeView, hooks } from "./registry";
import { activeTab, findTabIndex, state, type TabState } from "./state";
import { NO_TABS, closeTabAt, commitTabs, currentTabs, moveTab, openTab, pinTab, switchTab } from "./tabs";
import { setContentState, setStatus, updateEmptyState, updateStatusInfo } from "./status";

const HISTORY_LIMIT = 100;
/** A text longer than this is handled in more than one task: its editor state, its save. */
const LONG_TEXT_LENGTH = 64 * 1024;
/** A text longer than this gets its editor state in a frame of its own when it opens. */
const OWN_FRAME_STATE_LENGTH = 8 * 1024;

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
  tab.content = getEditor().getContent();
  captureActivePosition();
}

/** The line at the top of the shown document: the editor's, or the preview's in the preview view (where the editor is hidden). */
export function shownTopLine(): number {
  return state.viewMode === "preview" ? Math.max(1, Math.floor(getPreview().getTopLine())) : getEditor().getTopLine();
}

/** Stores the active tab's scroll position, without copying its text. */
export function captureActivePosition(): void {
  const tab = activeTab();
  if (tab) tab.scrollTop = shownTopLine();
}

export function refreshTabBar(): void {
  getTabBar().update(
    state.tabs.map((t) => ({ path: t.filePath, dirty: t.dirty, preview: Boolean(t.preview) })),
    state.activeTabIndex,
  );
}

export function pinActiveTab(): void {
  const tab = activeTab();
  if (!tab || !pinTab(tab)) return;
  refreshTabBar();
}

export function reorderTab(from: number, to: number): void {
  const list = currentTabs();
  const next = moveTab(list, from, to);
  if (next === list) return;
  commitTabs(next);
  refreshTabBar();
  hooks.onSessionSave();
}

/** Edits made to each tab: a write tells by them whether the tab changed meanwhile. */
const editCounts = new WeakMap<TabState, number>();

/** After the user edited the shown tab in the editor. */
export function markActiveEdited(): void {
  const tab = activeTab();
  if (!tab) return;
  pinTab(tab);
  editCounts.set(tab, (editCounts.get(tab) ?? 0) + 1);
  if (!tab.dirty) {
    tab.dirty = true;
    refreshTabBar();
  }
}

export function markActiveDirty(text: string): void {
  const tab = activeTab();
  if (!tab) return;
  tab.content = text;
  markActiveEdited();
}

/** A tab's current text: the editor's for the shown tab. */
export function tabText(tab: TabState): string {
  return tab === activeTab() ? getEditor().getContent() : tab.content;
}

export function renderPreviewIfShown(text: string, path: string): void {
  if (state.viewMode === "preview" || state.viewMode === "split") getPreview().render(text, baseFolderOf(path));
}

export function showTab(tab: TabState): void {
  const editor = getEditor();
  editor.setContent(tab.content);
  const line = Math.max(1, tab.scrollTop);
  requestAnimationFrame(() => {
    if (activeTab() === tab) editor.showLine(line);
  });
  if (isGistPath(tab.filePath)) {
    getTreeView().setActiveFile(null);
    getGistTreeView().setActiveGistFile(tab.filePath);
  } else {
    getTreeView().setActiveFile(tab.filePath);
    getGistTreeView().setActiveGistFile(null);
  }
  hooks.onContentLoaded();
  if (state.viewMode !== "edit") {
    renderPreviewIfShown(tab.content, tab.filePath);
    getPreview().placeAt(line);
  }
  setStatus(displayName(tab.filePath));
}

export function switchToTab(index: number): void {
  if (index === state.activeTabIndex) {
    // Chosen again (from the tree or a picker): its tab may have been scrolled out of sight.
    getTabBar().revealActive();
    return;
  }
  const list = currentTabs();
  const next = switchTab(list, index);
  if (next === list) return;
  captureActiveTab();
  commitTabs(next);
  showTab(state.tabs[index]!);
  refreshTabBar();
  hooks.onSessionSave();
}

/** A document's text: a gist file's from the cache, else the file's. Throws when it cannot be read. */
async function readText(path: string): Promise<{ content: string; warning: string | null }> {
  if (isGistPath(path)) {
    const gist = parseGistPath(path);
    if (!gist) throw new Error("Invalid gist path");
    return { content: await window.api.gistReadFile(gist.gistId, gist.filename), warning: null };
  }
  const result = await window.api.readFile(path);
  return { content: result.content, warning: result.warning ?? null };
}

async function readDocument(path: string): Promise<{ content: string; warning: string | null } | null> {
  if (isGistPath(path) && !parseGistPath(path)) {
    setStatus("Invalid gist path");
    return null;
  }
  try {
    return await readText(path);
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
  if (read.content.length > OWN_FRAME_STATE_LENGTH) {
    // A long text's editor state is made in a frame of its own, between the reading and the showing.
    await afterFrame();
    getEditor().prepare(read.content);
    await afterFrame();
  }
  // Another opening of the same path may have finished while this one read.
  const opened = findTabIndex(path);
  if (opened >= 0) {
    switchToTab(opened);
    return;
  }
  captureActiveTab();
  const tab: TabState = { filePath: path, content: read.content, scrollTop: 0, dirty: false, preview: asPreview };
  if (isGistPath(path)) setGistBase(tab, read.content);
  commitTabs(openTab(currentTabs(), tab));
  setContentState("active");
  showTab(tab);
  refreshTabBar();
  hooks.onSessionSave();
  if (read.warning) setStatus(read.warning);
}

// ---- writing ----

/** A gist tab is written only over the cached text it started from (else GistChangedError). */
async function writeDocument(tab: TabState, content: string): Promise<void> {
  if (isGistPath(tab.filePath)) await writeGistTab(tab, content);
  else await window.api.writeFile(tab.filePath, content);
}

/** Each tab's writes, one at a time in the order asked. */
const tabWrites = new WeakMap<TabState, Serial>();
function writesOf(tab: TabState): Serial {
  let writes = tabWrites.get(tab);
  if (!writes) tabWrites.set(tab, (writes = serial()));
  return writes;
}

/**
 * Writes a tab's current text. The tab turns clean only when it still holds the
 * written text afterwards; an edit made during the write keeps it dirty.
 */
async function writeTab(tab: TabState): Promise<void> {
  // A long text is copied in a frame of its own and sent in the next, so that neither shares
  // a frame with a key. A tab's writes go out in the order they were asked for, so an older
  // text never lands after a newer one.
  const long = tab.content.length > LONG_TEXT_LENGTH;
  if (long) await afterFrame();
  if (tab === activeTab()) tab.content = getEditor().getContent();
  const text = tab.content;
  const edits = editCounts.get(tab);
  await writesOf(tab)(async () => {
    if (long || text.length > LONG_TEXT_LENGTH) await afterFrame();
    await writeDocument(tab, text);
  });
  if (tab.content === text && editCounts.get(tab) === edits && tab.dirty) {
    tab.dirty = false;
    if (state.tabs.includes(tab)) refreshTabBar();
  }
}

/** Tabs with edits the autosave still has to write. */
const autosavePending = new Set<TabState>();
/** Paths whose file-changed question is open: their autosave waits for the answer. */
const askingFor = new Set<string>();

/**
 * Paths changed on disk while their tab had edits, whose question was answered
 * "Cancel": nothing writes them until the user chooses "Keep Mine" or "Reload".
 */
const changedOutside = new Set<string>();
/** Where a held tab's file changed. */
function whereChanged(path: string): string {
  return isGistPath(path) ? "on GitHub" : "on disk";
}

/** Tabs whose last write failed. */
const saveFailed = new Set<TabState>();

export function isHeldForOutsideChange(path: string): boolean {
  return changedOutside.has(path);
}

async function saveTab(tab: TabState): Promise<void> {
  const name = displayName(tab.filePath);
  if (changedOutside.has(tab.filePath)) {
    setStatus(`${name} changed ${whereChanged(tab.filePath)}: not saved`);
    return;
  }
  try {
    await writeTab(tab);
    saveFailed.delete(tab);
    setStatus(`Saved ${name}`);
  } catch (err) {
    if (err instanceof GistChangedError) {
      // A synchronisation brought another text: neither side is written over unasked.
      void handleFileModified([tab.filePath]);
      return;
    }
    saveFailed.add(tab);
    console.warn(`Failed to save file ${tab.filePath}:`, err);
    setStatus(`Failed to save ${name}`);
  }
}

/** When the autosave runs at the latest: set by the first edit it waits for. */
let autosaveDeadline: number | null = null;

/** The autosave runs AUTOSAVE_DELAY after the last edit, and no later than AUTOSAVE_MAX_WAIT after the first. */
function armAutosave(): void {
  if (state.saveTimeout !== null) clearTimeout(state.saveTimeout);
  const now = Date.now();
  autosaveDeadline ??= now + AUTOSAVE_MAX_WAIT;
  state.saveTimeout = setTimeout(runAutosave, Math.max(0, Math.min(AUTOSAVE_DELAY, autosaveDeadline - now)));
}

function cancelAutosaveTimer(): void {
  if (state.saveTimeout !== null) clearTimeout(state.saveTimeout);
  state.saveTimeout = null;
  autosaveDeadline = null;
}

function runAutosave(): void {
  cancelAutosaveTimer();
  for (const tab of [...autosavePending]) {
    if (askingFor.has(tab.filePath) || changedOutside.has(tab.filePath)) continue;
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
  if (changedOutside.has(tab.filePath)) {
    // The file changed on disk since the question was put off: ask again.
    await askAboutOutsideChange(tab.filePath);
    return;
  }
  autosavePending.delete(tab);
  if (autosavePending.size === 0) cancelAutosaveTimer();
  await saveTab(tab);
}

/**
 * Sends every unsaved tab to disk at once (the window is closing). Settles when
 * all the writes have ended with the tabs still holding unsaved edits: those
 * whose write failed and those held for a change on disk. Never throws.
 */
export async function flushPendingSaves(): Promise<TabState[]> {
  cancelAutosaveTimer();
  autosavePending.clear();
  if (activeTab()) activeTab()!.content = getEditor().getContent();
  const unsaved: TabState[] = [];
  const writes: Promise<void>[] = [];
  for (const tab of state.tabs) {
    if (!tab.dirty) continue;
    if (changedOutside.has(tab.filePath)) {
      unsaved.push(tab);
      continue;
    }
    writes.push(
      writeTab(tab).then(
        () => void saveFailed.delete(tab),
        (err) => {
          saveFailed.add(tab);
          unsaved.push(tab);
          console.warn(`Failed to save file ${tab.filePath}:`, err);
        },
      ),
    );
  }
  await Promise.all(writes);
  return unsaved;
}

/** Names of tabs for a question, quoted and joined. */
function quotedNames(tabs: readonly TabState[]): string {
  return tabs.map((t) => `"${displayName(t.filePath)}"`).join(", ");
}

/**
 * Before the window closes: writes what can be written and, when some tab still
 * holds unsaved edits, asks whether to quit anyway. True when the window may close.
 */
export async function confirmQuit(): Promise<boolean> {
  const unsaved = await flushPendingSaves();
  if (unsaved.length === 0) return true;
  const quit = await hooks.confirmDialog(
    "Unsaved Changes",
    `${quotedNames(unsaved)} could not be saved. Quit anyway and lose the changes?`,
    "Quit Anyway",
    true,
  );
  if (!quit) setStatus(`Not saved: ${unsaved.map((t) => displayName(t.filePath)).join(", ")}`);
  return quit;
}

// ---- closing ----

/** With no tab left: the editor and the preview empty, nothing marked in the trees. */
function showNoDocument(): void {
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
  if (first.dirty && changedOutside.has(path)) {
    if (!(await askAboutOutsideChange(path))) return;
    if (!state.tabs.includes(first)) return;
  }
  if (first.dirty) {
    // The close writes the tab now; a cancelled close hands it back to the autosave.
    autosavePending.delete(first);
    try {
      await writeTab(first);
    } catch (err) {
      if (err instanceof GistChangedError) {
        // A sync brought another text: which one to keep is asked before the tab closes.
        if (!(await askAboutOutsideChange(path)) || !state.tabs.includes(first)) return;
        if (!(await saveIfDirty(path))) return;
        return closeTab(path);
      }
      const name = displayName(path);
      console.warn(`Failed to save on close ${path}:`, err);
      setStatus(`Warning: could not save ${name}`);
      const drop = await hooks.confirmDialog(
        "Unsaved Changes",
        `"${name}" could not be saved. Close it anyway and lose the changes?`,
        "Close Anyway",
        true,
      );
      if (!drop) {
        if (state.tabs.includes(first) && first.dirty) {
          autosavePending.add(first);
          armAutosave();
        }
        return;
      }
    }
  }
  const list = currentTabs();
  const index = list.tabs.indexOf(first);
  if (index < 0) return;
  const next = closeTabAt(list, index);
  commitTabs(next);
  autosavePending.delete(first);
  saveFailed.delete(first);
  changedOutside.delete(path);
  if (next.tabs.length === 0) {
    showNoDocument();
    setStatus("Ready");
  } else if (index === list.active) {
    showTab(next.tabs[next.active]!);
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
    if (changedOutside.has(tab.filePath)) {
      failed.push(tab);
      continue;
    }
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
  commitTabs(NO_TABS);
  autosavePending.clear();
  saveFailed.clear();
  changedOutside.clear();
  state.currentFolder = result.folder;
  getToolbar().setFolderOpen(true);
  document.getElementById("sidebar")?.setAttribute("data-mode", "");
  const tree = getTreeView();
  tree.reset();
  tree.setBasePath(result.folder);
  tree.update(result.tree);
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
    if (getActiveFilePath() === path) getEditor().focus();
  } catch (err) {
    console.warn("Failed to create file:", err);
    setStatus("Failed to create file");
  }
}

export async function reloadTab(index: number): Promise<void> {
  const tab = state.tabs[index];
  if (!tab) return;
  let content: string;
  try {
    content = (await readText(tab.filePath)).content;
  } catch (err) {
    console.warn(`Failed to reload ${tab.filePath}:`, err);
    return;
  }
  if (!state.tabs.includes(tab)) return;
  if (isGistPath(tab.filePath)) setGistBase(tab, content);
  tab.content = content;
  tab.dirty = false;
  autosavePending.delete(tab);
  saveFailed.delete(tab);
  changedOutside.delete(tab.filePath);
  if (tab === activeTab()) {
    captureActivePosition();
    showTab(tab);
  }
  refreshTabBar();
  hooks.onSessionSave();
}

/** The last component of a path split at "/" or "\"; the whole path when empty. */
function changedName(path: string): string {
  const parts = path.split(/[\\/]/);
  return parts[parts.length - 1] || path;
}

/** The file-changed questions on screen or waiting, by path. */
const openQuestions = new Map<string, Promise<boolean>>();

/**
 * Puts the file-changed question for a dirty tab. "Reload" takes the file's
 * text, "Keep Mine" lets the edits be written over it, "Cancel" holds the tab:
 * it stays dirty and nothing writes it until the question is answered. True
 * when the tab's edits may be written (or were dropped for the file's text).
 * A caller that finds the question already asked for the path shares its answer.
 */
function askAboutOutsideChange(path: string): Promise<boolean> {
  const open = openQuestions.get(path);
  if (open) return open;
  const question = askOnce(path).finally(() => openQuestions.delete(path));
  openQuestions.set(path, question);
  return question;
}

async function askOnce(path: string): Promise<boolean> {
  askingFor.add(path);
  const gist = isGistPath(path);
  let answer: "reload" | "keep" | null;
  try {
    answer = gist ? await askGistConflict(path) : await hooks.fileChangedDialog(changedName(path));
  } finally {
    askingFor.delete(path);
  }
  if (answer === "reload") {
    changedOutside.delete(path);
    const again = findTabIndex(path);
    if (again >= 0) await reloadTab(again);
    return true;
  }
  if (answer === "keep") {
    const kept = gist ? state.tabs.find((t) => t.filePath === path) : undefined;
    if (kept) await acceptCachedText(kept);
    changedOutside.delete(path);
    if ([...autosavePending].some((t) => t.filePath === path)) armAutosave();
    else {
      const tab = state.tabs.find((t) => t.filePath === path);
      if (tab?.dirty) {
        autosavePending.add(tab);
        armAutosave();
      }
    }
    return true;
  }
  changedOutside.add(path);
  setStatus(`${gist ? displayName(path) : changedName(path)} changed ${whereChanged(path)}: your edits are kept, not saved`);
  return false;
}

/** A gist tab's question: "Use Remote" takes the cached text, "Keep Local" keeps the edits. */
async function askGistConflict(path: string): Promise<"reload" | "keep" | null> {
  const answer = await gistConflictDialog().open(displayName(path));
  return answer === "remote" ? "reload" : answer === "local" ? "keep" : null;
}

async function handleModifiedPath(path: string): Promise<void> {
  const index = findTabIndex(path);
  if (index < 0) return;
  const tab = state.tabs[index]!;
  // A gist tab already held, or already settled by an earlier question, is not asked again.
  if (isGistPath(path) && (changedOutside.has(path) || (await changedGistTabs([tab])).length === 0)) return;
  if (!state.tabs.includes(tab)) return;
  if (tab === activeTab()) tab.content = getEditor().getContent();
  if (!tab.dirty) {
    await reloadTab(index);
    return;
  }
  await askAboutOutsideChange(path);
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

// ---- tabs of files the page itself changes (file operations) ----

/** Closes the tab of a path without writing it: its unsaved edits are dropped. */
export function closeTabWithoutSaving(path: string): void {
  const tab = state.tabs.find((t) => t.filePath === path);
  if (!tab) return;
  tab.dirty = false;
  autosavePending.delete(tab);
  void closeTab(path);
}

/**
 * Keeps the autosave from writing the tab of a path (a delete of that file is
 * under way). The returned function hands the tab back to the autosave.
 */
export function holdAutosave(path: string): () => void {
  const tab = state.tabs.find((t) => t.filePath === path);
  if (!tab) return () => {};
  const wasPending = autosavePending.delete(tab);
  askingFor.add(path);
  return () => {
    askingFor.delete(path);
    if (wasPending && state.tabs.includes(tab) && tab.dirty) {
      autosavePending.add(tab);
      armAutosave();
    }
  };
}

/** Gives the tab of `oldPath` its new path after a rename or move. */
export function repointTab(oldPath: string, newPath: string): void {
  const tab = state.tabs.find((t) => t.filePath === oldPath);
  if (!tab) return;
  tab.filePath = newPath;
  refreshTabBar();
  if (tab === activeTab()) getTreeView().setActiveFile(newPath);
}

/** Writes the tab of a path when it has unsaved edits; false when that write failed. */
export async function saveIfDirty(path: string): Promise<boolean> {
  const tab = state.tabs.find((t) => t.filePath === path);
  if (!tab) return true;
  if (tab === activeTab()) captureActiveTab();
  if (!tab.dirty) return true;
  autosavePending.delete(tab);
  try {
    await writeTab(tab);
    return !tab.dirty;
  } catch (err) {
    console.warn(`Failed to save file ${path}:`, err);
    return false;
  }
}

/**
 * The page has written `content` to the file of an open tab: a tab without
 * unsaved edits (or `force`) takes it and is clean again.
 */
export function takeWrittenText(path: string, content: string, force = false): void {
  const tab = state.tabs.find((t) => t.filePath === path);
  if (!tab) return;
  if (tab === activeTab()) captureActiveTab();
  if (tab.dirty && !force) return;
  tab.content = content;
  tab.dirty = false;
  autosavePending.delete(tab);
  if (tab === activeTab()) {
    const editor = getEditor();
    editor.setContent(content);
    hooks.onContentLoaded();
    renderPreviewIfShown(content, tab.filePath);
  }
  refreshTabBar();
}
