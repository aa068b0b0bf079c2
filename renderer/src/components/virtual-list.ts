// A scrolled list of equal-height rows of which only the rows in view (and a
// margin) are in the DOM. Drawn rows are kept by key: a row whose key is
// unchanged keeps its element across redraws and new lists, so a redraw only
// builds the rows that appeared or changed.

/** Rows drawn beyond each edge of the visible window. */
const OVERSCAN = 20;
/** Height used until a drawn row can be measured. */
const FALLBACK_ROW_HEIGHT = 32;
/** Viewport height assumed while the list is not laid out (hidden panel). */
const FALLBACK_VIEWPORT = 800;

export interface VirtualListOptions<T> {
  /** The row's identity and shown content: equal keys draw equal elements. */
  key: (row: T) => string;
  /** Builds the element of a row (its position is set by the list). */
  draw: (row: T) => HTMLElement;
}

export class VirtualList<T> {
  /** The element that holds the drawn rows; its height is that of all rows. */
  readonly rowsEl: HTMLElement;
  private rows: readonly T[] = [];
  private rowHeight = FALLBACK_ROW_HEIGHT;
  private drawn = new Map<string, HTMLElement>();
  private frameRequested = false;

  constructor(
    private readonly scrollEl: HTMLElement,
    rowsClass: string,
    private readonly options: VirtualListOptions<T>,
  ) {
    this.rowsEl = document.createElement("div");
    this.rowsEl.className = rowsClass;
    this.rowsEl.style.position = "relative";
    scrollEl.addEventListener("scroll", () => this.requestFrame(), { passive: true });
    if (typeof ResizeObserver !== "undefined") new ResizeObserver(() => this.requestFrame()).observe(scrollEl);
  }

  /** Shows a new set of rows; rows with a drawn key keep their elements. */
  setRows(rows: readonly T[]): void {
    this.rows = rows;
    this.draw();
  }

  /** The elements in the DOM now, in no particular order. */
  drawnElements(): IterableIterator<HTMLElement> {
    return this.drawn.values();
  }

  /** Measures the rows again in the next frame: their height follows the interface's font size. */
  remeasure(): void {
    this.requestFrame();
  }

  private requestFrame(): void {
    if (this.frameRequested) return;
    this.frameRequested = true;
    requestAnimationFrame(() => {
      this.frameRequested = false;
      this.draw();
    });
  }

  /** Draws the rows of the scrolled window and a margin around them. */
  private draw(): void {
    const n = this.rows.length;
    let h = this.rowHeight;
    const top = this.scrollEl.scrollTop;
    const viewport = this.scrollEl.clientHeight || FALLBACK_VIEWPORT;
    const from = Math.max(0, Math.floor(top / h) - OVERSCAN);
    const to = Math.min(n, Math.ceil((top + viewport) / h) + OVERSCAN);
    const next = new Map<string, HTMLElement>();
    const els: HTMLElement[] = [];
    for (let i = from; i < to; i++) {
      const row = this.rows[i]!;
      const key = this.options.key(row);
      // A key met twice in one window gets a second element.
      const el = (next.has(key) ? undefined : this.drawn.get(key)) ?? this.options.draw(row);
      el.style.top = `${i * h}px`;
      el.dataset.index = String(i);
      next.set(key, el);
      els.push(el);
    }
    // Keep the drawn order when nothing moved, so that unchanged rows stay put.
    const children = this.rowsEl.children;
    const same = children.length === els.length && els.every((el, i) => children[i] === el);
    if (!same) this.rowsEl.replaceChildren(...els);
    this.drawn = next;
    const measured = els[0]?.offsetHeight ?? 0;
    if (measured > 0 && measured !== h) {
      this.rowHeight = h = measured;
      for (const el of els) el.style.top = `${Number(el.dataset.index) * h}px`;
      this.requestFrame();
    }
    this.rowsEl.style.height = `${n * h}px`;
  }
}
