// A small modal dialog: title, body, Cancel and a confirm button. Closed by the
// close button, Cancel, a click beside the box or Escape.
export interface DialogShell {
  overlay: HTMLElement;
  title: HTMLElement;
  body: HTMLElement;
  confirmBtn: HTMLButtonElement;
  dismiss: () => void;
  setDismiss: (fn: () => void) => void;
  onConfirm: (fn: () => void) => void;
}

export function createDialogShell(bodyMarkup: Node[], confirmLabel: string): DialogShell {
  const overlay = document.createElement("div");
  overlay.className = "dialog-overlay hidden";
  const dialog = document.createElement("div");
  dialog.className = "dialog dialog-sm";
  dialog.setAttribute("role", "dialog");
  const header = document.createElement("div");
  header.className = "dialog-header";
  const title = document.createElement("h3");
  title.className = "dialog-title";
  const close = document.createElement("button");
  close.type = "button";
  close.className = "dialog-close";
  close.textContent = "\u00D7";
  close.setAttribute("aria-label", "Close");
  header.append(title, close);
  const body = document.createElement("div");
  body.className = "dialog-body";
  body.append(...bodyMarkup);
  const footer = document.createElement("div");
  footer.className = "dialog-footer";
  const cancel = document.createElement("button");
  cancel.type = "button";
  cancel.className = "btn btn-secondary";
  cancel.dataset.action = "cancel";
  cancel.textContent = "Cancel";
  const confirmBtn = document.createElement("button");
  confirmBtn.type = "button";
  confirmBtn.className = "btn btn-primary";
  confirmBtn.dataset.action = "confirm";
  confirmBtn.textContent = confirmLabel;
  footer.append(cancel, confirmBtn);
  dialog.append(header, body, footer);
  overlay.appendChild(dialog);
  document.body.appendChild(overlay);

  let dismissFn = () => overlay.classList.add("hidden");
  let confirmFn = () => {};
  const shell: DialogShell = {
    overlay,
    title,
    body,
    confirmBtn,
    dismiss: () => dismissFn(),
    setDismiss: (fn) => (dismissFn = fn),
    onConfirm: (fn) => (confirmFn = fn),
  };
  close.addEventListener("click", () => shell.dismiss());
  cancel.addEventListener("click", () => shell.dismiss());
  overlay.addEventListener("mousedown", (e) => {
    if (e.target === overlay) shell.dismiss();
  });
  confirmBtn.addEventListener("click", () => confirmFn());
  document.addEventListener("keydown", (e) => {
    if (e.key === "Escape" && !overlay.classList.contains("hidden")) shell.dismiss();
  });
  return shell;
}

function paragraph(cls: string): HTMLParagraphElement {
  const p = document.createElement("p");
  p.className = cls;
  return p;
}

export class PromptDialog {
  private readonly shell: DialogShell;
  private readonly message = paragraph("dialog-message");
  private readonly input = document.createElement("input");
  private resolve: ((value: string | null) => void) | null = null;

  constructor() {
    this.input.type = "text";
    this.input.className = "dialog-input";
    this.input.spellcheck = false;
    this.shell = createDialogShell([this.message, this.input], "OK");
    this.shell.setDismiss(() => this.finish(null));
    this.shell.onConfirm(() => this.finish(this.input.value));
    this.input.addEventListener("keydown", (e) => {
      if (e.key === "Enter") {
        e.preventDefault();
        this.finish(this.input.value);
      }
    });
  }

  private finish(value: string | null): void {
    this.shell.overlay.classList.add("hidden");
    const resolve = this.resolve;
    this.resolve = null;
    resolve?.(value);
  }

  prompt(title: string, defaultValue: string, message?: string): Promise<string | null> {
    this.shell.title.textContent = title;
    this.message.textContent = message ?? "";
    this.message.style.display = message ? "" : "none";
    this.input.value = defaultValue;
    this.shell.overlay.classList.remove("hidden");
    this.input.focus();
    this.input.select();
    return new Promise((resolve) => (this.resolve = resolve));
  }
}

export class ConfirmDialog {
  private readonly shell: DialogShell;
  private readonly message = paragraph("dialog-message");
  private resolve: ((value: boolean) => void) | null = null;

  constructor() {
    this.shell = createDialogShell([this.message], "Delete");
    this.shell.setDismiss(() => this.finish(false));
    this.shell.onConfirm(() => this.finish(true));
  }

  private finish(value: boolean): void {
    this.shell.overlay.classList.add("hidden");
    const resolve = this.resolve;
    this.resolve = null;
    resolve?.(value);
  }

  confirm(title: string, message: string, confirmLabel = "Delete", danger = true): Promise<boolean> {
    this.shell.title.textContent = title;
    this.message.textContent = message;
    this.shell.confirmBtn.textContent = confirmLabel;
    this.shell.confirmBtn.className = `btn ${danger ? "btn-danger" : "btn-primary"}`;
    this.shell.overlay.classList.remove("hidden");
    this.shell.confirmBtn.focus();
    return new Promise((resolve) => (this.resolve = resolve));
  }
}
