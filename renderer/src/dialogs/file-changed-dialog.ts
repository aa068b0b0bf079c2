// Asks what to do with an open document that changed on disk while it had
// unsaved edits: "reload", "keep" or null (Cancel, Escape).
import { PendingAnswer, createDialogFrame, fillQuestion, type DialogFrame } from "./dialog-shell";

export type FileChangedAnswer = "reload" | "keep" | null;

export class FileChangedDialog {
  readonly overlay: HTMLElement;
  private readonly frame: DialogFrame;
  private readonly answer = new PendingAnswer<FileChangedAnswer>();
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
    this.answer.settle(answer);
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
    return this.answer.wait();
  }
}
