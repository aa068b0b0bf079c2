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
/** Header cells added at a time while looking for the pane's right edge. */
const HEAD_STEP = 16;
/** Rows drawn beyond the view on each side. */
const MARGIN_ROWS = 12;
/** Row height (px) assumed until one has been measured. */
const ROW_HEIGHT_GUESS = 40;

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
    if (from >= this.first && to <= this.last && n === this.drawnRows) return;
    this.drawRows(Math.max(0, from - MARGIN_ROWS), Math.min(n, to + MARGIN_ROWS), n);
  }

  /**
   * The header cells that reach into the pane. A column is at least as wide
   * as its header cell, so the rows need no more columns than these.
   */
  private drawHead(): void {
    const source = this.table.tHead?.rows[0];
    const all = this.allColumns();
    const tr = document.createElement("tr");
    this.head.replaceChildren(tr);
    this.shownBody.replaceChildren();
    const pane = this.root.getBoundingClientRect();
    // A pane not laid out yet has no edge: as many columns as a wide one shows.
    const [right, most] = pane.width > 0 ? [pane.right, all] : [Infinity, Math.min(all, WIDE_COLUMNS)];
    let c = 0;
    while (source && c < most && this.headRight() < right) {
      for (const end = Math.min(most, c + HEAD_STEP); c < end; c++) tr.appendChild(source.cells[c]!.cloneNode(true));
    }
    while (c > 1 && (tr.cells[c - 2] as HTMLElement).getBoundingClientRect().right >= right) tr.deleteCell(--c);
    this.columns = c;
    this.drawnRows = 0;
  }

  private headRight(): number {
    const last = this.head.rows[0]?.lastElementChild;
    return last ? last.getBoundingClientRect().right : -Infinity;
  }

  private spacer(height: number): HTMLTableRowElement {
    const tr = document.createElement("tr");
    tr.setAttribute("aria-hidden", "true");
    const td = tr.insertCell();
    td.colSpan = this.columns;
    td.style.cssText = `height:${height}px;padding:0;border:none;background:none`;
    return tr;
  }

  private drawRows(first: number, last: number, n: number): void {
    const out: HTMLTableRowElement[] = [this.spacer(first * this.rowHeight)];
    // Keeps every row's place among its siblings even or odd as in the table (striping).
    if ((first + 1) % 2 === 1) {
      const skip = document.createElement("tr");
      skip.hidden = true;
      out.push(skip);
    }
    out.push(...this.rowsFrom(first, last));
    out.push(this.spacer((n - last) * this.rowHeight));
    this.shownBody.replaceChildren(...out);
    this.first = first;
    this.last = last;
    this.drawnRows = n;
    if (last > first) this.measure(out.slice(out.length - 1 - (last - first), out.length - 1));
  }

  /** Row height from the rows drawn first. */
  private measure(drawn: HTMLTableRowElement[]): void {
    if (this.measured) return;
    const height = (drawn[drawn.length - 1]!.getBoundingClientRect().bottom - drawn[0]!.getBoundingClientRect().top) / drawn.length;
    this.measured = true;
    if (height > 0 && height !== this.rowHeight) {
      // The spacers at the measured height; rows are drawn again only if the view now needs others.
      this.rowHeight = height;
      this.spacerHeight(this.shownBody.firstElementChild, this.first);
      this.spacerHeight(this.shownBody.lastElementChild, this.drawnRows - this.last);
      this.update();
    }
  }

  private spacerHeight(spacer: Element | null, rows: number): void {
    (spacer as HTMLTableRowElement | null)?.cells[0]?.style.setProperty("height", `${rows * this.rowHeight}px`);
  }
}
