// The toolbar (shown in zen mode): Open Folder, New File, the view buttons and Settings.
import type { ViewMode } from "../shared/schemas";

function button(label: string, name: string, cls = "toolbar-btn"): HTMLButtonElement {
  const b = document.createElement("button");
  b.type = "button";
  b.className = cls;
  b.textContent = label;
  b.setAttribute("aria-label", name);
  return b;
}

export class Toolbar {
  readonly root: HTMLElement;
  readonly newFileBtn: HTMLButtonElement;
  readonly viewButtons = new Map<ViewMode, HTMLButtonElement>();
  private openFolderCb: (() => void) | null = null;
  private newFileCb: (() => void) | null = null;
  private viewModeCb: ((mode: ViewMode) => void) | null = null;
  private settingsCb: (() => void) | null = null;

  constructor(root: HTMLElement) {
    this.root = root;
    const left = document.createElement("div");
    left.className = "toolbar-left";
    const openBtn = button("Open Folder", "Open folder");
    openBtn.addEventListener("click", () => this.openFolderCb?.());
    this.newFileBtn = button("New File", "Create new file");
    this.newFileBtn.disabled = true;
    this.newFileBtn.addEventListener("click", () => this.newFileCb?.());
    const sep = document.createElement("div");
    sep.className = "toolbar-separator";
    const group = document.createElement("div");
    group.className = "toolbar-group toolbar-view-group";
    group.setAttribute("role", "group");
    group.setAttribute("aria-label", "View mode");
    for (const [mode, label, name] of [
      ["edit", "Edit", "Edit mode"],
      ["preview", "Preview", "Preview mode"],
      ["split", "Split", "Split mode"],
    ] as const) {
      const b = button(label, name, "toolbar-btn view-btn");
      b.dataset.mode = mode;
      if (mode === "edit") b.classList.add("active");
      b.addEventListener("click", () => this.viewModeCb?.(mode));
      this.viewButtons.set(mode, b);
      group.appendChild(b);
    }
    left.append(openBtn, this.newFileBtn, sep, group);
    const right = document.createElement("div");
    right.className = "toolbar-right";
    const settingsBtn = button("Settings", "Open settings");
    settingsBtn.addEventListener("click", () => this.settingsCb?.());
    right.appendChild(settingsBtn);
    root.append(left, right);
  }

  onOpenFolder(cb: () => void): void { this.openFolderCb = cb; }
  onNewFile(cb: () => void): void { this.newFileCb = cb; }
  onViewModeChange(cb: (mode: ViewMode) => void): void { this.viewModeCb = cb; }
  onSettingsClick(cb: () => void): void { this.settingsCb = cb; }

  setViewMode(mode: ViewMode): void {
    for (const [m, b] of this.viewButtons) b.classList.toggle("active", m === mode);
  }

  setFolderOpen(open: boolean): void {
    this.newFileBtn.disabled = !open;
  }
}
