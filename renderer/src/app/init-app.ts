// Page start-up: ask for settings, session and fonts together; build the components; wire
// every callback, native event and menu action; restore the session; then show
// the page. A start-up failure still shows the page, with an error status.
import { TabBar } from "../components/tab-bar";
import { Toolbar } from "../components/toolbar";
import { TreeView } from "../components/tree-view";
import { ContextMenu } from "../components/context-menu";
import { OutlinePanel } from "../find/outline-panel";
import { QuickPicker } from "../find/quick-picker";
import { SearchPanel } from "../find/search-panel";
import {
  hidePicker,
  installFindFlows,
  pickerVisible,
  refreshOutline,
  showFilePicker,
  showOutlinePicker,
  toggleFolderSearch,
  toggleOutline,
} from "./find-flows";
import { copyPreviewHtml, exportHtml, handleExportDocx, handleExportPdf } from "./export-flows";
import { GistAuthBar, GistTreeView, setupSidebarSourceTabs } from "../components/gist-sidebar";
import { makeResizable } from "../components/resize";
import { installGlobalShortcuts } from "../components/shortcuts";
import { hideZenSidebar, isZenMode, onToolbarLeave, toggleZenMode } from "../components/zen";
import { setupFileDrop } from "../components/file-drop";
import { ConfirmDialog, PromptDialog } from "../dialogs/dialog-shell";
import { FileChangedDialog } from "../dialogs/file-changed-dialog";
import { holdKeyboardInDialogs } from "../dialogs/modal-keys";
import { SettingsDialog } from "../dialogs/settings-dialog";
import { ShortcutsDialog } from "../dialogs/shortcuts-dialog";
import type { Editor } from "../editor/editor";
import { toggleTaskCheckbox } from "../editor/text-helpers";
import { installNavigationGuard, setupPreviewLinks } from "../preview/links";
import { Preview } from "../preview/preview";
import { ViewModeSchema, type AppSettings, type FileEntry } from "../shared/schemas";
import { isGistPath } from "../shared/gist-paths";
import { dirname } from "../shared/paths";
import { applySettings, applyTheme, setViewMode } from "./appearance";
import {
  baseFolderOf,
  closeTab,
  confirmQuit,
  flushPendingSaves,
  getActiveFilePath,
  handleFileModified,
  handleNewFile,
  handleOpenFolder,
  markActiveDirty,
  markActiveEdited,
  navigateBack,
  navigateForward,
  openFile,
  pinActiveTab,
  reorderTab,
  saveActiveFile,
  scheduleAutosave,
  switchToTab,
} from "./documents";
import {
  createFileOpDialogs,
  handleConvertToMarkdown,
  handleCreateFile,
  handleCreateFolder,
  handleDelete,
  handleDeleteFolder,
  handleDeleteMultiple,
  handleImportDocx,
  handleImportMarkdown,
  handleImportPdf,
  handleMergeFiles,
  handleMoveFiles,
  handleRename,
  handleSplitFile,
} from "./file-ops";
import { selectSidebarSource, wireGistSidebar } from "./gist-flows";
import { getEditor, getOutlinePanel, getTreeView, initComponents, setHooks } from "./registry";
import { holdFolderEvents } from "./held-events";
import { flushSessionSave, restoreSession, scheduleSessionSave, startRestoreReads } from "./session";
import { activeTab, findTabIndex, state } from "./state";
import { setStatus, showWordCount, updateEmptyState, updateStatusInfo } from "./status";

/** Pause in typing after which the outline panel is redrawn. */
const OUTLINE_DELAY = 300;

// Dialogs are single objects, created when the script loads.
let settingsDialog: SettingsDialog;
let promptDialog: PromptDialog;
let confirmDialog: ConfirmDialog;
let shortcutsDialog: ShortcutsDialog;
let fileChangedDialog: FileChangedDialog;
let contextMenu: ContextMenu;

function createDialogs(): void {
  settingsDialog = new SettingsDialog(byId("settings-dialog"));
  promptDialog = new PromptDialog();
  confirmDialog = new ConfirmDialog();
  shortcutsDialog = new ShortcutsDialog();
  fileChangedDialog = new FileChangedDialog();
  contextMenu = new ContextMenu();
  createFileOpDialogs();
}

/** Focus back after the dialogs: the editor with its caret where it was. */
function refocusAfterDialog(el: HTMLElement): void {
  // Only a built editor can have had the focus.
  if (el.closest(".cm-editor") && getEditor().view.contentDOM.contains(el)) getEditor().focus();
  else el.focus();
}

function byId(id: string): HTMLElement {
  const el = document.getElementById(id);
  if (!el) throw new Error(`#${id} is missing`);
  return el;
}

