// The one shell of the page's dialogs: an overlay, hidden at first, holding a
// box with the role "dialog" (modal-keys.ts holds the keyboard while one is
// shown). A framed dialog adds a header (title and close button "×"), a body
// and, when it asks for one, a footer with Cancel and a primary button; the
// close button, Cancel, a click beside the box and Escape while it is shown all
// call its current dismiss operation, which by default hides it.
export interface FrameOptions {
  /** An element of the page that becomes the overlay; else a new overlay at the end of the body. */
  mount?: HTMLElement;
  /** Classes of a new overlay besides "dialog-overlay". */
  overlayClass?: string;
  /** Classes of the box besides "dialog". */
  boxClass?: string;
  /** The box's accessible name. */
  label?: string;
}

export interface DialogFrame {
  readonly overlay: HTMLElement;
  /** The element with the role "dialog". */
  readonly box: HTMLElement;
  show: () => void;
  hide: () => void;
  isShown: () => boolean;
}

/** The overlay and the box holding `content`: what every dialog is built in. */
export function createDialogFrame(options: FrameOptions, content: Node[] = []): DialogFrame {
  const overlay = options.mount ?? document.createElement("div");
  if (options.mount) overlay.classList.add("hidden");
  else overlay.className = ["dialog-overlay", options.overlayClass, "hidden"].filter(Boolean).join(" ");
  const box = document.createElement("div");
  box.className = options.boxClass ? `dialog ${options.boxClass}` : "dialog";
  box.setAttribute("role", "dialog");
  if (options.label) box.setAttribute("aria-label", options.label);
  box.append(...content);
  if (options.mount) overlay.replaceChildren(box);
  else {
    overlay.appendChild(box);
    document.body.appendChild(overlay);
  }
  return {
    overlay,
    box,
    show: () => overlay.classList.remove("hidden"),
    hide: () => overlay.classList.add("hidden"),
    isShown: () => !overlay.classList.contains("hidden"),
  };
}

export interface ShellOptions extends FrameOptions {
  title?: string;
  /** The close button's data-action, if it has one. */
  closeAction?: string;
  body: Node[];
  /** Classes of the body besides "dialog-body". */
  bodyClass?: string;
  /** The footer's primary button beside Cancel; no footer when left out. */
  confirm?: { label: string; action: string };
}

export interface DialogShell extends DialogFrame {
  title: HTMLElement;
  body: HTMLElement;
  dismiss: () => void;
  setDismiss: (fn: () => void) => void;
}

export interface ConfirmShell extends DialogShell {
  confirmBtn: HTMLButtonElement;
  onConfirm: (fn: () => void) => void;
}

function button(text: string, cls: string, action?: string): HTMLButtonElement {
  const b = document.createElement("button");
  b.type = "button";
  b.className = cls;
  if (action) b.dataset.action = action;
  b.textContent = text;
  return b;
}

/** A framed dialog: header, body and, with `confirm`, the footer. */
export function createDialogShell(options: ShellOptions & Required<Pick<ShellOptions, "confirm">>): ConfirmShell;
export function createDialogShell(options: ShellOptions): DialogShell;
export function createDialogShell(options: ShellOptions): DialogShell | ConfirmShell {
  const header = document.createElement("div");
  header.className = "dialog-header";
  const title = document.createElement("h3");
  title.className = "dialog-title";
  title.textContent = options.title ?? "";
  const close = button("\u00D7", "dialog-close", options.closeAction);
  close.setAttribute("aria-label", "Close");
  header.append(title, close);
  const body = document.createElement("div");
  body.className = options.bodyClass ? `dialog-body ${options.bodyClass}` : "dialog-body";
  body.append(...options.body);
  const parts: Node[] = [header, body];
  let cancel: HTMLButtonElement | null = null;
  let confirmBtn: HTMLButtonElement | null = null;
  if (options.confirm) {
    const footer = document.createElement("div");
    footer.className = "dialog-footer";
    cancel = button("Cancel", "btn btn-secondary", "cancel");
    confirmBtn = button(options.confirm.label, "btn btn-primary", options.confirm.action);
    footer.append(cancel, confirmBtn);
    parts.push(footer);
  }
  const frame = createDialogFrame(options, parts);

  let dismissFn = frame.hide;
  let confirmFn = () => {};
  const dismiss = () => dismissFn();
  close.addEventListener("click", dismiss);
  cancel?.addEventListener("click", dismiss);
  frame.overlay.addEventListener("mousedown", (e) => {
    if (e.target === frame.overlay) dismiss();
  });
  confirmBtn?.addEventListener("click", () => confirmFn());
  document.addEventListener("keydown", (e) => {
    if (e.key === "Escape" && frame.isShown()) dismiss();
  });
  const shell: DialogShell = { ...frame, title, body, dismiss, setDismiss: (fn) => (dismissFn = fn) };
  return confirmBtn ? { ...shell, confirmBtn, onConfirm: (fn) => (confirmFn = fn) } : shell;
}

