// The gist side bar: the Local / Gists source tabs, the connection bar with its
// device-code box, and the gist list. Descriptions and file names come from
// GitHub and are only ever set as text.
import type { AuthStatus, DeviceCodePayload, GistListEntry, SidebarSource } from "../shared/schemas";
import { toGistPath } from "../shared/gist-paths";
import { DEVICE_VERIFICATION_ADDRESS, isConnected, sortGistsNewestFirst } from "../shared/gist-view";
import { VirtualList } from "./virtual-list";

type Cb<T extends unknown[] = []> = ((...args: T) => void) | null;

function el<K extends keyof HTMLElementTagNameMap>(tag: K, className: string, text?: string): HTMLElementTagNameMap[K] {
  const node = document.createElement(tag);
  node.className = className;
  if (text !== undefined) node.textContent = text;
  return node;
}

export interface SidebarPanels {
  localPanel: HTMLElement;
  gistPanel: HTMLElement;
}

/**
 * Builds the source tabs and the two panels in the side bar; whatever the side
 * bar held before moves into the local panel. `onSelect` runs after a tab click.
 */
export function setupSidebarSourceTabs(onSelect: (source: SidebarSource) => void): SidebarPanels {
  const sidebar = document.getElementById("sidebar");
  if (!sidebar) throw new Error("#sidebar is missing");
  const tabs = el("div", "sidebar-source-tabs");
  for (const [label, source] of [
    ["Local", "local"],
    ["Gists", "gists"],
  ] as const) {
    const b = el("button", "sidebar-source-tab", label);
    b.type = "button";
    b.dataset.source = source;
    b.addEventListener("click", () => onSelect(source));
    tabs.appendChild(b);
  }
  const localPanel = el("div", "sidebar-local-panel");
  localPanel.append(...sidebar.childNodes);
  const gistPanel = el("div", "sidebar-gist-panel");
  sidebar.replaceChildren(tabs, localPanel, gistPanel);
  applySidebarSource("local");
  return { localPanel, gistPanel };
}

/** Shows a source: the side bar's attribute and the highlighted tab. */
export function applySidebarSource(source: SidebarSource): void {
  const sidebar = document.getElementById("sidebar");
  if (!sidebar) return;
  sidebar.dataset.source = source;
  for (const tab of sidebar.querySelectorAll<HTMLElement>(".sidebar-source-tab")) {
    tab.classList.toggle("active", tab.dataset.source === source);
  }
}

export class GistAuthBar {
  readonly el: HTMLElement;
  readonly statusEl: HTMLElement;
  readonly dotEl: HTMLElement;
  readonly usernameEl: HTMLElement;
  readonly btnEl: HTMLButtonElement;
  deviceEl: HTMLElement | null = null;
  private connectCb: Cb = null;
  private disconnectCb: Cb = null;
  signedIn = false;
  /** Shown as connected: signed in with a known user name. */
  private connected = false;

  constructor(panel: HTMLElement) {
    this.el = el("div", "gist-auth-bar");
    this.statusEl = el("div", "gist-auth-status");
    this.dotEl = el("span", "gist-auth-dot");
    this.usernameEl = el("span", "gist-auth-username", "Not connected");
    this.statusEl.append(this.dotEl, this.usernameEl);
    this.btnEl = el("button", "gist-auth-btn", "Connect");
    this.btnEl.type = "button";
    this.el.append(this.statusEl, this.btnEl);
    panel.appendChild(this.el);
    // Signed in without a user name (a token kept from an earlier run) reads
    // "Connect", and the button then signs in.
    this.btnEl.addEventListener("click", () => (this.connected ? this.disconnectCb : this.connectCb)?.());
  }

  onConnect(cb: () => void): void {
    this.connectCb = cb;
  }
  onDisconnect(cb: () => void): void {
    this.disconnectCb = cb;
  }

  updateState(status: AuthStatus): void {
    this.signedIn = status.signedIn;
    this.clearDeviceCode();
    this.connected = isConnected(status);
    this.dotEl.classList.toggle("connected", this.connected);
    this.usernameEl.textContent = this.connected ? status.username : "Not connected";
    this.btnEl.textContent = this.connected ? "Disconnect" : "Connect";
  }

  showDeviceCode(payload: DeviceCodePayload): void {
    this.clearDeviceCode();
    const box = el("div", "gist-auth-device");
    const p = document.createElement("p");
    p.textContent = `Enter this code at ${DEVICE_VERIFICATION_ADDRESS}:`;
    box.append(p, el("code", "gist-device-code", payload.userCode));
    this.el.after(box);
    this.deviceEl = box;
  }

  clearDeviceCode(): void {
    this.deviceEl?.remove();
    this.deviceEl = null;
  }
}

/** One drawn line of the gist list: a gist, or a file of an open gist. */
type GistRow =
  | { kind: "gist"; gist: GistListEntry; open: boolean }
  | { kind: "file"; gistId: string; filename: string; path: string };

export class GistTreeView {
  readonly el: HTMLElement;
  readonly listEl: HTMLElement;
  gists: GistListEntry[] = [];
  expandedGists = new Set<string>();
  activeGistFile: string | null = null;
  /** A list was received since the last reset: an empty one then reads "No gists found". */
  private listed = false;
  /** `gists` newest first, sorted once per list. */
  private sorted: GistListEntry[] = [];
  /** Only the rows in view are in the DOM. */
  private readonly rows: VirtualList<GistRow>;
  private fileSelectCb: Cb<[string, string]> = null;
  private expandChangeCb: Cb = null;
  private createGistCb: Cb = null;
  private refreshCb: Cb = null;

