// A big table on screen. Building, styling and laying out every cell of a
// table with tens of thousands of cells takes seconds in the web view, so the
// table in the content is not drawn on screen and holds its first rows only
// until the whole is needed (see Preview.completeTables: exports, printing);
// a stand-in before it draws, from the rows' HTML, the columns that fit the
// pane and the rows near the view, with spacer rows keeping the table's height.
import { firstCells } from "./table-rows";

/** The attribute that keeps a big table off the screen (see preview.css). */
export const WINDOW_ATTRIBUTE = "data-quillet-window";
/** The class of the stand-in. */
export const WINDOW_CLASS = "table-window";

/** Tables with more cells than this are shown through a window. */
const MIN_CELLS = 10_000;
/**
 * Tables of more columns than a pane shows, from this many cells: laying out
 * a few rows of hundreds of cells each takes longer than a frame.
 */
const WIDE_COLUMNS = 48;
const WIDE_MIN_CELLS = 1_000;
/** Columns added at a time while looking for the pane's right edge, after a first guess from this narrowest cell width (px). */
const HEAD_STEP = 16;
const NARROW_CELL = 32;
/** Rows drawn beyond the view on each side. */
const MARGIN_ROWS = 4;
/** Rows added at most per frame toward those margins. */
const GROW_ROWS = 4;
/** Row height (px) assumed until one has been measured. */
const ROW_HEIGHT_GUESS = 40;

/** The last fit of columns to a pane: a newer render of the same table fits alike. */
let lastFit: { key: string; columns: number } | null = null;

export function isBigTable(rows: number, columns: number): boolean {
  return rows * columns > (columns > WIDE_COLUMNS ? WIDE_MIN_CELLS : MIN_CELLS);
}

/** Rows parsed from their HTML, sanitised as needed. */
export type ParseRows = (html: string) => HTMLTableRowElement[];

export class TableWindow {
  readonly view: HTMLDivElement;
  /** Where each body row's HTML ends. */
  private readonly ends: number[];
  /** The offset in the body HTML of the first row not in the table yet; null once whole. */
  missingFrom: number | null;
  private readonly shown: HTMLTableElement;
  private readonly head: HTMLTableSectionElement;
  private readonly shownBody: HTMLTableSectionElement;
  /** The columns drawn: those that reach into the pane. */
  private columns = 0;
  private measured = false;
  private rowHeight = ROW_HEIGHT_GUESS;
  private first = 0;
  private last = 0;
  private drawnRows = -1;
  private frame = 0;
  private readonly top: HTMLTableRowElement;
  private readonly bottom: HTMLTableRowElement;
  /** A hidden row after the top spacer when needed to keep each row's place even or odd as in the table (striping). */
  private readonly skip: HTMLTableRowElement;
  private readonly onScroll = () => this.update();

  /**
   * `body` is the table's body rows' HTML (see table-rows), of which the
   * table holds those before `inTable`.
   */
  constructor(
    readonly table: HTMLTableElement,
    private readonly root: HTMLElement,
    readonly body: string,
    inTable: number,
    private readonly parse: ParseRows,
    ends: number[],
  ) {
    this.ends = ends;
    this.missingFrom = inTable < body.length ? inTable : null;
    this.view = document.createElement("div");
    this.view.className = WINDOW_CLASS;
    this.shown = document.createElement("table");
    this.head = this.shown.createTHead();
    this.shownBody = this.shown.createTBody();
    this.view.appendChild(this.shown);
    this.top = this.spacer();
    this.bottom = this.spacer();
    this.skip = document.createElement("tr");
    this.skip.hidden = true;
    table.setAttribute(WINDOW_ATTRIBUTE, "");
    root.addEventListener("scroll", this.onScroll, { passive: true });
    this.update();
  }

  private allColumns(): number {
    return this.table.tHead?.rows[0]?.cells.length ?? 0;
  }

  /** The first shown cells of rows first to last (exclusive), from their HTML. */
  private rowsFrom(first: number, last: number): HTMLTableRowElement[] {
    if (last <= first) return [];
    const html = this.body.slice(first > 0 ? this.ends[first - 1]! : 0, this.ends[last - 1]!);
    const cut = firstCells(html, this.columns);
    const rows = this.parse(cut ?? html);
    if (cut === null) for (const tr of rows) while (tr.cells.length > this.columns) tr.deleteCell(-1);
    return rows;
  }

  /** Draws the rows near the view in the next frame (after rows came or the pane scrolled). */
  update(): void {
    if (this.frame) return;
    this.frame = requestAnimationFrame(() => {
      this.frame = 0;
      if (!this.view.isConnected) {
        // Replaced by a newer render (or not placed yet: a later update draws).
        if (this.drawnRows >= 0) this.root.removeEventListener("scroll", this.onScroll);
        return;
      }
      this.draw();
    });
  }

