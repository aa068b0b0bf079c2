// The page's ways of finding things: the file and heading pickers, the folder
// search of the side bar, and the outline pane's refresh.
import { basename, relativePath } from "../shared/paths";
import { extractHeadings } from "../editor/text-helpers";
import { flattenFiles, type PickerItem } from "../find/find-logic";
import type { QuickPicker } from "../find/quick-picker";
import type { SearchPanel } from "../find/search-panel";
import { getActiveFilePath, openFile } from "./documents";
import { getEditor, getOutlinePanel, getPreview } from "./registry";
import { activeTab, state } from "./state";

let picker: QuickPicker | null = null;
let searchPanel: SearchPanel | null = null;

/**
 * Puts the cursor at the start of a line of the shown document and shows the line at the
 * top of the editor, and of the preview where it is shown; the editor takes the keys
 * unless it is hidden (the preview view).
 */
function goToLine(line: number): void {
  if (!activeTab()) return;
  const editor = getEditor();
  editor.goToLine(line);
  if (state.viewMode !== "edit") getPreview().placeAt(line);
  if (state.viewMode !== "preview") editor.focus();
}

function sidebar(): HTMLElement | null {
  return document.getElementById("sidebar");
}

/** The paths of every file of the open folder's tree, depth first. */
export function workspaceFilePaths(): string[] {
  return flattenFiles(state.currentTree).map((f) => f.path);
}

export function showFilePicker(): void {
  const folder = state.currentFolder;
  if (!picker || folder === null) return;
  const items: PickerItem[] = flattenFiles(state.currentTree).map((f) => ({
    label: basename(f.path),
    description: relativePath(f.path, folder),
    data: f.path,
  }));
  picker.onSelect((item) => {
    const path = String(item.data);
    // The picker had the focus: hand it to the opened file, so typing goes on there.
    void openFile(path).then(() => {
      if (getActiveFilePath() === path) getEditor().focus();
    });
  });
  picker.show(items, "Open file...");
}

export function showOutlinePicker(): void {
  if (!picker || !activeTab()) return;
  const editor = getEditor();
  const headings = editor.headings() ?? extractHeadings(editor.getContent());
  if (headings.length === 0) return;
  const items: PickerItem[] = headings.map((h) => ({
    label: h.text,
    description: `H${h.level}`,
    indent: h.level - 1,
    data: h.line,
  }));
  picker.onSelect((item) => goToLine(Number(item.data)));
  picker.show(items, "Go to heading...");
}

export function pickerVisible(): boolean {
  return picker?.isVisible() ?? false;
}

export function hidePicker(): void {
  picker?.hide();
}

export function toggleFolderSearch(): void {
  const bar = sidebar();
  if (!bar) return;
  if (bar.dataset.mode === "search") {
    bar.dataset.mode = "";
    return;
  }
  bar.dataset.mode = "search";
  searchPanel?.focus();
}

/** Redraws the outline from the active document's text (given, or the editor's); empty without one. */
export function refreshOutline(): void {
  const outline = getOutlinePanel();
  // A long text still being counted shows none; the outline is refreshed once it is counted.
  outline.update(activeTab() ? (getEditor().headings() ?? []) : []);
}

/** The outline toggle of the menu and Ctrl+Shift+L. */
export function toggleOutline(): void {
  if (getOutlinePanel().toggle()) refreshOutline();
}

/** Opens a search hit and shows its line at the top once the tab has restored its own position. */
async function openHit(path: string, line: number): Promise<void> {
  await openFile(path);
  if (getActiveFilePath() !== path) return;
  requestAnimationFrame(() => {
    if (getActiveFilePath() === path) goToLine(line);
  });
}

/** Wires the picker and the search panel; called once at start-up. */
export function installFindFlows(components: { picker: QuickPicker; searchPanel: SearchPanel }): void {
  picker = components.picker;
  searchPanel = components.searchPanel;
  searchPanel.onSearch((query) => window.api.searchFolder(workspaceFilePaths(), query));
  searchPanel.onSelect((path, line) => void openHit(path, line));
  searchPanel.onClose(() => {
    const bar = sidebar();
    if (bar) bar.dataset.mode = "";
  });
  getOutlinePanel().onSelect(goToLine);
}
