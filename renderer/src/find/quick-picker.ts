// The quick picker: an overlay with a filter field over a list, used to open a
// file ("Open file...") and to go to a heading ("Go to heading..."). Labels
// and descriptions are set as text, never as markup.
import { filterPickerItems, moveSelection, type PickerItem } from "./find-logic";

export class QuickPicker {
  readonly overlay: HTMLElement;
  readonly input: HTMLInputElement;
  readonly list: HTMLElement;
  private items: PickerItem[] = [];
  private lowered: string[] = [];
  private filteredItems: PickerItem[] = [];
  private selectedIndex = 0;
  private selectCb: ((item: PickerItem) => void) | null = null;

  constructor(parent: HTMLElement) {
    this.overlay = document.createElement("div");
    this.overlay.className = "quick-picker-overlay hidden";
    const box = document.createElement("div");
    box.className = "quick-picker";
    this.input = document.createElement("input");
    this.input.type = "text";
    this.input.className = "quick-picker-input";
    this.input.spellcheck = false;
    this.input.autocomplete = "off";
    this.list = document.createElement("div");
    this.list.className = "quick-picker-list";
    box.append(this.input, this.list);
    this.overlay.appendChild(box);
    parent.appendChild(this.overlay);

    this.overlay.addEventListener("mousedown", (e) => {
      if (e.target === this.overlay) this.hide();
    });
    this.input.addEventListener("input", () => this.filter());
    this.input.addEventListener("keydown", (e) => this.onKey(e));
    this.list.addEventListener("mousemove", (e) => {
      const i = this.indexAt(e.target);
      if (i >= 0 && i !== this.selectedIndex) {
        this.selectedIndex = i;
        this.markSelected(false);
      }
    });
    this.list.addEventListener("click", (e) => {
      const i = this.indexAt(e.target);
      if (i < 0) return;
      this.selectedIndex = i;
      this.confirm();
    });
  }

  show(items: PickerItem[], placeholder: string): void {
    this.items = items;
    this.lowered = items.map((item) => item.label.toLowerCase());
    this.input.value = "";
    this.input.placeholder = placeholder;
    this.selectedIndex = 0;
    this.overlay.classList.remove("hidden");
    this.filter();
    this.input.focus();
  }

  hide(): void {
    this.overlay.classList.add("hidden");
  }

  isVisible(): boolean {
    return !this.overlay.classList.contains("hidden");
  }

  /** Sets the selection callback; each use of the picker sets its own. */
  onSelect(cb: (item: PickerItem) => void): void {
    this.selectCb = cb;
  }

  private filter(): void {
    this.filteredItems = filterPickerItems(this.items, this.input.value, undefined, this.lowered);
    this.selectedIndex = 0;
    this.draw();
  }

  private draw(): void {
    const rows: HTMLElement[] = [];
    this.filteredItems.forEach((item, i) => {
      const row = document.createElement("div");
      row.className = i === this.selectedIndex ? "quick-picker-item selected" : "quick-picker-item";
      row.dataset.index = String(i);
      const indent = item.indent ?? 0;
      if (indent > 0) row.style.paddingLeft = `${16 + 16 * indent}px`;
      const label = document.createElement("span");
      label.className = "quick-picker-label";
      label.textContent = item.label;
      row.appendChild(label);
      if (item.description) {
        const description = document.createElement("span");
        description.className = "quick-picker-description";
        description.textContent = item.description;
        row.appendChild(description);
      }
      rows.push(row);
    });
    this.list.replaceChildren(...rows);
  }

  private markSelected(scroll: boolean): void {
    const rows = this.list.children;
    for (let i = 0; i < rows.length; i++) rows[i]!.classList.toggle("selected", i === this.selectedIndex);
    if (scroll) rows[this.selectedIndex]?.scrollIntoView({ block: "nearest" });
  }

  private indexAt(target: EventTarget | null): number {
    const row = (target as Element | null)?.closest?.<HTMLElement>(".quick-picker-item");
    if (!row || !this.list.contains(row)) return -1;
    return Number(row.dataset.index);
  }

  private onKey(e: KeyboardEvent): void {
    switch (e.key) {
      case "Escape":
        e.preventDefault();
        e.stopPropagation();
        this.hide();
        break;
      case "ArrowDown":
      case "ArrowUp":
        e.preventDefault();
        this.selectedIndex = moveSelection(this.selectedIndex, e.key === "ArrowDown" ? 1 : -1, this.filteredItems.length);
        this.markSelected(true);
        break;
      case "Enter":
        e.preventDefault();
        this.confirm();
        break;
    }
  }

  private confirm(): void {
    const item = this.filteredItems[this.selectedIndex];
    if (!item) return;
    this.hide();
    this.selectCb?.(item);
  }
}
