// The side bar's folder tree: a tree of folders (compact chains, expansion,
// empty-folder filter) or a flat list of all files (by name or date), with a
// multi-selection, the active file, drags onto folders and the view options
// menu. It raises callbacks and never calls a command.
//
// Rows are computed as data (shared/file-tree) and only the rows inside the
// scrolled window are in the DOM, so a folder of thousands of notes draws as
// fast as a small one. Names are always set as text.
import type { FileEntry, FlatSortOrder, SidebarMode } from "../shared/schemas";
import { allFolderPaths, flatRows, formatShortDate, hasFilesCache, treeRows, type TreeRow } from "../shared/file-tree";

export const DRAG_TYPE = "text/x-quillet-paths";

type Cb<T extends unknown[] = []> = ((...args: T) => void) | null;

/** Rows drawn beyond each edge of the visible window. */
const OVERSCAN = 20;
/** Heights used until a drawn row can be measured. */
const FALLBACK_ROW_HEIGHT = { tree: 30, flat: 50 } as const;

function button(cls: string, text: string): HTMLButtonElement {
  const b = document.createElement("button");
  b.type = "button";
  b.className = cls;
  b.textContent = text;
  return b;
}

export class TreeView {
  readonly header: HTMLElement;
  readonly listRoot: HTMLElement;
  private readonly rowsEl: HTMLElement;
  private entries: FileEntry[] = [];
  private expanded = new Set<string>();
  private activeFile: string | null = null;
  private basePath = "";
  private mode: SidebarMode = "tree";
  private sortOrder: FlatSortOrder = "name";
  private hasRestoredExpanded = false;
  private showEmptyFolders = true;
  private pinnedFolders = new Set<string>();
  private selectedFiles = new Set<string>();
  private lastClickedPath: string | null = null;
  private excludePackageDirs = true;
  private readonly modeBtns = new Map<SidebarMode, HTMLButtonElement>();
  private readonly sortBtns = new Map<FlatSortOrder, HTMLButtonElement>();
  private readonly sortGroup: HTMLElement;
  private readonly optionsBtn: HTMLButtonElement;
  readonly optionsMenu: HTMLElement;

  private rows: TreeRow[] = [];
  /** Updates share unchanged folder objects, so the answers stay valid across them. */
  private readonly hasFiles = hasFilesCache();
  /** Rows below open folders; valid while expansion, pins and the empty-folder filter stay. */
  private rowCache = new WeakMap<FileEntry, TreeRow[]>();
  private rowHeight: Record<SidebarMode, number> = { ...FALLBACK_ROW_HEIGHT };
  private drawnFrom = 0;
  private drawnTo = 0;
  private frameRequested = false;

  private selectCb: Cb<[string]> = null;
  private dblClickCb: Cb<[string]> = null;
  private expandChangeCb: Cb = null;
  private modeChangeCb: Cb<[SidebarMode]> = null;
  private sortChangeCb: Cb<[FlatSortOrder]> = null;
  private fileMoveRequestCb: Cb<[string[], string]> = null;
  private showEmptyFoldersCb: Cb<[boolean]> = null;
  private excludePackageDirsCb: Cb<[boolean]> = null;

