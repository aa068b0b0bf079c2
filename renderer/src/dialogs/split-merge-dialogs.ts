// The split and merge dialogs of the file operations. Each is built once and
// answers one pending promise per opening: the choice, or null when dismissed.
import { basename } from "../shared/paths";
import { splitOnHeading, type MergeSeparator } from "../shared/file-ops";
import { PendingAnswer, createDialogShell, type ConfirmShell } from "./dialog-shell";

function label(text: string): HTMLLabelElement {
  const l = document.createElement("label");
  l.className = "dialog-label";
  l.textContent = text;
  return l;
}

function select(options: ReadonlyArray<readonly [string, string]>, field?: string): HTMLSelectElement {
  const s = document.createElement("select");
  s.className = "dialog-input";
  if (field) s.dataset.field = field;
  for (const [value, text] of options) {
    const o = document.createElement("option");
    o.value = value;
    o.textContent = text;
    s.appendChild(o);
  }
  return s;
}

/** One pending answer: `start` answers the earlier opening null, `finish` hides the dialog and settles it once. */
class Pending<T> {
  private readonly answer = new PendingAnswer<T | null>();
  constructor(private readonly shell: ConfirmShell) {}
  start(): Promise<T | null> {
    this.answer.settle(null);
    this.shell.show();
    return this.answer.wait();
  }
  finish(value: T | null): void {
    this.shell.hide();
    this.answer.settle(value);
  }
}

export class SplitDialog {
  private readonly shell: ConfirmShell;
  private readonly select = select([1, 2, 3, 4, 5, 6].map((n) => [String(n), `H${n}`] as const));
  private readonly previewEl = document.createElement("div");
  private readonly pending: Pending<{ level: number }>;
  private content = "";

  constructor() {
    this.previewEl.className = "split-preview";
    this.shell = createDialogShell({
      overlayClass: "split-dialog",
      boxClass: "dialog-sm",
      body: [label("Split at heading level:"), this.select, this.previewEl],
      confirm: { label: "Split", action: "confirm" },
    });
    this.pending = new Pending(this.shell);
    this.shell.setDismiss(() => this.pending.finish(null));
    this.shell.onConfirm(() => {
      if (!this.shell.confirmBtn.disabled) this.pending.finish({ level: Number(this.select.value) });
    });
    this.select.addEventListener("change", () => this.updatePreview());
  }

  open(path: string, content: string): Promise<{ level: number } | null> {
    this.content = content;
    this.shell.title.textContent = `Split: ${basename(path)}`;
    this.select.value = "2";
    this.updatePreview();
    const answer = this.pending.start();
    this.select.focus();
    return answer;
  }

  private updatePreview(): void {
    const sections = splitOnHeading(this.content, Number(this.select.value));
    if (sections.length <= 1) {
      this.previewEl.textContent = "No splits found at this heading level.";
      this.shell.confirmBtn.disabled = true;
    } else {
      this.previewEl.textContent = `${sections.length} files: ${sections.map((s) => s.title).join(", ")}`;
      this.shell.confirmBtn.disabled = false;
    }
  }
}

export interface MergeRequest {
  files: string[];
  separator: MergeSeparator;
  outputMode: "new" | "append";
  newFileName?: string;
  deleteAfterMerge: boolean;
}

export class MergeDialog {
  private readonly shell: ConfirmShell;
  private readonly listEl = document.createElement("div");
  private readonly separatorSelect = select(
    [
      ["heading", "Heading"],
      ["horizontal-rule", "Horizontal Rule"],
      ["blank-line", "Blank Line"],
      ["none", "None"],
    ],
    "separator",
  );
  private readonly outputSelect = select(
    [
      ["new", "Create new file"],
      ["append", "Append to first file"],
    ],
    "output",
  );
  private readonly newNameGroup = document.createElement("div");
  private readonly newNameInput = document.createElement("input");
  private readonly deleteCheckbox = document.createElement("input");
  private readonly pending: Pending<MergeRequest>;
  private files: string[] = [];

  constructor() {
    this.listEl.className = "merge-list";
    this.newNameGroup.className = "merge-new-name";
    this.newNameInput.type = "text";
    this.newNameInput.className = "dialog-input";
    this.newNameInput.placeholder = "merged.md";
    this.newNameInput.spellcheck = false;
    this.newNameGroup.appendChild(this.newNameInput);
    this.deleteCheckbox.type = "checkbox";
    this.deleteCheckbox.dataset.field = "delete";
    const deleteLabel = document.createElement("label");
    deleteLabel.className = "dialog-checkbox";
    deleteLabel.append(this.deleteCheckbox, " Delete source files after merge");
    this.shell = createDialogShell({
      overlayClass: "merge-dialog",
      boxClass: "dialog-sm",
      title: "Merge Files",
      body: [this.listEl, label("Separator:"), this.separatorSelect, label("Output:"), this.outputSelect, this.newNameGroup, deleteLabel],
      confirm: { label: "Merge", action: "confirm" },
    });
    this.pending = new Pending(this.shell);
    this.shell.setDismiss(() => this.pending.finish(null));
    this.shell.onConfirm(() => this.pending.finish(this.request()));
    this.outputSelect.addEventListener("change", () => {
      this.newNameGroup.style.display = this.outputSelect.value === "append" ? "none" : "";
    });
    this.listEl.addEventListener("click", (e) => {
      const b = (e.target as Element | null)?.closest<HTMLElement>("button[data-move]");
      if (!b) return;
      const i = Number(b.dataset.index);
      const j = b.dataset.move === "up" ? i - 1 : i + 1;
      if (j < 0 || j >= this.files.length) return;
      [this.files[i], this.files[j]] = [this.files[j]!, this.files[i]!];
      this.drawList();
    });
  }

  open(paths: readonly string[]): Promise<MergeRequest | null> {
    this.files = [...paths];
    this.drawList();
    this.separatorSelect.value = "heading";
    this.outputSelect.value = "new";
    this.newNameGroup.style.display = "";
    this.newNameInput.value = "merged.md";
    this.deleteCheckbox.checked = false;
    return this.pending.start();
  }

  private request(): MergeRequest {
    const outputMode = this.outputSelect.value === "append" ? "append" : "new";
    return {
      files: [...this.files],
      separator: this.separatorSelect.value as MergeSeparator,
      outputMode,
      ...(outputMode === "new" ? { newFileName: this.newNameInput.value } : {}),
      deleteAfterMerge: this.deleteCheckbox.checked,
    };
  }

  private drawList(): void {
    this.listEl.replaceChildren();
    this.files.forEach((path, i) => {
      const row = document.createElement("div");
      row.className = "merge-item";
      const name = document.createElement("span");
      name.className = "merge-item-name";
      name.textContent = basename(path);
      row.appendChild(name);
      const move = (dir: "up" | "down", text: string) => {
        const b = document.createElement("button");
        b.type = "button";
        b.className = "merge-move-btn";
        b.dataset.move = dir;
        b.dataset.index = String(i);
        b.textContent = text;
        row.appendChild(b);
      };
      if (i > 0) move("up", "\u25B2");
      if (i < this.files.length - 1) move("down", "\u25BC");
      this.listEl.appendChild(row);
    });
  }
}
