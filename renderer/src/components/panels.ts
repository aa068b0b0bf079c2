// The gist connection bar and the gist list in their basic form. The folder
// tree is tree-view.ts; the outline is find/outline-panel.ts.
import type { AuthStatus, GistListEntry } from "../shared/schemas";

type Cb<T extends unknown[] = []> = ((...args: T) => void) | null;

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