  constructor(parent: HTMLElement) {
    this.header = document.createElement("div");
    this.header.className = "sidebar-header";
    const toggle = document.createElement("div");
    toggle.className = "sidebar-toggle-group";
    for (const [mode, label] of [["tree", "Tree"], ["flat", "List"]] as const) {
      const b = button("sidebar-btn", label);
      b.dataset.mode = mode;
      if (mode === "tree") b.classList.add("active");
      b.addEventListener("click", () => this.setSidebarMode(mode));
      this.modeBtns.set(mode, b);
      toggle.appendChild(b);
    }
    const right = document.createElement("div");
    right.className = "sidebar-header-right";
    this.sortGroup = document.createElement("div");
    this.sortGroup.className = "sidebar-sort-group hidden";
    for (const [order, label] of [["name", "A-Z"], ["date", "Date"]] as const) {
      const b = button("sidebar-btn", label);
      b.dataset.sort = order;
      if (order === "name") b.classList.add("active");
      b.addEventListener("click", () => this.setFlatSortOrder(order));
      this.sortBtns.set(order, b);
      this.sortGroup.appendChild(b);
    }
    this.optionsBtn = button("tree-options-btn", "\u22EE");
    this.optionsBtn.title = "View options";
    right.append(this.sortGroup, this.optionsBtn);
    this.header.append(toggle, right);

    this.listRoot = document.createElement("div");
    this.listRoot.className = "tree-view";
    this.listRoot.setAttribute("role", "tree");
    this.rowsEl = document.createElement("div");
    this.rowsEl.className = "tree-rows";
    this.listRoot.appendChild(this.rowsEl);
    parent.append(this.header, this.listRoot);

    this.optionsMenu = document.createElement("div");
    this.optionsMenu.className = "tree-options-menu hidden";
    document.body.appendChild(this.optionsMenu);
    this.optionsBtn.addEventListener("click", (e) => {
      e.stopPropagation();
      if (this.optionsMenu.classList.contains("hidden")) this.openOptionsMenu();
      else this.optionsMenu.classList.add("hidden");
    });
    this.optionsMenu.addEventListener("click", (e) => e.stopPropagation());
    document.addEventListener("click", () => this.optionsMenu.classList.add("hidden"));

    this.listRoot.addEventListener("click", (e) => this.onClick(e));
    this.listRoot.addEventListener("dblclick", (e) => {
      const row = this.rowOf(e.target);
      if (row && row.dataset.kind !== "dir") this.dblClickCb?.(row.dataset.path!);
    });
    this.listRoot.addEventListener("scroll", () => this.requestFrame(), { passive: true });
    if (typeof ResizeObserver === "function") new ResizeObserver(() => this.requestFrame()).observe(this.listRoot);
    this.installDrag();
  }

  // ---- callbacks ----
  onFileSelect(cb: (path: string) => void): void { this.selectCb = cb; }
  onFileDblClick(cb: (path: string) => void): void { this.dblClickCb = cb; }
  onExpandChange(cb: () => void): void { this.expandChangeCb = cb; }
  onModeChange(cb: (mode: SidebarMode) => void): void { this.modeChangeCb = cb; }
  onSortChange(cb: (order: FlatSortOrder) => void): void { this.sortChangeCb = cb; }
  onFileMoveRequest(cb: (paths: string[], destination: string) => void): void { this.fileMoveRequestCb = cb; }
  onShowEmptyFoldersChange(cb: (value: boolean) => void): void { this.showEmptyFoldersCb = cb; }
  onExcludePackageDirsChange(cb: (value: boolean) => void): void { this.excludePackageDirsCb = cb; }

  // ---- operations ----
  update(entries: FileEntry[]): void {
    const expandedAll = this.entries.length === 0 && entries.length > 0 && !this.hasRestoredExpanded;
    if (expandedAll) this.expanded = new Set(allFolderPaths(entries));
    this.entries = entries;
    if (this.selectedFiles.size > 0) {
      const present = new Set<string>();
      const walk = (level: readonly FileEntry[]) => {
        for (const e of level) {
          if (e.type === "file") present.add(e.path);
          if (e.children) walk(e.children);
        }
      };
      walk(entries);
      for (const p of [...this.selectedFiles]) if (!present.has(p)) this.selectedFiles.delete(p);
    }
    this.render(!expandedAll);
  }

  reset(): void {
    this.entries = [];
    this.expanded.clear();
    this.pinnedFolders.clear();
    this.selectedFiles.clear();
    this.lastClickedPath = null;
    this.activeFile = null;
    this.hasRestoredExpanded = false;
    this.render();
  }

  setBasePath(folder: string): void { this.basePath = folder; }
  getBasePath(): string { return this.basePath; }

  setActiveFile(path: string | null): void {
    this.activeFile = path;
    this.clearSelection();
    for (const row of this.drawnRows()) row.classList.toggle("active", row.dataset.path === path);
  }

  getSelectedFiles(): string[] { return [...this.selectedFiles]; }

  clearSelection(): void {
    this.selectedFiles.clear();
    this.lastClickedPath = null;
    for (const row of this.drawnRows()) row.classList.remove("selected");
  }

