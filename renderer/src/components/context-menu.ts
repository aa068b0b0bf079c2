// The right-click menu of the side bar: one element, rebuilt for every right
// click from a list of entries. `localPanelMenu` decides the entries of the
// local panel's menu (pure, tested without a DOM).
import { dirname, isPlainTextFile } from "../shared/paths";
import { placeInWindow } from "./popup-menu";

export interface MenuEntry {
  label: string;
  action: () => void;
  className?: "danger";
  separator?: boolean;
}

export interface LocalMenuHandlers {
  onRename: (path: string) => void;
  onDelete: (path: string) => void;
  onDeleteMultiple: (paths: string[]) => void;
  onDeleteFolder: (path: string) => void;
  onCreateFolder: (folder: string) => void;
  onCreateFile: (folder: string) => void;
  onSplitFile: (path: string) => void;
  onMergeFiles: (paths: string[]) => void;
  onConvertToMarkdown: (path: string) => void;
}

/** What a right click hit: a folder row, a file row, the empty list area, or nothing of ours. */
export type MenuTarget = { kind: "folder"; path: string } | { kind: "file"; path: string } | { kind: "list" } | null;

export function localPanelMenu(
  target: MenuTarget,
  selection: readonly string[],
  folder: string | null,
  h: LocalMenuHandlers,
): MenuEntry[] | null {
  if (target === null) return null;
  if (target.kind === "folder") {
    const p = target.path;
    return [
      { label: "New File\u2026", action: () => h.onCreateFile(p) },
      { label: "New Folder\u2026", action: () => h.onCreateFolder(p) },
      { label: "Delete Folder", action: () => h.onDeleteFolder(p), className: "danger", separator: true },
    ];
  }
  if (target.kind === "file") {
    const p = target.path;
    if (selection.length > 1 && selection.includes(p)) {
      const chosen = [...selection];
      return [
        { label: "Merge Files\u2026", action: () => h.onMergeFiles(chosen) },
        { label: `Delete ${chosen.length} files`, action: () => h.onDeleteMultiple(chosen), className: "danger", separator: true },
      ];
    }
    const entries: MenuEntry[] = [
      { label: "Rename\u2026", action: () => h.onRename(p) },
      { label: "Delete", action: () => h.onDelete(p), className: "danger" },
      { label: "New File\u2026", action: () => h.onCreateFile(dirname(p)), separator: true },
      { label: "New Folder\u2026", action: () => h.onCreateFolder(dirname(p)) },
      { label: "Split on Header\u2026", action: () => h.onSplitFile(p), separator: true },
    ];
    if (isPlainTextFile(p)) entries.push({ label: "Convert to Markdown", action: () => h.onConvertToMarkdown(p) });
    return entries;
  }
  if (folder === null) return null;
  return [
    { label: "New File\u2026", action: () => h.onCreateFile(folder) },
    { label: "New Folder\u2026", action: () => h.onCreateFolder(folder) },
  ];
}

export class ContextMenu {
  readonly el: HTMLElement;

  constructor() {
    this.el = document.createElement("div");
    this.el.className = "context-menu hidden";
    this.el.setAttribute("role", "menu");
    document.body.appendChild(this.el);
    document.addEventListener("click", () => this.hide());
    document.addEventListener("keydown", (e) => {
      if (e.key === "Escape") this.hide();
    });
  }

  show(x: number, y: number, entries: readonly MenuEntry[]): void {
    this.el.replaceChildren();
    for (const entry of entries) {
      if (entry.separator) {
        const sep = document.createElement("div");
        sep.className = "context-menu-separator";
        this.el.appendChild(sep);
      }
      const item = document.createElement("button");
      item.type = "button";
      item.className = entry.className === "danger" ? "context-menu-item danger" : "context-menu-item";
      item.setAttribute("role", "menuitem");
      item.textContent = entry.label;
      item.addEventListener("click", (e) => {
        e.stopPropagation();
        this.hide();
        entry.action();
      });
      this.el.appendChild(item);
    }
    this.el.classList.remove("hidden");
    placeInWindow(this.el, x, y);
  }

  hide(): void {
    this.el.classList.add("hidden");
  }

  attachToSidebar(
    panel: HTMLElement,
    handlers: LocalMenuHandlers,
    getSelection: () => string[],
    getFolder: () => string | null,
  ): void {
    panel.addEventListener("contextmenu", (e) => {
      e.preventDefault();
      const el = e.target as Element | null;
      const row = el?.closest?.<HTMLElement>(".tree-item[data-path]");
      let target: MenuTarget = null;
      if (row && panel.contains(row)) {
        target = row.dataset.kind === "dir" ? { kind: "folder", path: row.dataset.path! } : { kind: "file", path: row.dataset.path! };
      } else if (el?.closest?.(".tree-view")) {
        target = { kind: "list" };
      }
      const entries = localPanelMenu(target, getSelection(), getFolder(), handlers);
      if (entries) this.show(e.clientX, e.clientY, entries);
      else this.hide();
    });
  }
}
