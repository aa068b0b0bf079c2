// The keyboard shortcuts dialog.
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

  constructor() {
    this.overlay = document.createElement("div");
    this.overlay.className = "dialog-overlay shortcuts-overlay hidden";
    const dialog = document.createElement("div");
    dialog.className = "dialog dialog-wide";
    dialog.setAttribute("role", "dialog");
    const header = document.createElement("div");
    header.className = "dialog-header";
    const title = document.createElement("h3");
    title.className = "dialog-title";
    title.textContent = "Keyboard Shortcuts";
    const close = document.createElement("button");
    close.type = "button";
    close.className = "dialog-close";
    close.textContent = "\u00D7";
    close.setAttribute("aria-label", "Close");
    close.addEventListener("click", () => this.close());
    header.append(title, close);
    const body = document.createElement("div");
    body.className = "dialog-body shortcuts-grid";
    for (const group of SHORTCUT_GROUPS) {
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
      body.appendChild(g);
    }
    dialog.append(header, body);
    this.overlay.appendChild(dialog);
    document.body.appendChild(this.overlay);
    this.overlay.addEventListener("mousedown", (e) => {
      if (e.target === this.overlay) this.close();
    });
    document.addEventListener("keydown", (e) => {
      if (e.key === "Escape" && !this.overlay.classList.contains("hidden")) this.close();
    });
  }

  open(): void { this.overlay.classList.remove("hidden"); }
  close(): void { this.overlay.classList.add("hidden"); }
}
