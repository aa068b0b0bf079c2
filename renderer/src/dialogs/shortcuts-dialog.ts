// The keyboard shortcuts dialog.
import { createDialogShell, type DialogShell } from "./dialog-shell";

export const SHORTCUT_GROUPS: readonly { title: string; rows: readonly [string, string][] }[] = [
  { title: "File", rows: [["Ctrl+O", "Open folder"], ["Ctrl+N", "New file"], ["Ctrl+S", "Save"], ["Ctrl+W", "Close tab"], ["Ctrl+,", "Settings"]] },
  {
    title: "View",
    rows: [["Ctrl+1", "Edit mode"], ["Ctrl+2", "Preview mode"], ["Ctrl+3", "Split mode"], ["Ctrl+Shift+Enter", "Zen mode"], ["Escape", "Exit zen mode"]],
  },
  {
    title: "Navigation",
    rows: [["Ctrl+P", "Quick file picker"], ["Ctrl+Shift+O", "Outline picker"], ["Ctrl+Shift+F", "Search in files"], ["Alt+Left", "Navigate back"], ["Alt+Right", "Navigate forward"]],
  },
  {
    title: "Formatting",
    rows: [["Ctrl+B", "Bold"], ["Ctrl+I", "Italic"], ["Ctrl+`", "Inline code"], ["Ctrl+K", "Insert link"], ["/", "Slash commands"]],
  },
  { title: "Export", rows: [["Ctrl+Shift+E", "Export as HTML"], ["Ctrl+Shift+C", "Copy preview HTML"]] },
];

export class ShortcutsDialog {
  readonly overlay: HTMLElement;
  private readonly shell: DialogShell;

  constructor() {
    const groups = SHORTCUT_GROUPS.map((group) => {
      const g = document.createElement("div");
      g.className = "shortcuts-group";
      const t = document.createElement("div");
      t.className = "settings-group-title";
      t.textContent = group.title;
      g.appendChild(t);
      for (const [key, desc] of group.rows) {
        const row = document.createElement("div");
        row.className = "shortcut-row";
        const d = document.createElement("span");
        d.textContent = desc;
        const k = document.createElement("kbd");
        k.className = "shortcut-key";
        k.textContent = key;
        row.append(d, k);
        g.appendChild(row);
      }
      return g;
    });
    this.shell = createDialogShell({
      overlayClass: "shortcuts-overlay",
      boxClass: "dialog-wide",
      title: "Keyboard Shortcuts",
      body: groups,
      bodyClass: "shortcuts-grid",
    });
    this.overlay = this.shell.overlay;
  }

  open(): void { this.shell.show(); }
  close(): void { this.shell.hide(); }
}
