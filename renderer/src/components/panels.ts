// The side-bar and outline components in their basic form: the folder tree
// (a plain expandable list) and the outline. They carry the interface the
// controller and the session use; richer behaviour (flat list, context menus,
// moves) builds on them.
import type { FileEntry, FlatSortOrder, SidebarMode } from "../shared/schemas";
import { extractHeadings } from "../editor/text-helpers";

type Cb<T extends unknown[] = []> = ((...args: T) => void) | null;

export class TreeView {
  readonly root: HTMLElement;
  private tree: FileEntry[] = [];
  private basePath = "";
  private activeFile: string | null = null;
  private expanded = new Set<string>();
  private mode: SidebarMode = "tree";
  private sortOrder: FlatSortOrder = "name";
  private showEmpty = true;
  private excludePackages = true;
  private fileClickCb: Cb<[string]> = null;
  private fileDoubleClickCb: Cb<[string]> = null;
  private stateChangeCb: Cb = null;

  constructor(parent: HTMLElement) {
    this.root = document.createElement("div");
    this.root.className = "file-tree";
    this.root.setAttribute("role", "tree");
    parent.appendChild(this.root);
    this.root.addEventListener("click", (e) => this.onClick(e, false));
    this.root.addEventListener("dblclick", (e) => this.onClick(e, true));
  }

  onFileClick(cb: (path: string) => void): void { this.fileClickCb = cb; }
  onFileDoubleClick(cb: (path: string) => void): void { this.fileDoubleClickCb = cb; }
  /** Expand or collapse, mode, sort order or show-empty-folders changed. */
  onStateChange(cb: () => void): void { this.stateChangeCb = cb; }

  setBasePath(path: string): void { this.basePath = path; }
  getBasePath(): string { return this.basePath; }
  setTree(tree: FileEntry[]): void { this.tree = tree; this.render(); }
  reset(): void { this.tree = []; this.expanded.clear(); this.activeFile = null; this.render(); }
  setActiveFile(path: string | null): void {
    this.activeFile = path;
    for (const row of this.root.querySelectorAll<HTMLElement>(".tree-item[data-path]")) {
      row.classList.toggle("active", row.dataset.path === path);
    }
  }
  getExpandedDirs(): string[] { return [...this.expanded]; }
  setExpandedDirs(dirs: string[]): void { this.expanded = new Set(dirs); this.render(); }
  getMode(): SidebarMode { return this.mode; }
  setMode(mode: SidebarMode): void { if (mode !== this.mode) { this.mode = mode; this.render(); this.stateChangeCb?.(); } }
  getSortOrder(): FlatSortOrder { return this.sortOrder; }
  setSortOrder(order: FlatSortOrder): void { if (order !== this.sortOrder) { this.sortOrder = order; this.render(); this.stateChangeCb?.(); } }
  getShowEmptyFolders(): boolean { return this.showEmpty; }
  setShowEmptyFolders(show: boolean): void { this.showEmpty = show; this.render(); }
  setExcludePackageDirs(value: boolean): void { this.excludePackages = value; }
  getExcludePackageDirs(): boolean { return this.excludePackages; }

  private onClick(e: MouseEvent, dbl: boolean): void {
    const row = (e.target as Element | null)?.closest<HTMLElement>(".tree-item");
    if (!row || !this.root.contains(row)) return;
    const path = row.dataset.path ?? "";
    if (row.dataset.type === "directory") {
      if (dbl) return;
      if (this.expanded.has(path)) this.expanded.delete(path);
      else this.expanded.add(path);
      this.render();
      this.stateChangeCb?.();
      return;
    }
    if (dbl) this.fileDoubleClickCb?.(path);
    else this.fileClickCb?.(path);
  }

  private render(): void {
    this.root.replaceChildren();
    const add = (entries: FileEntry[], depth: number) => {
      for (const entry of entries) {
        const row = document.createElement("div");
        row.className = `tree-item ${entry.type === "directory" ? "tree-folder" : "tree-file"}`;
        row.dataset.path = entry.path;
        row.dataset.type = entry.type;
        row.setAttribute("role", "treeitem");
        row.style.paddingLeft = `${0.9 + depth * 0.9}rem`;
        row.textContent = entry.name;
        row.title = entry.path;
        if (entry.path === this.activeFile) row.classList.add("active");
        this.root.appendChild(row);
        if (entry.type === "directory" && this.expanded.has(entry.path)) add(entry.children ?? [], depth + 1);
      }
    };
    add(this.tree, 0);
  }
}

export class OutlinePanel {
  readonly root: HTMLElement;
  private readonly list: HTMLElement;
  private headingCb: Cb<[number]> = null;

  constructor(private readonly pane: HTMLElement) {
    this.root = document.createElement("div");
    this.root.className = "outline-panel";
    const header = document.createElement("div");
    header.className = "outline-header";
    header.textContent = "Outline";
    this.list = document.createElement("div");
    this.list.className = "outline-list";
    this.root.append(header, this.list);
    pane.appendChild(this.root);
    this.list.addEventListener("click", (e) => {
      const item = (e.target as Element | null)?.closest<HTMLElement>(".outline-item");
      if (item) this.headingCb?.(Number(item.dataset.line));
    });
  }

  onHeadingClick(cb: (line: number) => void): void { this.headingCb = cb; }
  isVisible(): boolean { return this.pane.classList.contains("outline-visible"); }
  toggle(): boolean {
    const visible = this.pane.classList.toggle("outline-visible");
    const handle = document.getElementById("outline-resize");
    if (handle) handle.style.display = visible ? "block" : "";
    return visible;
  }
  update(text: string): void {
    this.list.replaceChildren();
    for (const h of extractHeadings(text)) {
      const item = document.createElement("div");
      item.className = `outline-item outline-level-${h.level}`;
      item.dataset.line = String(h.line);
      item.textContent = h.text;
      this.list.appendChild(item);
    }
  }
}
