// Asks which version of a gist to keep after a synchronisation found it changed
// both locally and on GitHub: "local", "remote" or null (Cancel, Escape).
import { PendingAnswer, createDialogFrame, fillQuestion, type DialogFrame } from "./dialog-shell";

export type GistConflictAnswer = "local" | "remote" | null;

export class GistConflictDialog {
  readonly overlay: HTMLElement;
  private readonly frame: DialogFrame;
  private readonly answer = new PendingAnswer<GistConflictAnswer>();

  constructor() {
    this.frame = createDialogFrame({ boxClass: "dialog-sm file-changed-dialog gist-conflict-dialog", label: "Resolve gist conflict" });
    this.overlay = this.frame.overlay;
    document.addEventListener("keydown", (e) => {
      if (e.key === "Escape" && this.answer.pending) this.finish(null);
    });
  }

  private finish(answer: GistConflictAnswer): void {
    this.frame.hide();
    this.answer.settle(answer);
  }

  /** `name` is shown in double quotes: the file name (or names) in conflict. */
  open(name: string): Promise<GistConflictAnswer> {
    // A question still open is answered "nothing" before the next one.
    this.finish(null);
    const primary = fillQuestion<GistConflictAnswer>(
      this.frame.box,
      "Sync Conflict",
      `"${name}" has been modified both locally and on GitHub. Which version do you want to keep?`,
      [
        ["Cancel", null],
        ["Use Remote", "remote"],
        ["Keep Local", "local"],
      ],
      (answer) => this.finish(answer),
    );
    this.frame.show();
    primary.focus();
    return this.answer.wait();
  }
}
