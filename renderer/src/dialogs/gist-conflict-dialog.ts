// Asks which version of a gist to keep after a synchronisation found it changed
// both locally and on GitHub: "local", "remote" or null (Cancel, Escape).
export type GistConflictAnswer = "local" | "remote" | null;

export class GistConflictDialog {
  readonly overlay: HTMLElement;
  private readonly dialog: HTMLElement;
  private resolve: ((a: GistConflictAnswer) => void) | null = null;

  constructor() {
    this.overlay = document.createElement("div");
    this.overlay.className = "dialog-overlay hidden";
    this.dialog = document.createElement("div");
    this.dialog.className = "dialog dialog-sm file-changed-dialog gist-conflict-dialog";
    this.dialog.setAttribute("role", "dialog");
    this.dialog.setAttribute("aria-label", "Resolve gist conflict");
    this.overlay.appendChild(this.dialog);
    document.body.appendChild(this.overlay);
    document.addEventListener("keydown", (e) => {
      if (e.key === "Escape" && this.resolve) this.finish(null);
    });
  }

  private finish(answer: GistConflictAnswer): void {
    this.overlay.classList.add("hidden");
    const resolve = this.resolve;
    this.resolve = null;
    resolve?.(answer);
  }

  /** `name` is shown in double quotes: the file name (or names) in conflict. */
  open(name: string): Promise<GistConflictAnswer> {
    // A question still open is answered "nothing" before the next one.
    this.finish(null);
    const title = document.createElement("h3");
    title.className = "dialog-title";
    title.textContent = "Sync Conflict";
    const message = document.createElement("p");
    message.className = "file-changed-message";
    message.textContent = `"${name}" has been modified both locally and on GitHub. Which version do you want to keep?`;
    const actions = document.createElement("div");
    actions.className = "file-changed-actions";
    let primary: HTMLButtonElement | null = null;
    for (const [label, answer, isPrimary] of [
      ["Cancel", null, false],
      ["Use Remote", "remote", false],
      ["Keep Local", "local", true],
    ] as const) {
      const b = document.createElement("button");
      b.type = "button";
      b.className = `dialog-btn btn ${isPrimary ? "btn-primary" : "btn-secondary"}`;
      b.textContent = label;
      b.addEventListener("click", () => this.finish(answer));
      actions.appendChild(b);
      if (isPrimary) primary = b;
    }
    this.dialog.replaceChildren(title, message, actions);
    this.overlay.classList.remove("hidden");
    primary?.focus();
    return new Promise((resolve) => (this.resolve = resolve));
  }
}