/** Settles once the state holds the system's font families: start-up does not wait for them. */
let fontsListed: Promise<void> = Promise.resolve();

function openSettings(): void {
  void fontsListed.then(() => {
    if (state.settings) settingsDialog.open(state.settings, state.systemFonts);
  });
}

async function refreshFolderTree(): Promise<void> {
  if (state.currentFolder === null) return;
  const result = await window.api.restoreFolder(state.currentFolder);
  if (result) {
    state.currentTree = result.tree;
    getTreeView().update(result.tree);
  }
}

async function saveSettings(next: AppSettings): Promise<void> {
  const prev = state.settings;
  const treeChanged = !prev || prev.showPlainText !== next.showPlainText || prev.excludePackageDirs !== next.excludePackageDirs;
  await window.api.setSettings(next);
  state.settings = next;
  applySettings(next);
  if (treeChanged) await refreshFolderTree();
  setStatus("Settings saved");
}

function wireComponents(c: {
  editor: Editor;
  preview: Preview;
  tabBar: TabBar;
  toolbar: Toolbar;
  tree: TreeView;
  outline: OutlinePanel;
  gistPanel: HTMLElement;
  gistAuthBar: GistAuthBar;
  gistTree: GistTreeView;
}): void {
  c.toolbar.onOpenFolder(() => void handleOpenFolder());
  c.toolbar.onNewFile(() => void handleNewFile());
  c.toolbar.onViewModeChange(setViewMode);
  c.toolbar.onSettingsClick(openSettings);
  c.toolbar.root.addEventListener("mouseleave", onToolbarLeave);

  c.tree.onFileSelect((path) => {
    void openFile(path, true, true);
    hideZenSidebar();
  });
  c.tree.onFileDblClick(() => pinActiveTab());
  c.tree.onExpandChange(scheduleSessionSave);
  c.tree.onModeChange(scheduleSessionSave);
  c.tree.onSortChange(scheduleSessionSave);
  c.tree.onShowEmptyFoldersChange(scheduleSessionSave);
  c.tree.onFileMoveRequest((paths, destination) => void handleMoveFiles(paths, destination));
  c.tree.onExcludePackageDirsChange((value) => {
    if (!state.settings) return;
    const next = { ...state.settings, excludePackageDirs: value };
    state.settings = next;
    // A failure reaches the page-wide rejection handler.
    void window.api.setSettings(next).then(refreshFolderTree);
  });

  wireGistSidebar(c.gistPanel, c.gistAuthBar, c.gistTree, scheduleSessionSave);

  c.tabBar.onSelect((path) => {
    const i = findTabIndex(path);
    if (i >= 0) switchToTab(i);
  });
  c.tabBar.onClose((path) => void closeTab(path));
  c.tabBar.onPin(() => pinActiveTab());
  c.tabBar.onReorder(reorderTab);

  // Per key only what is proportional to the edit: the editor keeps the counts up to date; the
  // outline panel is redrawn once typing pauses.
  let outlineTimer: ReturnType<typeof setTimeout> | null = null;
  c.editor.onContentChange(() => {
    markActiveEdited();
    showWordCount(c.editor.wordCount());
    if (c.outline.isVisible()) {
      if (outlineTimer !== null) clearTimeout(outlineTimer);
      outlineTimer = setTimeout(() => {
        outlineTimer = null;
        if (c.outline.isVisible()) refreshOutline();
      }, OUTLINE_DELAY);
    }
    const tab = activeTab();
    if (state.viewMode === "split" && tab) c.preview.renderAfterEdit(() => c.editor.getContent(), baseFolderOf(tab.filePath));
    scheduleAutosave();
  });
  c.editor.onCounted(() => {
    showWordCount(c.editor.wordCount());
    if (c.outline.isVisible()) refreshOutline();
  });
  c.editor.onCursorChange((line, col) => {
    state.cursorLine = line;
    state.cursorCol = col;
    updateStatusInfo();
  });
  c.editor.onImagePaste(async (base64) => {
    const tab = activeTab();
    if (!tab || isGistPath(tab.filePath)) return;
    try {
      const name = await window.api.saveImage(dirname(tab.filePath), base64);
      c.editor.insertAtCursor(`![](${name})`);
      setStatus(`Pasted image: ${name}`);
    } catch (err) {
      console.warn("Failed to save image:", err);
      setStatus("Failed to save image");
    }
  });

  c.preview.onCheckboxToggle((index, checked) => {
    const tab = activeTab();
    if (!tab) return;
    const text = c.editor.getContent();
    const next = toggleTaskCheckbox(text, index, checked);
    if (next === text) return;
    c.editor.setContent(next);
    markActiveDirty(next);
    if (state.viewMode !== "edit") c.preview.render(next, baseFolderOf(tab.filePath));
    scheduleAutosave();
  });

  c.editor.onScroll((line) => {
    scheduleSessionSave();
    if (state.viewMode === "split") c.preview.scrollToLine(line);
  });
  c.preview.onScroll((line) => {
    scheduleSessionSave();
    if (state.viewMode === "split") c.editor.scrollToLine(line);
  });

  settingsDialog.onSave(saveSettings);
}

