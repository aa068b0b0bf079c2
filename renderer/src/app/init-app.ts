// Page start-up: read settings, session and fonts; build the components; wire
// every callback, native event and menu action; restore the session; then show
// the page. A start-up failure still shows the page, with an error status.
import { TabBar } from "../components/tab-bar";
import { Toolbar } from "../components/toolbar";
import { GistAuthBar, GistTreeView, OutlinePanel, TreeView } from "../components/panels";
import { makeResizable } from "../components/resize";
import { installGlobalShortcuts } from "../components/shortcuts";
import { hideZenSidebar, onToolbarLeave, toggleZenMode } from "../components/zen";
import { setupFileDrop } from "../components/file-drop";
import { ConfirmDialog, PromptDialog } from "../dialogs/dialog-shell";
import { FileChangedDialog } from "../dialogs/file-changed-dialog";
import { SettingsDialog } from "../dialogs/settings-dialog";
import { ShortcutsDialog } from "../dialogs/shortcuts-dialog";
import type { Editor } from "../editor/editor";
import { toggleTaskCheckbox } from "../editor/text-helpers";
import { installNavigationGuard, setupPreviewLinks } from "../preview/links";
import { Preview } from "../preview/preview";
import { ViewModeSchema, type AppSettings } from "../shared/schemas";
import { isGistPath, toGistPath } from "../shared/gist-paths";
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
  navigateBack,
  navigateForward,
  openFile,
  pinActiveTab,
  reorderTab,
  saveActiveFile,
  scheduleAutosave,
  switchToTab,
} from "./documents";
import { flows } from "./flows";
import { getEditor, getOutlinePanel, getTreeView, initComponents, setHooks } from "./registry";
import { restoreSession, scheduleSessionSave } from "./session";
import { activeTab, findTabIndex, state } from "./state";
import { setStatus, updateEmptyState, updateStatusInfo, updateWordCount } from "./status";

/** Pause in typing after which the status bar's word count is brought up to date. */
const WORD_COUNT_DELAY = 300;

// Dialogs are single objects, created when the script loads.
let settingsDialog: SettingsDialog;
let promptDialog: PromptDialog;
let confirmDialog: ConfirmDialog;
let shortcutsDialog: ShortcutsDialog;
let fileChangedDialog: FileChangedDialog;

function createDialogs(): void {
  settingsDialog = new SettingsDialog(byId("settings-dialog"));
  promptDialog = new PromptDialog();
  confirmDialog = new ConfirmDialog();
  shortcutsDialog = new ShortcutsDialog();
  fileChangedDialog = new FileChangedDialog();
}

function byId(id: string): HTMLElement {
  const el = document.getElementById(id);
  if (!el) throw new Error(`#${id} is missing`);
  return el;
}

function openSettings(): void {
  if (state.settings) settingsDialog.open(state.settings, state.systemFonts);
}