  setSidebarMode(mode: SidebarMode): void {
    this.mode = mode;
    this.clearSelection();
    for (const [m, b] of this.modeBtns) b.classList.toggle("active", m === mode);
    this.sortGroup.classList.toggle("hidden", mode === "tree");
    this.listRoot.scrollTop = 0;
    this.render(true);
    this.modeChangeCb?.(mode);
  }

  setFlatSortOrder(order: FlatSortOrder): void {
    this.sortOrder = order;
    for (const [o, b] of this.sortBtns) b.classList.toggle("active", o === order);
    this.render(true);
    this.sortChangeCb?.(order);
  }

  setExpandedDirs(paths: string[]): void {
    this.expanded = new Set(paths);
    this.hasRestoredExpanded = true;
    this.rowCache = new WeakMap();
    if (this.entries.length > 0) this.render();
  }

  setShowEmptyFolders(value: boolean): void {
    this.showEmptyFolders = value;
    this.rowCache = new WeakMap();
    if (this.entries.length > 0) this.render();
  }

  pinFolder(path: string): void {
    this.pinnedFolders.add(path);
    this.rowCache = new WeakMap();
  }
  setExcludePackageDirs(value: boolean): void { this.excludePackageDirs = value; }

  getExpandedDirs(): string[] { return [...this.expanded]; }
  getSidebarMode(): SidebarMode { return this.mode; }
  getFlatSortOrder(): FlatSortOrder { return this.sortOrder; }
  getShowEmptyFolders(): boolean { return this.showEmptyFolders; }

  /** The file paths of the rows in display order (tree: inside open folders only). */
  visibleFilePaths(): string[] {
    return this.rows.filter((r) => r.kind !== "dir").map((r) => r.path);
  }

  // ---- drawing ----
  /** The flat list of the held tree, kept until the tree, the order or the base changes. */
  private flatCache: { entries: FileEntry[]; order: FlatSortOrder; base: string; rows: TreeRow[] } | null = null;

  private flatList(): TreeRow[] {
    const c = this.flatCache;
    if (c && c.entries === this.entries && c.order === this.sortOrder && c.base === this.basePath) return c.rows;
    const rows = flatRows(this.entries, this.sortOrder, this.basePath);
    this.flatCache = { entries: this.entries, order: this.sortOrder, base: this.basePath, rows };
    return rows;
  }

  /** Draws anew; `sameOptions` keeps the cached rows (only the tree or the mode changed). */
  private render(sameOptions = false): void {
    if (!sameOptions) this.rowCache = new WeakMap();
    this.rows =
      this.mode === "tree"
        ? treeRows(this.entries, {
            expanded: this.expanded,
            showEmptyFolders: this.showEmptyFolders,
            pinnedFolders: this.pinnedFolders,
            hasFiles: this.hasFiles,
            rowCache: this.rowCache,
          })
        : this.flatList();
    this.listRoot.classList.toggle("flat", this.mode === "flat");
    this.drawnFrom = 0;
    this.drawnTo = 0;
    this.rowsEl.replaceChildren();
    this.drawWindow();
  }

  /** Measures the rows again in the next frame: their height follows the interface's font size. */
  remeasure(): void {
    this.drawnFrom = this.drawnTo = -1;
    this.requestFrame();
  }

  private requestFrame(): void {
    if (this.frameRequested) return;
    this.frameRequested = true;
    requestAnimationFrame(() => {
      this.frameRequested = false;
      this.drawWindow();
    });
  }

  /** Draws the rows that the scrolled window shows, and a margin around them. */
  private drawWindow(): void {
    const n = this.rows.length;
    let h = this.rowHeight[this.mode];
    const viewport = this.listRoot.clientHeight || 800;
    const from = Math.max(0, Math.floor(this.listRoot.scrollTop / h) - OVERSCAN);
    const to = Math.min(n, Math.ceil((this.listRoot.scrollTop + viewport) / h) + OVERSCAN);
    if (from === this.drawnFrom && to === this.drawnTo && this.rowsEl.childElementCount === to - from) {
      this.rowsEl.style.height = `${n * h}px`;
      return;
    }
    const fragment = document.createDocumentFragment();
    for (let i = from; i < to; i++) fragment.appendChild(this.drawRow(this.rows[i]!, i, h));
    this.rowsEl.replaceChildren(fragment);
    this.drawnFrom = from;
    this.drawnTo = to;
    const first = this.rowsEl.firstElementChild as HTMLElement | null;
    const measured = first?.offsetHeight ?? 0;
    if (measured > 0 && measured !== h) {
      this.rowHeight[this.mode] = measured;
      h = measured;
      for (const el of this.drawnRows()) el.style.top = `${Number(el.dataset.index) * h}px`;
      this.requestFrame();
    }
    this.rowsEl.style.height = `${n * h}px`;
  }