  private draw(): void {
    // A pane grown wider than the columns drawn gets more of them.
    if (this.drawnRows >= 0 && this.columns < this.allColumns() && this.headRight() < this.root.getBoundingClientRect().right) this.drawnRows = -1;
    if (this.drawnRows < 0) {
      this.drawHead();
      this.first = this.last = 0;
    }
    const n = this.ends.length;
    const headHeight = this.head.offsetHeight;
    const above = this.root.getBoundingClientRect().top - this.view.getBoundingClientRect().top - headHeight;
    const from = Math.max(0, Math.min(n, Math.floor(above / this.rowHeight)));
    const to = Math.min(n, from + Math.ceil(this.root.clientHeight / this.rowHeight) + 1);
    if (n !== this.drawnRows || to <= this.first || from >= this.last) {
      // The rows in view alone first: the margins come a few rows a frame.
      this.drawRows(from, to, n);
    } else {
      const [low, high] = [Math.max(0, from - MARGIN_ROWS), Math.min(n, to + MARGIN_ROWS)];
      const first = Math.max(low, Math.min(from, this.first - GROW_ROWS));
      const last = Math.min(high, Math.max(to, this.last + GROW_ROWS));
      if (first !== this.first || last !== this.last) this.drawRows(first, last, n);
    }
    if (this.first > Math.max(0, from - MARGIN_ROWS) || this.last < Math.min(n, to + MARGIN_ROWS)) this.update();
  }

  /** The header cells of the columns that reach into the pane. */
  private drawHead(): void {
    const source = this.table.tHead?.rows[0];
    const all = this.allColumns();
    const tr = document.createElement("tr");
    this.head.replaceChildren(tr);
    this.shownBody.replaceChildren();
    const pane = this.root.getBoundingClientRect();
    // A pane not laid out yet has no edge: as many columns as a wide one shows.
    const [right, most] = pane.width > 0 ? [pane.right, all] : [Infinity, Math.min(all, WIDE_COLUMNS)];
    const key = `${pane.width} ${source?.innerHTML} ${this.body.slice(0, this.ends[0] ?? 0)}`;
    if (source && lastFit?.key === key) {
      for (let c = 0; c < lastFit.columns; c++) tr.appendChild(source.cells[c]!.cloneNode(true));
      this.columns = lastFit.columns;
      this.drawnRows = 0;
      return;
    }
    // A column is as wide as its widest cell: the header with the first row shows how many reach in.
    let c = 0;
    let sample: HTMLTableRowElement | undefined;
    while (source && c < most && this.headRight() < right) {
      const step = c === 0 && pane.width > 0 ? Math.ceil(pane.width / NARROW_CELL) + 1 : HEAD_STEP;
      for (const end = Math.min(most, c + step); c < end; c++) tr.appendChild(source.cells[c]!.cloneNode(true));
      this.columns = c;
      sample = this.rowsFrom(0, Math.min(1, this.ends.length))[0];
      if (sample) this.shownBody.replaceChildren(sample);
    }
    const edge = (k: number) => Math.max(tr.cells[k]!.getBoundingClientRect().right, sample?.cells[k]?.getBoundingClientRect().right ?? -Infinity);
    while (c > 1 && edge(c - 2) >= right) tr.deleteCell(--c);
    this.shownBody.replaceChildren();
    this.columns = c;
    this.drawnRows = 0;
    lastFit = { key, columns: c };
  }

  private headRight(): number {
    const last = this.head.rows[0]?.lastElementChild;
    return last ? last.getBoundingClientRect().right : -Infinity;
  }

  private spacer(): HTMLTableRowElement {
    const tr = document.createElement("tr");
    tr.setAttribute("aria-hidden", "true");
    tr.insertCell().style.cssText = "padding:0;border:none;background:none";
    return tr;
  }

  /** Draws rows first to last (exclusive) of n, keeping those already drawn that stay. */
  private drawRows(first: number, last: number, n: number): void {
    const body = this.shownBody;
    const whole = n !== this.drawnRows || last <= this.first || first >= this.last || this.first === this.last;
    const added: HTMLTableRowElement[] = [];
    if (whole) {
      added.push(...this.rowsFrom(first, last));
      body.replaceChildren(this.top, ...added, this.bottom);
    } else {
      for (let r = this.first; r < first; r++) (this.skip.isConnected ? this.skip : this.top).nextElementSibling!.remove();
      for (let r = last; r < this.last; r++) this.bottom.previousElementSibling!.remove();
    }
    if (((first + 1) % 2 === 1) !== this.skip.isConnected) {
      if (this.skip.isConnected) this.skip.remove();
      else this.top.after(this.skip);
    }
    if (!whole) {
      const above = this.rowsFrom(first, Math.min(this.first, last));
      const below = this.rowsFrom(Math.max(this.last, first), last);
      (this.skip.isConnected ? this.skip : this.top).after(...above);
      this.bottom.before(...below);
      added.push(...above, ...below);
    }
    this.top.cells[0]!.colSpan = this.bottom.cells[0]!.colSpan = this.columns;
    this.spacerHeights(first, n - last);
    this.first = first;
    this.last = last;
    this.drawnRows = n;
    if (added.length > 0) this.measure(added);
  }

  /** Row height from the rows drawn first. */
  private measure(drawn: HTMLTableRowElement[]): void {
    if (this.measured) return;
    const height = (drawn[drawn.length - 1]!.getBoundingClientRect().bottom - drawn[0]!.getBoundingClientRect().top) / drawn.length;
    this.measured = true;
    if (height > 0 && height !== this.rowHeight) {
      // The spacers at the measured height; rows are drawn again only if the view now needs others.
      this.rowHeight = height;
      this.spacerHeights(this.first, this.drawnRows - this.last);
      this.update();
    }
  }

  private spacerHeights(above: number, below: number): void {
    this.top.cells[0]!.style.height = `${above * this.rowHeight}px`;
    this.bottom.cells[0]!.style.height = `${below * this.rowHeight}px`;
  }
}
