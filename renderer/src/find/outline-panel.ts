// The outline pane: the headings of the active document, at the right of the
// content. Heading texts are set as text, never as markup.
import type { Heading } from "../editor/text-helpers";

export class OutlinePanel {
  readonly container: HTMLElement;
  readonly header: HTMLElement;
  readonly list: HTMLElement;
  readonly emptyEl: HTMLElement;
  private selectCb: ((line: number) => void) | null = null;
  private visible = false;

  constructor(pane: HTMLElement) {
    this.container = pane;
    pane.classList.add("outline-pane");
    this.header = document.createElement("div");
    this.header.className = "outline-header";
    const title = document.createElement("span");
    title.className = "outline-title";
    title.textContent = "Outline";
    const close = document.createElement("button");
    close.type = "button";
    close.className = "outline-close";
    close.textContent = "\u00D7";
    close.setAttribute("aria-label", "Close outline");
    close.title = "Close outline";
    close.addEventListener("click", () => this.hide());
    this.header.append(title, close);
    this.emptyEl = document.createElement("div");
    this.emptyEl.className = "outline-empty";
    this.emptyEl.textContent = "No headings found";
    this.list = document.createElement("div");
    this.list.className = "outline-list";
    pane.append(this.header, this.emptyEl, this.list);
    this.list.addEventListener("click", (e) => {
      const item = (e.target as Element | null)?.closest<HTMLElement>(".outline-item");
      if (item && this.list.contains(item)) this.selectCb?.(Number(item.dataset.line));
    });
  }

  onSelect(cb: (line: number) => void): void {
    this.selectCb = cb;
  }

  isVisible(): boolean {
    return this.visible;
  }

  show(): void {
    this.setVisible(true);
  }

  hide(): void {
    this.setVisible(false);
  }

  /** Switches visibility; answers whether the pane is now shown. */
  toggle(): boolean {
    this.setVisible(!this.visible);
    return this.visible;
  }

  update(headings: readonly Heading[]): void {
    this.emptyEl.style.display = headings.length === 0 ? "block" : "none";
    const items = headings.map((h) => {
      const item = document.createElement("div");
      item.className = `outline-item outline-h${h.level}`;
      item.dataset.line = String(h.line);
      item.style.paddingLeft = `${0.7 + (h.level - 1)}rem`;
      item.textContent = h.text;
      item.title = h.text;
      return item;
    });
    this.list.replaceChildren(...items);
  }

  private setVisible(visible: boolean): void {
    this.visible = visible;
    this.container.classList.toggle("outline-visible", visible);
    const handle = document.getElementById("outline-resize");
    if (handle) handle.style.display = visible ? "block" : "";
  }
}