async function refreshFolderTree(): Promise<void> {
  if (state.currentFolder === null) return;
  const result = await window.api.restoreFolder(state.currentFolder);
  if (result) {
    state.currentTree = result.tree;
    getTreeView().setTree(result.tree);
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

function toggleOutline(): void {
  const outline = getOutlinePanel();
  if (outline.toggle()) outline.update(getEditor().getContent());
}

function buildSidebar(): { local: HTMLElement; gists: HTMLElement } {
  const sidebar = byId("sidebar");
  const local = document.createElement("div");
  local.className = "sidebar-panel sidebar-local";
  const gists = document.createElement("div");
  gists.className = "sidebar-panel sidebar-gists";
  sidebar.append(local, gists);
  sidebar.dataset.source = state.sidebarSource;
  return { local, gists };
}

function wireComponents(c: {
  editor: Editor;
  preview: Preview;
  tabBar: TabBar;
  toolbar: Toolbar;
  tree: TreeView;
  outline: OutlinePanel;
  gistAuthBar: GistAuthBar;
  gistTree: GistTreeView;
}): void {
  c.toolbar.onOpenFolder(() => void handleOpenFolder());
  c.toolbar.onNewFile(() => void handleNewFile());
  c.toolbar.onViewModeChange(setViewMode);
  c.toolbar.onSettingsClick(openSettings);
  c.toolbar.root.addEventListener("mouseleave", onToolbarLeave);

  c.tree.onFileClick((path) => {
    void openFile(path, true, true);
    hideZenSidebar();
  });
  c.tree.onFileDoubleClick(() => pinActiveTab());
  c.tree.onStateChange(scheduleSessionSave);

  c.outline.onHeadingClick((line) => {
    c.editor.scrollToLine(line);
    c.editor.focus();
  });

  c.gistAuthBar.onConnect(async () => {
    setStatus("Signing in to GitHub\u2026");
    try {
      const auth = await window.api.gistSignIn();
      state.gistAuthState = auth;
      c.gistAuthBar.setStatus(auth);
      setStatus(`Signed in as ${auth.username ?? ""}`);
      flows.syncGists();
    } catch (err) {
      console.error("GitHub sign-in failed:", err);
      setStatus("GitHub sign-in failed");
      c.gistAuthBar.clearDeviceCode();
    }
  });
  c.gistAuthBar.onDisconnect(async () => {
    try {
      await window.api.gistSignOut();
      state.gistAuthState = { signedIn: false, username: null };
      c.gistAuthBar.setStatus(state.gistAuthState);
      state.gistList = [];
      c.gistTree.reset();
      setStatus("Disconnected from GitHub");
    } catch (err) {
      console.error("GitHub sign-out failed:", err);
      setStatus("Sign-out failed");
    }
  });
  c.gistTree.onFileSelect((gistId, filename) => void openFile(toGistPath(gistId, filename)));
  c.gistTree.onStateChange(scheduleSessionSave);

  c.tabBar.onSelect((path) => {
    const i = findTabIndex(path);
    if (i >= 0) switchToTab(i);
  });
  c.tabBar.onClose((path) => void closeTab(path));
  c.tabBar.onPin(() => pinActiveTab());
  c.tabBar.onReorder(reorderTab);

  // Counting the words of a long text on every key would slow typing: counted once typing pauses.
  let wordCountTimer: ReturnType<typeof setTimeout> | null = null;
  c.editor.onContentChange((text) => {
    markActiveDirty(text);
    if (wordCountTimer !== null) clearTimeout(wordCountTimer);
    wordCountTimer = setTimeout(() => {
      wordCountTimer = null;
      if (activeTab()) updateWordCount(c.editor.getContent());
    }, WORD_COUNT_DELAY);
    if (c.outline.isVisible()) c.outline.update(text);
    const tab = activeTab();
    if (state.viewMode === "split" && tab) c.preview.renderAfterEdit(text, baseFolderOf(tab.filePath));
    scheduleAutosave();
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

function subscribeEvents(tree: TreeView, gistAuthBar: GistAuthBar, gistTree: GistTreeView): void {
  const api = window.api;
  const menu = (name: string, fn: (...args: unknown[]) => void) => state.ipcCleanup.push(api.onMenuAction(name, fn));
  state.ipcCleanup.push(
    api.onTreeUpdate((t) => {
      state.currentTree = t;
      tree.setTree(t);
    }),
    api.onFileModified((paths) => void handleFileModified(paths)),
    api.onSettingsChanged((s) => {
      state.settings = s;
      applySettings(s);
      tree.setExcludePackageDirs(s.excludePackageDirs);
    }),
    api.onGistDeviceCode((p) => gistAuthBar.showDeviceCode(p.userCode)),
    api.onGistAuthChanged((s) => {
      state.gistAuthState = s;
      gistAuthBar.setStatus(s);
    }),
    api.onGistSynced(() => {
      api.gistList().then(
        (list) => {
          state.gistList = list;
          gistTree.setGists(list);
        },
        (err: unknown) => console.warn("Failed to list gists:", err),
      );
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
  menu("import-markdown", () => flows.handleImportMarkdown());
  menu("import-docx", () => flows.handleImportDocx());
  menu("import-pdf", () => flows.handleImportPdf());
  menu("export-html", () => flows.exportHtml());
  menu("export-pdf", () => flows.handleExportPdf());
  menu("export-docx", () => flows.handleExportDocx());
  menu("zen-mode", toggleZenMode);
  menu("toggle-outline", toggleOutline);
}

async function start(): Promise<void> {
  const api = window.api;
  // The editor (CodeMirror) is its own chunk: it loads while the first commands run.
  const editorModule = import("../editor/editor");
  editorModule.catch(() => undefined);
  const settings = await api.getSettings();
  state.settings = settings;
  const session = await api.getSession();
  state.systemFonts = await api.listFonts();

  const { local, gists } = buildSidebar();
  const editor: Editor = new (await editorModule).Editor(byId("editor-pane"), settings);
  const preview = new Preview(byId("preview-pane"));
  const toolbar = new Toolbar(byId("toolbar"));
  const tree = new TreeView(local);
  tree.setExcludePackageDirs(settings.excludePackageDirs);
  const tabBar = new TabBar(byId("tab-bar"));
  const outline = new OutlinePanel(byId("outline-pane"));
  const gistAuthBar = new GistAuthBar(gists);
  const gistTree = new GistTreeView(gists);
  initComponents({ editor, preview, tabBar, treeView: tree, toolbar, outlinePanel: outline, gistAuthBar, gistTreeView: gistTree });

  setHooks({
    onContentLoaded: (text) => {
      updateWordCount(text);
      if (outline.isVisible()) outline.update(text);
    },
    onStatusMessage: setStatus,
    onStatusInfoClear: updateStatusInfo,
    onSessionSave: scheduleSessionSave,
    promptDialog: (t, d, m) => promptDialog.prompt(t, d, m),
    confirmDialog: (t, m, l, d) => confirmDialog.confirm(t, m, l, d),
    fileChangedDialog: (name) => fileChangedDialog.open(name),
  });

  const mode = session.lastFolder ? session.viewMode : settings.defaultViewMode;
  applySettings(settings);
  setViewMode(mode);

  wireComponents({ editor, preview, tabBar, toolbar, tree, outline, gistAuthBar, gistTree });
  subscribeEvents(tree, gistAuthBar, gistTree);
  installGlobalShortcuts(
    {
      closeActiveTab: () => {
        const path = getActiveFilePath();
        if (path) void closeTab(path);
      },
      showFilePicker: () => flows.showFilePicker(),
      showOutlinePicker: () => flows.showOutlinePicker(),
      toggleOutlinePanel: toggleOutline,
      toggleZenMode,
      isZenMode: () => state.zenMode,
      navigateBack,
      navigateForward,
      exportHtml: () => flows.exportHtml(),
      toggleFolderSearch: () => flows.toggleFolderSearch(),
      copyPreviewHtml: () => flows.copyPreviewHtml(),
      setViewMode,
    },
    { isVisible: () => flows.pickerVisible(), hide: () => flows.hidePicker() },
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
  await restoreSession(session);
}

/**
 * The native side awaits __quilletBeforeClose (bounded) before it closes the
 * window; "ask" means some document could not be saved, and it then awaits
 * __quilletConfirmClose (the user's answer, true to close).
 */
function installCloseHandlers(): void {
  const w = window as { __quilletBeforeClose?: () => Promise<true | "ask">; __quilletConfirmClose?: () => Promise<boolean> };
  w.__quilletBeforeClose = async () => ((await flushPendingSaves()).length === 0 ? true : "ask");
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

