// The tab bar: one element per open document, chosen on release, closed by the
// close button or a middle press, reordered by dragging.
import { isGistPath } from "../shared/gist-paths";
import { basename } from "../shared/paths";
import { dropIndex, hitIndex } from "./tab-drag";

export interface TabView {
  path: string;
  dirty: boolean;
  preview: boolean;
}

const DRAG_THRESHOLD = 5;
/** Pixels of one wheel line. */
const LINE_PX = 40;

export class TabBar {
  readonly root: HTMLElement;
  private selectCb: ((path: string) => void) | null = null;
  private closeCb: ((path: string) => void) | null = null;
  private pinCb: ((path: string) => void) | null = null;
  private reorderCb: ((from: number, to: number) => void) | null = null;
  private pressed: HTMLElement | null = null;
  private revealPending = false;
  private startX = 0;
  private dragging = false;

  constructor(root: HTMLElement) {
    this.root = root;
    root.setAttribute("role", "tablist");
    root.addEventListener("mousedown", (e) => this.onPress(e));
    root.addEventListener("auxclick", (e) => {
      if (e.button === 1) e.preventDefault();
    });
    root.addEventListener("dblclick", (e) => {
      const tab = (e.target as Element | null)?.closest<HTMLElement>(".tab");
      if (tab && !(e.target as Element).closest(".tab-close")) this.pinCb?.(tab.dataset.path ?? "");
    });
    root.addEventListener("wheel", (e) => this.onWheel(e), { passive: false });
    document.addEventListener("mousemove", (e) => this.onMove(e));
    document.addEventListener("mouseup", (e) => this.onRelease(e));
  }

  onSelect(cb: (path: string) => void): void { this.selectCb = cb; }
  onClose(cb: (path: string) => void): void { this.closeCb = cb; }
  onPin(cb: (path: string) => void): void { this.pinCb = cb; }
  onReorder(cb: (from: number, to: number) => void): void { this.reorderCb = cb; }

  update(tabs: readonly TabView[], activeIndex: number): void {
    this.root.replaceChildren(
      ...tabs.map((t, i) => {
        const el = document.createElement("div");
        el.className = "tab";
        el.setAttribute("role", "tab");
        if (i === activeIndex) el.classList.add("active");
        if (t.dirty) el.classList.add("dirty");
        if (t.preview) el.classList.add("preview");
        el.dataset.path = t.path;
        if (isGistPath(t.path)) el.dataset.source = "gist";
        el.title = t.path;
        const name = document.createElement("span");
        name.className = "tab-name";
        name.textContent = basename(t.path);
        const dot = document.createElement("span");
        dot.className = "tab-dirty";
        dot.textContent = "\u25CF";
        const close = document.createElement("button");
        close.type = "button";
        close.className = "tab-close";
        close.textContent = "\u00D7";
        close.setAttribute("aria-label", "Close tab");
        el.append(name);
        if (t.dirty) el.append(dot);
        el.append(close);
        return el;
      }),
    );
    this.revealActive();
    this.pressed = null;
    this.dragging = false;
  }

  /**
   * Brings the active tab into the strip's view before the next frame, whose layout new tabs
   * need anyway: reading the strip's layout here would force one in this task.
   */
  revealActive(): void {
    if (this.revealPending) return;
    this.revealPending = true;
    requestAnimationFrame(() => {
      this.revealPending = false;
      this.root.querySelector<HTMLElement>(".tab.active")?.scrollIntoView({ block: "nearest", inline: "nearest" });
    });
  }

  private tabs(): HTMLElement[] {
    return [...this.root.querySelectorAll<HTMLElement>(".tab")];
  }

  private onPress(e: MouseEvent): void {
    const tab = (e.target as Element | null)?.closest<HTMLElement>(".tab");
    if (!tab) return;
    if (e.button === 1) {
      e.preventDefault();
      this.closeCb?.(tab.dataset.path ?? "");
      return;
    }
    if (e.button !== 0) return;
    if ((e.target as Element).closest(".tab-close")) {
      this.closeCb?.(tab.dataset.path ?? "");
      return;
    }
    this.pressed = tab;
    this.startX = e.clientX;
    this.dragging = false;
  }

  /** The strip only scrolls sideways: a plain (vertical) wheel turns it. */
  private onWheel(e: WheelEvent): void {
    if (e.ctrlKey || Math.abs(e.deltaY) <= Math.abs(e.deltaX)) return;
    if (this.root.scrollWidth <= this.root.clientWidth) return;
    let unit = 1;
    if (e.deltaMode === WheelEvent.DOM_DELTA_LINE) unit = LINE_PX;
    else if (e.deltaMode === WheelEvent.DOM_DELTA_PAGE) unit = this.root.clientWidth;
    this.root.scrollLeft += e.deltaY * unit;
    e.preventDefault();
  }

  private clearIndicators(): void {
    for (const t of this.tabs()) t.classList.remove("drop-before", "drop-after");
  }

  private tabAt(x: number, y: number): { tab: HTMLElement; index: number; after: boolean } | null {
    const tabs = this.tabs();
    const rects = tabs.map((t) => t.getBoundingClientRect());
    const i = hitIndex(rects, x, y);
    if (i < 0) return null;
    const r = rects[i]!;
    return { tab: tabs[i]!, index: i, after: x >= r.left + r.width / 2 };
  }

  private onMove(e: MouseEvent): void {
    if (!this.pressed) return;
    if (!this.dragging) {
      if (Math.abs(e.clientX - this.startX) <= DRAG_THRESHOLD) return;
      this.dragging = true;
      this.pressed.classList.add("dragging");
    }
    this.clearIndicators();
    const hit = this.tabAt(e.clientX, e.clientY);
    if (hit && hit.tab !== this.pressed) hit.tab.classList.add(hit.after ? "drop-after" : "drop-before");
  }

  private onRelease(e: MouseEvent): void {
    const pressed = this.pressed;
    if (!pressed) return;
    this.pressed = null;
    if (!this.dragging) {
      if (e.button === 0) this.selectCb?.(pressed.dataset.path ?? "");
      return;
    }
    this.dragging = false;
    pressed.classList.remove("dragging");
    this.clearIndicators();
    const hit = this.tabAt(e.clientX, e.clientY);
    if (!hit || hit.tab === pressed) return;
    const from = this.tabs().indexOf(pressed);
    if (from < 0) return;
    this.reorderCb?.(from, dropIndex(from, hit.index, hit.after));
  }
}
