// The side-bar components in their basic form: the folder tree (a plain
// expandable list), the gist connection bar and the gist list. They carry the
// interface the controller and the session use; richer behaviour (flat list,
// context menus, moves, gist rows) builds on them.
import type { AuthStatus, FileEntry, FlatSortOrder, GistListEntry, SidebarMode } from "../shared/schemas";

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

export class GistAuthBar {
  readonly root: HTMLElement;
  private status: AuthStatus = { signedIn: false, username: null };
  private connectCb: Cb = null;
  private disconnectCb: Cb = null;

  constructor(parent: HTMLElement) {
    this.root = document.createElement("div");
    this.root.className = "gist-auth-bar";
    parent.appendChild(this.root);
    this.render();
  }
  onConnect(cb: () => void): void { this.connectCb = cb; }
  onDisconnect(cb: () => void): void { this.disconnectCb = cb; }
  setStatus(status: AuthStatus): void { this.status = status; this.render(); }
  showDeviceCode(code: string): void {
    let el = this.root.querySelector<HTMLElement>(".gist-device-code");
    if (!el) {
      el = document.createElement("div");
      el.className = "gist-device-code";
      this.root.appendChild(el);
    }
    el.textContent = code;
  }
  clearDeviceCode(): void { this.root.querySelector(".gist-device-code")?.remove(); }
  private render(): void {
    this.root.replaceChildren();
    const label = document.createElement("span");
    label.className = "gist-auth-user";
    label.textContent = this.status.signedIn ? this.status.username ?? "" : "Not connected";
    const btn = document.createElement("button");
    btn.type = "button";
    btn.className = "gist-auth-btn";
    btn.textContent = this.status.signedIn ? "Disconnect" : "Connect";
    btn.addEventListener("click", () => (this.status.signedIn ? this.disconnectCb : this.connectCb)?.());
    this.root.append(label, btn);
  }
}

export class GistTreeView {
  readonly root: HTMLElement;
  private gists: GistListEntry[] = [];
  private expanded = new Set<string>();
  private activeFile: string | null = null;
  private fileCb: Cb<[string, string]> = null;
  private stateChangeCb: Cb = null;

  constructor(parent: HTMLElement) {
    this.root = document.createElement("div");
    this.root.className = "gist-tree";
    parent.appendChild(this.root);
    this.root.addEventListener("click", (e) => {
      const row = (e.target as Element | null)?.closest<HTMLElement>("[data-gist-id]");
      if (!row) return;
      const id = row.dataset.gistId ?? "";
      if (row.dataset.filename !== undefined) this.fileCb?.(id, row.dataset.filename);
      else {
        if (this.expanded.has(id)) this.expanded.delete(id);
        else this.expanded.add(id);
        this.render();
        this.stateChangeCb?.();
      }
    });
  }
  onFileSelect(cb: (gistId: string, filename: string) => void): void { this.fileCb = cb; }
  onStateChange(cb: () => void): void { this.stateChangeCb = cb; }
  setGists(gists: GistListEntry[]): void { this.gists = gists; this.render(); }
  reset(): void { this.gists = []; this.render(); }
  getExpandedIds(): string[] { return [...this.expanded]; }
  setExpandedIds(ids: string[]): void { this.expanded = new Set(ids); this.render(); }
  setActiveFile(path: string | null): void { this.activeFile = path; this.render(); }
  private render(): void {
    this.root.replaceChildren();
    for (const g of this.gists) {
      const row = document.createElement("div");
      row.className = "gist-row";
      row.dataset.gistId = g.id;
      row.textContent = g.description || g.files[0]?.filename || g.id;
      this.root.appendChild(row);
      if (!this.expanded.has(g.id)) continue;
      for (const f of g.files) {
        const file = document.createElement("div");
        file.className = "gist-file-row";
        file.dataset.gistId = g.id;
        file.dataset.filename = f.filename;
        file.textContent = f.filename;
        if (this.activeFile === `gist://${g.id}/${f.filename}`) file.classList.add("active");
        this.root.appendChild(file);
      }
    }
  }
}