/**
 * Fills a question's box: a title, a message and a row of answer buttons, the
 * last one primary; a button passes its answer to `answer`. Returns the primary
 * button.
 */
export function fillQuestion<T>(
  box: HTMLElement,
  title: string,
  message: string,
  answers: readonly (readonly [label: string, value: T])[],
  answer: (value: T) => void,
): HTMLButtonElement {
  const heading = document.createElement("h3");
  heading.className = "dialog-title";
  heading.textContent = title;
  const text = document.createElement("p");
  text.className = "file-changed-message";
  text.textContent = message;
  const actions = document.createElement("div");
  actions.className = "file-changed-actions";
  const buttons = answers.map(([label, value], i) => {
    const b = button(label, `dialog-btn btn ${i === answers.length - 1 ? "btn-primary" : "btn-secondary"}`);
    b.addEventListener("click", () => answer(value));
    return b;
  });
  actions.append(...buttons);
  box.replaceChildren(heading, text, actions);
  return buttons[buttons.length - 1]!;
}

/** A dialog's one pending answer. */
export class PendingAnswer<T> {
  private resolveFn: ((value: T) => void) | null = null;

  get pending(): boolean {
    return this.resolveFn !== null;
  }

  /** Starts a new pending answer; one still pending is dropped unanswered. */
  wait(): Promise<T> {
    return new Promise((resolve) => (this.resolveFn = resolve));
  }

  /** Answers the pending caller, if there is one, once. */
  settle(value: T): void {
    const resolve = this.resolveFn;
    this.resolveFn = null;
    resolve?.(value);
  }
}

function paragraph(cls: string): HTMLParagraphElement {
  const p = document.createElement("p");
  p.className = cls;
  return p;
}

export class PromptDialog {
  private readonly shell: ConfirmShell;
  private readonly message = paragraph("dialog-message");
  private readonly input = document.createElement("input");
  private readonly answer = new PendingAnswer<string | null>();

  constructor() {
    this.input.type = "text";
    this.input.className = "dialog-input";
    this.input.spellcheck = false;
    this.shell = createDialogShell({ boxClass: "dialog-sm", body: [this.message, this.input], confirm: { label: "OK", action: "confirm" } });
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
    this.shell.hide();
    this.answer.settle(value);
  }

  prompt(title: string, defaultValue: string, message?: string): Promise<string | null> {
    this.shell.title.textContent = title;
    this.message.textContent = message ?? "";
    this.message.style.display = message ? "" : "none";
    this.input.value = defaultValue;
    this.shell.show();
    this.input.focus();
    this.input.select();
    return this.answer.wait();
  }
}

export class ConfirmDialog {
  private readonly shell: ConfirmShell;
  private readonly message = paragraph("dialog-message");
  private readonly answer = new PendingAnswer<boolean>();

  constructor() {
    this.shell = createDialogShell({ boxClass: "dialog-sm", body: [this.message], confirm: { label: "Delete", action: "confirm" } });
    this.shell.setDismiss(() => this.finish(false));
    this.shell.onConfirm(() => this.finish(true));
  }

  private finish(value: boolean): void {
    this.shell.hide();
    this.answer.settle(value);
  }

  confirm(title: string, message: string, confirmLabel = "Delete", danger = true): Promise<boolean> {
    this.shell.title.textContent = title;
    this.message.textContent = message;
    this.shell.confirmBtn.textContent = confirmLabel;
    this.shell.confirmBtn.className = `btn ${danger ? "btn-danger" : "btn-primary"}`;
    this.shell.show();
    this.shell.confirmBtn.focus();
    return this.answer.wait();
  }
}
