// The gist side bar: the Local / Gists source tabs, the connection bar with its
// device-code box, and the gist list. Descriptions and file names come from
// GitHub and are only ever set as text.
import type { AuthStatus, DeviceCodePayload, GistListEntry, SidebarSource } from "../shared/schemas";
import { toGistPath } from "../shared/gist-paths";
import { DEVICE_VERIFICATION_ADDRESS, isConnected, sortGistsNewestFirst } from "../shared/gist-view";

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

export class GistTreeView {
  readonly el: HTMLElement;
  readonly listEl: HTMLElement;
  gists: GistListEntry[] = [];
  expandedGists = new Set<string>();
  activeGistFile: string | null = null;
  /** A list was received since the last reset: an empty one then reads "No gists found". */
  private listed = false;
  /** Counts renders: a long render that was overtaken stops. */
  private generation = 0;
  /** A long render is still building its rows. */
  private drawing = false;
  /** The list last passed to `update`, as JSON. */
  private drawnList = "";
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
    // A sync lists twice (its own call and the "gist:synced" event), mostly unchanged:
    // a list equal to the one drawn keeps its rows.
    const key = JSON.stringify(list);
    const same = this.listed && !this.drawing && key === this.drawnList;
    this.gists = list;
    this.listed = true;
    this.drawnList = key;
    if (!same) this.render();
  }

  setActiveGistFile(path: string | null): void {
    this.activeGistFile = path;
    for (const row of this.listEl.querySelectorAll<HTMLElement>(".gist-file")) {
      row.classList.toggle("active", path !== null && row.dataset.path === path);
    }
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
    this.expandedGists.clear();
    this.activeGistFile = null;
    this.listed = false;
    this.drawnList = "";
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
    const open = !this.expandedGists.has(id);
    if (open) this.expandedGists.add(id);
    else this.expandedGists.delete(id);
    if (this.drawing) this.render();
    else this.toggleRow(row, open);
    this.expandChangeCb?.();
  }

  /** Opens or closes one drawn gist row in place: its arrow and its file rows. */
  private toggleRow(row: HTMLElement, open: boolean): void {
    const gist = this.gists.find((g) => g.id === row.dataset.gistId);
    (row.firstElementChild as HTMLElement).textContent = open ? "\u25BE" : "\u25B8";
    if (open && gist) {
      row.after(...gist.files.map((f) => this.fileRow(gist.id, f.filename)));
      return;
    }
    while (row.nextElementSibling?.classList.contains("gist-file")) row.nextElementSibling.remove();
  }

  /**
   * Draws the list. A long list is built over several tasks (ROWS_PER_TASK rows
   * each) and shown in one step when complete; until then the old rows stay.
   */
  private render(): void {
    const generation = ++this.generation;
    this.drawing = false;
    if (!this.listed) {
      this.listEl.replaceChildren();
      return;
    }
    if (this.gists.length === 0) {
      this.listEl.replaceChildren(el("div", "gist-tree-empty", "No gists found"));
      return;
    }
    const gists = sortGistsNewestFirst(this.gists);
    const rows = document.createDocumentFragment();
    let next = 0;
    const build = () => {
      if (generation !== this.generation) return;
      for (let count = 0; next < gists.length && count < ROWS_PER_TASK; next += 1) {
        count += this.appendGist(rows, gists[next]!);
      }
      if (next < gists.length) {
        this.drawing = true;
        setTimeout(build, 0);
        return;
      }
      this.drawing = false;
      this.listEl.replaceChildren(rows);
      this.setActiveGistFile(this.activeGistFile);
    };
    build();
  }

  /** Appends a gist's row and, when it is open, its file rows; answers how many rows. */
  private appendGist(parent: Node, gist: GistListEntry): number {
    const open = this.expandedGists.has(gist.id);
    const row = gistRowTemplate().cloneNode(true) as HTMLElement;
    row.setAttribute("data-gist-id", gist.id);
    const [arrow, , name, visibility] = Array.from(row.children) as HTMLElement[];
    arrow!.textContent = open ? "\u25BE" : "\u25B8";
    name!.textContent = gist.description || "Untitled gist";
    name!.title = gist.description || gist.id;
    visibility!.textContent = gist.public ? "public" : "secret";
    parent.appendChild(row);
    if (!open) return 1;
    for (const file of gist.files) parent.appendChild(this.fileRow(gist.id, file.filename));
    return 1 + gist.files.length;
  }

  private fileRow(gistId: string, filename: string): HTMLElement {
    const path = toGistPath(gistId, filename);
    const row = el("div", "gist-item gist-file");
    row.setAttribute("data-path", path);
    row.setAttribute("data-gist-id", gistId);
    row.setAttribute("data-filename", filename);
    if (path === this.activeGistFile) row.classList.add("active");
    const name = el("span", "gist-name", filename);
    name.title = filename;
    row.appendChild(name);
    return row;
  }
}

/** Rows built per task while a long list is drawn. */
const ROWS_PER_TASK = 100;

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