let pendingTree: FileEntry[] | null = null;

function onTreeUpdate(tree: TreeView, t: FileEntry[]): void {
  state.currentTree = t;
  // Drawn in the next frame, apart from the task that parsed the event; a burst of
  // updates draws only the last.
  if (pendingTree === null) requestAnimationFrame(() => {
    const next = pendingTree;
    pendingTree = null;
    if (next) tree.update(next);
  });
  pendingTree = t;
}

function subscribeEvents(tree: TreeView): void {
  const api = window.api;
  const menu = (name: string, fn: (...args: unknown[]) => void) => state.ipcCleanup.push(api.onMenuAction(name, fn));
  state.ipcCleanup.push(
    api.onSettingsChanged((s) => {
      state.settings = s;
      applySettings(s);
      tree.setExcludePackageDirs(s.excludePackageDirs);
    }),
  );
  menu("open-folder", () => void handleOpenFolder());
  menu("new-file", () => void handleNewFile());
  menu("save", () => void saveActiveFile());
  menu("settings", openSettings);
  menu("view-mode", (mode) => {
    const parsed = ViewModeSchema.safeParse(mode);
    if (parsed.success) setViewMode(parsed.data);
  });
  menu("shortcuts", () => shortcutsDialog.open());
  menu("import-markdown", () => void handleImportMarkdown());
  menu("import-docx", () => void handleImportDocx());
  menu("import-pdf", () => void handleImportPdf());
  menu("export-html", () => void exportHtml());
  menu("export-pdf", () => void handleExportPdf());
  menu("export-docx", () => void handleExportDocx());
  menu("zen-mode", toggleZenMode);
  menu("toggle-outline", toggleOutline);
}

