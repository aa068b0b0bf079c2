// Asks what to do with an open document that changed on disk while it had
// unsaved edits: "reload", "keep" or null (Cancel, Escape).
export type FileChangedAnswer = "reload" | "keep" | null;

export class FileChangedDialog {
  readonly overlay: HTMLElement;
  private readonly dialog: HTMLElement;
  private resolve: ((a: FileChangedAnswer) => void) | null = null;
  private returnFocus: HTMLElement | null = null;

  constructor() {
    this.overlay = document.createElement("div");
    this.overlay.className = "dialog-overlay hidden";
    this.dialog = document.createElement("div");
    this.dialog.className = "dialog dialog-sm file-changed-dialog";
    this.dialog.setAttribute("role", "dialog");
    this.dialog.setAttribute("aria-label", "File changed externally");
    this.dialog.tabIndex = -1;
    this.overlay.appendChild(this.dialog);
    document.body.appendChild(this.overlay);
    this.dialog.addEventListener("keydown", (e) => {
      if (e.key === "Escape") this.finish(null);
    });
  }

  private finish(answer: FileChangedAnswer): void {
    this.overlay.classList.add("hidden");
    this.returnFocus?.focus();
    this.returnFocus = null;
    const resolve = this.resolve;
    this.resolve = null;
    resolve?.(answer);
  }

  open(fileName: string): Promise<FileChangedAnswer> {
    const title = document.createElement("h3");
    title.className = "dialog-title";
    title.textContent = "File Changed";
    const message = document.createElement("p");
    message.className = "file-changed-message";
    message.textContent = `"${fileName}" has been modified outside the editor. You have unsaved changes. What would you like to do?`;
    const actions = document.createElement("div");
    actions.className = "file-changed-actions";
    for (const [label, answer, primary] of [
      ["Cancel", null, false],
      ["Keep Mine", "keep", false],
      ["Reload", "reload", true],
    ] as const) {
      const b = document.createElement("button");
      b.type = "button";
      b.className = `dialog-btn btn ${primary ? "btn-primary" : "btn-secondary"}`;
      b.textContent = label;
      b.addEventListener("click", () => this.finish(answer));
      actions.appendChild(b);
    }
    this.dialog.replaceChildren(title, message, actions);
    this.overlay.classList.remove("hidden");
    this.returnFocus = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    this.dialog.focus();
    return new Promise((resolve) => (this.resolve = resolve));
  }
}
