// Asks what to do with an open document that changed on disk while it had
// unsaved edits: "reload", "keep" or null (Cancel, Escape).
import { createDialogFrame, fillQuestion, type DialogFrame } from "./dialog-shell";

export type FileChangedAnswer = "reload" | "keep" | null;

export class FileChangedDialog {
  readonly overlay: HTMLElement;
  private readonly frame: DialogFrame;
  private resolve: ((a: FileChangedAnswer) => void) | null = null;
  private returnFocus: HTMLElement | null = null;

  constructor() {
    this.frame = createDialogFrame({ boxClass: "dialog-sm file-changed-dialog", label: "File changed externally" });
    this.overlay = this.frame.overlay;
    this.frame.box.tabIndex = -1;
    this.frame.box.addEventListener("keydown", (e) => {
      if (e.key === "Escape") this.finish(null);
    });
  }

  private finish(answer: FileChangedAnswer): void {
    this.frame.hide();
    this.returnFocus?.focus();
    this.returnFocus = null;
    const resolve = this.resolve;
    this.resolve = null;
    resolve?.(answer);
  }

  open(fileName: string): Promise<FileChangedAnswer> {
    fillQuestion<FileChangedAnswer>(
      this.frame.box,
      "File Changed",
      `"${fileName}" has been modified outside the editor. You have unsaved changes. What would you like to do?`,
      [
        ["Cancel", null],
        ["Keep Mine", "keep"],
        ["Reload", "reload"],
      ],
      (answer) => this.finish(answer),
    );
    this.frame.show();
    this.returnFocus = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    this.frame.box.focus();
    return new Promise((resolve) => (this.resolve = resolve));
  }
}