  private drawRow(row: TreeRow, index: number, h: number): HTMLElement {
    const el = document.createElement("div");
    el.dataset.path = row.path;
    el.dataset.kind = row.kind;
    el.dataset.index = String(index);
    el.style.top = `${index * h}px`;
    el.setAttribute("role", "treeitem");
    el.title = row.path;
    if (row.kind === "dir") {
      el.className = "tree-item tree-directory";
      el.dataset.root = row.rootPath;
      el.style.paddingLeft = `${row.depth * 16 + 8}px`;
      el.draggable = true;
      el.setAttribute("aria-expanded", String(row.open));
      const arrow = document.createElement("span");
      arrow.className = "tree-arrow";
      arrow.textContent = row.open ? "\u25BE" : "\u25B8";
      const label = document.createElement("span");
      label.textContent = row.label;
      el.append(arrow, label);
      return el;
    }
    if (row.kind === "file") {
      el.className = "tree-item tree-file";
      el.style.paddingLeft = `${row.depth * 16 + 8}px`;
      el.draggable = true;
      const icon = document.createElement("span");
      icon.className = "tree-icon";
      icon.textContent = "\u00B6";
      const label = document.createElement("span");
      label.textContent = row.label;
      el.append(icon, label);
    } else {
      el.className = "tree-item flat-item";
      const name = document.createElement("span");
      name.className = "flat-name";
      name.textContent = row.label;
      el.appendChild(name);
      if (row.dir !== "") {
        const dir = document.createElement("span");
        dir.className = "flat-dir";
        dir.textContent = row.dir;
        el.appendChild(dir);
      }
      if (this.sortOrder === "date" && row.modifiedAt !== undefined) {
        const date = document.createElement("span");
        date.className = "flat-date";
        date.textContent = formatShortDate(row.modifiedAt);
        el.appendChild(date);
      }
    }
    if (row.path === this.activeFile) el.classList.add("active");
    if (this.selectedFiles.has(row.path)) el.classList.add("selected");
    return el;
  }

  private drawnRows(): HTMLElement[] {
    return [...this.rowsEl.children] as HTMLElement[];
  }

  private rowOf(target: EventTarget | null): HTMLElement | null {
    const row = (target as Element | null)?.closest?.<HTMLElement>(".tree-item[data-path]") ?? null;
    return row && this.listRoot.contains(row) ? row : null;
  }

  private updateHighlights(): void {
    for (const row of this.drawnRows()) row.classList.toggle("selected", this.selectedFiles.has(row.dataset.path!));
  }

  // ---- input ----
  private onClick(e: MouseEvent): void {
    const row = this.rowOf(e.target);
    if (!row) return;
    const path = row.dataset.path!;
    if (row.dataset.kind === "dir") {
      const index = Number(row.dataset.index);
      const data = this.rows[index];
      if (data?.kind !== "dir") return;
      if (this.expanded.has(data.path)) for (const p of data.chain) this.expanded.delete(p);
      else for (const p of data.chain) this.expanded.add(p);
      this.render();
      this.expandChangeCb?.();
      return;
    }
    this.handleFileClick(path, e);
  }