async function start(): Promise<void> {
  const api = window.api;
  const folderEvents = holdFolderEvents(api, state.ipcCleanup);
  // The editor (CodeMirror) is its own chunk: it loads while the first commands run.
  const editorModule = import("../editor/editor");
  editorModule.catch(() => undefined);
  // The three questions go out together. The restore's own reads start as soon as the session
  // is known and run while the page is built; the font list is awaited by the settings dialog.
  const answers = [api.getSettings(), api.getSession()] as const;
  fontsListed = api.listFonts().then(
    (fonts) => {
      state.systemFonts = fonts;
    },
    (err: unknown) => console.warn("The font list could not be read:", err),
  );
  const restoreReads = answers[1].then(startRestoreReads);
  restoreReads.catch(() => undefined);
  const [settings, session] = await Promise.all(answers);
  state.settings = settings;
  const mode = session.lastFolder ? session.viewMode : settings.defaultViewMode;
  // A preview on the first screen: its renderer loads alongside the editor.
  if (mode !== "edit") import("../preview/pipeline").catch(() => undefined);

  const { localPanel: local, gistPanel } = setupSidebarSourceTabs((source) => selectSidebarSource(source, scheduleSessionSave));
  const editor: Editor = new (await editorModule).Editor(byId("editor-pane"), settings);
  const preview = new Preview(byId("preview-pane"));
  const toolbar = new Toolbar(byId("toolbar"));
  const tree = new TreeView(local);
  tree.setExcludePackageDirs(settings.excludePackageDirs);
  contextMenu.attachToSidebar(
    local,
    {
      onRename: (p) => void handleRename(p),
      onDelete: (p) => void handleDelete(p),
      onDeleteMultiple: (ps) => void handleDeleteMultiple(ps),
      onDeleteFolder: (p) => void handleDeleteFolder(p),
      onCreateFolder: (p) => void handleCreateFolder(p),
      onCreateFile: (p) => void handleCreateFile(p),
      onSplitFile: (p) => void handleSplitFile(p),
      onMergeFiles: (ps) => void handleMergeFiles(ps),
      onConvertToMarkdown: (p) => void handleConvertToMarkdown(p),
    },
    () => tree.getSelectedFiles(),
    () => state.currentFolder,
  );
  const tabBar = new TabBar(byId("tab-bar"));
  const outline = new OutlinePanel(byId("outline-pane"));
  const searchPanel = new SearchPanel(local);
  const gistAuthBar = new GistAuthBar(gistPanel);
  const gistTree = new GistTreeView(gistPanel);
  initComponents({ editor, preview, tabBar, treeView: tree, toolbar, outlinePanel: outline, gistAuthBar, gistTreeView: gistTree });

  setHooks({
    onContentLoaded: () => {
      showWordCount(editor.wordCount());
      if (outline.isVisible()) refreshOutline();
    },
    onStatusMessage: setStatus,
    onStatusInfoClear: updateStatusInfo,
    onSessionSave: scheduleSessionSave,
    promptDialog: (t, d, m) => promptDialog.prompt(t, d, m),
    confirmDialog: (t, m, l, d) => confirmDialog.confirm(t, m, l, d),
    fileChangedDialog: (name) => fileChangedDialog.open(name),
  });

  applySettings(settings);
  setViewMode(mode);

  wireComponents({ editor, preview, tabBar, toolbar, tree, outline, gistPanel, gistAuthBar, gistTree });
  installFindFlows({ picker: new QuickPicker(byId("quick-picker")), searchPanel });
  subscribeEvents(tree);
  installGlobalShortcuts(
    {
      closeActiveTab: () => {
        const path = getActiveFilePath();
        if (path) void closeTab(path);
      },
      showFilePicker,
      showOutlinePicker,
      toggleOutlinePanel: toggleOutline,
      toggleZenMode,
      isZenMode,
      navigateBack,
      navigateForward,
      exportHtml: () => void exportHtml(),
      toggleFolderSearch,
      copyPreviewHtml: () => void copyPreviewHtml(),
      setViewMode,
    },
    { isVisible: pickerVisible, hide: hidePicker },
  );
  for (const b of document.querySelectorAll<HTMLElement>("#view-mode-switcher .view-mode-btn")) {
    b.addEventListener("click", () => {
      const parsed = ViewModeSchema.safeParse(b.dataset.mode);
      if (parsed.success) setViewMode(parsed.data);
    });
  }
  if (typeof window.matchMedia === "function") {
    const query = window.matchMedia("(prefers-color-scheme: dark)");
    const onChange = () => {
      if (state.settings?.theme === "system") applyTheme("system");
    };
    if (typeof query.addEventListener === "function") query.addEventListener("change", onChange);
    else query.addListener(onChange);
  }
  updateEmptyState();
  byId("empty-open-btn").addEventListener("click", () => void handleOpenFolder());
  setupFileDrop(byId("app"), (path) => void openFile(path));
  setupPreviewLinks(byId("preview-pane"), {
    activePath: getActiveFilePath,
    openFile: (path) => void openFile(path),
    openExternal: (url) => api.openExternal(url),
  });
  makeResizable(byId("sidebar-resize"), byId("sidebar"), "left", 150, 500);
  makeResizable(byId("split-resize"), byId("editor-pane"), "left", 200, undefined, byId("content-panes"));
  makeResizable(byId("outline-resize"), byId("outline-pane"), "right", 120, 400);

  setStatus("Restoring session\u2026");
  try {
    await restoreSession(session, await restoreReads);
  } finally {
    folderEvents.release(
      (t) => onTreeUpdate(tree, t),
      (paths) => void handleFileModified(paths),
    );
  }
}

/**
 * The native side awaits __quilletBeforeClose (bounded) before it closes the
 * window; "ask" means some document could not be saved, and it then awaits
 * __quilletConfirmClose (the user's answer, true to close).
 */
function installCloseHandlers(): void {
  const w = window as { __quilletBeforeClose?: () => Promise<true | "ask">; __quilletConfirmClose?: () => Promise<boolean> };
  w.__quilletBeforeClose = async () => {
    // The session waiting for its delay goes too; its failure never holds the close.
    const session = flushSessionSave().catch((err) => console.warn("Failed to save the session:", err));
    const unsaved = await flushPendingSaves();
    await session;
    return unsaved.length === 0 ? true : "ask";
  };
  w.__quilletConfirmClose = confirmQuit;
}

function installRejectionHandler(): void {
  window.addEventListener("unhandledrejection", (e) => {
    console.error("Unhandled rejection:", e.reason);
    setStatus("An unexpected error occurred");
  });
}

export async function initApp(): Promise<void> {
  try {
    installNavigationGuard();
    installRejectionHandler();
    createDialogs();
    holdKeyboardInDialogs(refocusAfterDialog);
    window.addEventListener("pagehide", () => void flushPendingSaves());
    installCloseHandlers();
    await start();
  } catch (err) {
    console.error("Start-up failed:", err);
    setStatus("An unexpected error occurred");
  } finally {
    document.getElementById("app")?.classList.add("ready");
  }
}