  constructor(panel: HTMLElement) {
    this.el = el("div", "gist-tree-view");
    const header = el("div", "gist-tree-header");
    const actions = el("div", "gist-tree-actions");
    const action = (label: string, title: string, run: () => void) => {
      const b = el("button", "gist-tree-action-btn", label);
      b.type = "button";
      b.title = title;
      b.setAttribute("aria-label", title);
      b.addEventListener("click", run);
      actions.appendChild(b);
    };
    action("\u21BB", "Sync gists", () => this.refreshCb?.());
    action("+", "New gist", () => this.createGistCb?.());
    header.append(el("span", "gist-tree-header-title", "Gists"), actions);
    this.listEl = el("div", "gist-tree-list");
    this.el.append(header, this.listEl);
    panel.appendChild(this.el);
    this.listEl.addEventListener("click", (e) => this.onClick(e));
    this.rows = new VirtualList<GistRow>(this.listEl, "gist-tree-rows", {
      key: rowKey,
      draw: (row) => this.drawRow(row),
    });
  }

  onFileSelect(cb: (gistId: string, filename: string) => void): void {
    this.fileSelectCb = cb;
  }
  onExpandChange(cb: () => void): void {
    this.expandChangeCb = cb;
  }
  onCreateGist(cb: () => void): void {
    this.createGistCb = cb;
  }
  onRefresh(cb: () => void): void {
    this.refreshCb = cb;
  }

  update(list: GistListEntry[]): void {
    this.gists = list;
    this.sorted = sortGistsNewestFirst(list);
    this.listed = true;
    this.render();
  }

  setActiveGistFile(path: string | null): void {
    this.activeGistFile = path;
    for (const row of this.rows.drawnElements()) {
      if (row.classList.contains("gist-file")) row.classList.toggle("active", path !== null && row.dataset.path === path);
    }
  }

  /** Measures the rows again: their height follows the interface's font size. */
  remeasure(): void {
    this.rows.remeasure();
  }

  getExpandedGists(): string[] {
    return [...this.expandedGists];
  }

  setExpandedGists(ids: string[]): void {
    this.expandedGists = new Set(ids);
    this.render();
  }

  reset(): void {
    this.gists = [];
    this.sorted = [];
    this.expandedGists.clear();
    this.activeGistFile = null;
    this.listed = false;
    this.render();
  }

  private onClick(e: MouseEvent): void {
    // Only the main button opens or chooses; a right-click is for the menu.
    if (e.button !== 0) return;
    const row = (e.target as Element | null)?.closest<HTMLElement>(".gist-item");
    if (!row || !this.listEl.contains(row)) return;
    const id = row.dataset.gistId ?? "";
    if (row.classList.contains("gist-file")) {
      this.fileSelectCb?.(id, row.dataset.filename ?? "");
      return;
    }
    if (!this.expandedGists.delete(id)) this.expandedGists.add(id);
    this.render();
    this.expandChangeCb?.();
  }

  /** Shows the list's rows, or the empty text; the scroll position stays. */
  private render(): void {
    if (!this.listed || this.sorted.length === 0) {
      this.rows.setRows([]);
      this.listEl.replaceChildren(...(this.listed ? [el("div", "gist-tree-empty", "No gists found")] : []));
      return;
    }
    const rows: GistRow[] = [];
    for (const gist of this.sorted) {
      const open = this.expandedGists.has(gist.id);
      rows.push({ kind: "gist", gist, open });
      if (!open) continue;
      for (const file of gist.files) {
        rows.push({ kind: "file", gistId: gist.id, filename: file.filename, path: toGistPath(gist.id, file.filename) });
      }
    }
    if (this.rows.rowsEl.parentElement !== this.listEl) this.listEl.replaceChildren(this.rows.rowsEl);
    this.rows.setRows(rows);
  }

  private drawRow(r: GistRow): HTMLElement {
    if (r.kind === "file") {
      const row = el("div", "gist-item gist-file");
      row.setAttribute("data-path", r.path);
      row.setAttribute("data-gist-id", r.gistId);
      row.setAttribute("data-filename", r.filename);
      if (r.path === this.activeGistFile) row.classList.add("active");
      const name = el("span", "gist-name", r.filename);
      name.title = r.filename;
      row.appendChild(name);
      return row;
    }
    const { gist } = r;
    const row = gistRowTemplate().cloneNode(true) as HTMLElement;
    row.setAttribute("data-gist-id", gist.id);
    const [arrow, , name, visibility] = Array.from(row.children) as HTMLElement[];
    arrow!.textContent = r.open ? "\u25BE" : "\u25B8";
    name!.textContent = gist.description || "Untitled gist";
    name!.title = gist.description || gist.id;
    visibility!.textContent = gist.public ? "public" : "secret";
    return row;
  }
}

/** A row's identity with everything it shows (the active mark is set apart). */
function rowKey(r: GistRow): string {
  if (r.kind === "file") return `f\u0000${r.path}`;
  const g = r.gist;
  return `g\u0000${g.id}\u0000${r.open ? 1 : 0}${g.public ? 1 : 0}\u0000${g.description}`;
}

let rowTemplate: HTMLElement | null = null;

/** An empty gist row; cloning it is cheaper than building each row anew. */
function gistRowTemplate(): HTMLElement {
  if (!rowTemplate) {
    rowTemplate = el("div", "gist-item gist-directory");
    rowTemplate.append(
      el("span", "gist-arrow"),
      el("span", "gist-sync-icon synced", "\u2713"),
      el("span", "gist-name"),
      el("span", "gist-visibility"),
    );
  }
  return rowTemplate;
}