  handleFileClick(path: string, event: { ctrlKey: boolean; metaKey: boolean; shiftKey: boolean }): void {
    if (event.ctrlKey || event.metaKey) {
      if (this.selectedFiles.has(path)) this.selectedFiles.delete(path);
      else this.selectedFiles.add(path);
      this.lastClickedPath = path;
      this.updateHighlights();
      return;
    }
    if (event.shiftKey && this.lastClickedPath !== null) {
      const visible = this.visibleFilePaths();
      const a = visible.indexOf(this.lastClickedPath);
      const b = visible.indexOf(path);
      if (a < 0 || b < 0) return;
      for (let i = Math.min(a, b); i <= Math.max(a, b); i++) this.selectedFiles.add(visible[i]!);
      this.updateHighlights();
      return;
    }
    this.selectedFiles.clear();
    this.lastClickedPath = path;
    this.updateHighlights();
    this.selectCb?.(path);
  }

  private installDrag(): void {
    let dragged: HTMLElement | null = null;
    this.listRoot.addEventListener("dragstart", (e) => {
      const row = this.rowOf(e.target);
      if (!row || !e.dataTransfer || this.mode !== "tree") return;
      let paths: string[];
      if (row.dataset.kind === "dir") paths = [row.dataset.root!];
      else if (row.dataset.kind === "file") {
        const path = row.dataset.path!;
        paths = this.selectedFiles.has(path) ? [...this.selectedFiles] : [path];
      } else return;
      row.classList.add("dragging");
      dragged = row;
      e.dataTransfer.setData(DRAG_TYPE, JSON.stringify(paths));
      e.dataTransfer.effectAllowed = "move";
    });
    this.listRoot.addEventListener("dragend", () => {
      dragged?.classList.remove("dragging");
      dragged = null;
    });
    const folderRow = (e: DragEvent) => {
      const row = this.rowOf(e.target);
      return row?.dataset.kind === "dir" ? row : null;
    };
    this.listRoot.addEventListener("dragover", (e) => {
      const row = folderRow(e);
      if (!row) return;
      e.preventDefault();
      row.classList.add("drop-target");
    });
    this.listRoot.addEventListener("dragleave", (e) => {
      const row = folderRow(e);
      if (row && !row.contains(e.relatedTarget as Node | null)) row.classList.remove("drop-target");
    });
    this.listRoot.addEventListener("drop", (e) => {
      const row = folderRow(e);
      if (!row) return;
      e.preventDefault();
      row.classList.remove("drop-target");
      const raw = e.dataTransfer?.getData(DRAG_TYPE);
      if (!raw) return;
      let paths: unknown;
      try {
        paths = JSON.parse(raw);
      } catch {
        return;
      }
      if (!Array.isArray(paths) || !paths.every((p) => typeof p === "string")) return;
      this.fileMoveRequestCb?.(paths as string[], row.dataset.path!);
    });
  }

  // ---- options menu ----
  private openOptionsMenu(): void {
    this.buildOptionsMenu();
    const rect = this.optionsBtn.getBoundingClientRect();
    const menu = this.optionsMenu;
    menu.style.top = `${rect.bottom + 4}px`;
    menu.style.right = `${window.innerWidth - rect.right}px`;
    menu.style.left = "";
    menu.classList.remove("hidden");
  }

  private buildOptionsMenu(): void {
    const item = (text: string, action: () => void) => {
      const b = button("tree-options-item", text);
      b.addEventListener("click", action);
      return b;
    };
    const mark = (on: boolean) => (on ? "\u2713 " : "\u2003 ");
    const separator = document.createElement("div");
    separator.className = "tree-options-separator";
    this.optionsMenu.replaceChildren(
      item("Expand All", () => {
        this.expanded = new Set(allFolderPaths(this.entries));
        this.render();
        this.expandChangeCb?.();
        this.optionsMenu.classList.add("hidden");
      }),
      item("Collapse All", () => {
        this.expanded.clear();
        this.render();
        this.expandChangeCb?.();
        this.optionsMenu.classList.add("hidden");
      }),
      separator,
      item(`${mark(this.showEmptyFolders)}Show Empty Folders`, () => {
        this.showEmptyFolders = !this.showEmptyFolders;
        this.render();
        this.showEmptyFoldersCb?.(this.showEmptyFolders);
        this.buildOptionsMenu();
      }),
      item(`${mark(!this.excludePackageDirs)}Show Package Folders`, () => {
        this.excludePackageDirs = !this.excludePackageDirs;
        this.excludePackageDirsCb?.(this.excludePackageDirs);
        this.buildOptionsMenu();
      }),
    );
  }
}
