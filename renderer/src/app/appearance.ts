// Settings applied to the page (font variables, theme) and the view mode.
import { THEME_STORAGE_KEY } from "../shared/constants";
import type { AppSettings, Theme, ViewMode } from "../shared/schemas";
import { baseFolderOf, shownTopLine } from "./documents";
import { getEditor, getGistTreeView, getPreview, getToolbar, getTreeView, hooks } from "./registry";
import { activeTab, state } from "./state";

export function prefersDark(): boolean {
  return typeof window.matchMedia === "function" && window.matchMedia("(prefers-color-scheme: dark)").matches;
}

export function resolveTheme(theme: Theme, dark: boolean): string {
  if (theme === "system") return dark ? "dark" : "light";
  return theme;
}

export function applyTheme(theme: Theme): void {
  document.documentElement.setAttribute("data-theme", resolveTheme(theme, prefersDark()));
  try {
    window.localStorage.setItem(THEME_STORAGE_KEY, theme);
  } catch {
    // The theme still applies for this run.
  }
}

export function applySettings(settings: AppSettings): void {
  const root = document.documentElement.style;
  root.setProperty("--font-mono", `"${settings.editorFont}", monospace`);
  root.setProperty("--font-preview", `"${settings.previewFont}", sans-serif`);
  root.setProperty("--font-size-editor", `${settings.fontSize}px`);
  root.setProperty("--font-ligatures", settings.ligatures ? "common-ligatures" : "none");
  root.setProperty("--font-features", settings.ligatures ? '"liga" 1, "calt" 1' : '"liga" 0, "calt" 0');
  applyTheme(settings.theme);
  getEditor().updateSettings(settings);
  // The side bar's lists place their rows by a measured row height, which the font size changes.
  getTreeView().remeasure();
  getGistTreeView().remeasure();
}

export function setViewMode(mode: ViewMode): void {
  // The place shown stays when the view changes.
  const tab = activeTab();
  const line = tab ? shownTopLine() : null;
  state.viewMode = mode;
  const content = document.getElementById("content");
  if (content) content.dataset.view = mode;
  getToolbar().setViewMode(mode);
  for (const b of document.querySelectorAll<HTMLElement>("#view-mode-switcher .view-mode-btn")) {
    b.classList.toggle("active", b.dataset.mode === mode);
  }
  const editor = getEditor();
  if (tab && line !== null && mode !== "edit") {
    const preview = getPreview();
    preview.render(editor.getContent(), baseFolderOf(tab.filePath));
    preview.placeAt(line);
  }
  if (line !== null && mode !== "preview") {
    requestAnimationFrame(() => editor.showLine(line));
    // The editor shown again takes the keys when nothing else holds them.
    const focused = document.activeElement;
    if (!focused || focused === document.body || document.getElementById("editor-pane")?.contains(focused)) editor.focus();
  }
  hooks.onSessionSave();
}
