// Cutting a rendered table's HTML into groups of body rows, so a big table is
// sanitised and inserted a group at a time. A table row is one source line, so
// "</tr>\n" ends a row and never stands inside a cell.

export interface TableParts {
  /** Up to and including "<tbody>". */
  head: string;
  /** The body rows, each "<tr>\n…</tr>\n". */
  body: string;
  /** From "</tbody>" to the end. */
  tail: string;
}

const HEAD_END = "</thead>\n<tbody>";
const TAIL = "</tbody></table>\n";
const ROW_END = "</tr>\n";

/** The parts of a rendered table's HTML; null when the HTML is not one table with body rows. */
export function tableParts(html: string): TableParts | null {
  if (!html.startsWith("<table>\n<thead>\n") || !html.endsWith(TAIL)) return null;
  const headEnd = html.indexOf(HEAD_END);
  if (headEnd < 0) return null;
  const bodyStart = headEnd + HEAD_END.length;
  const bodyEnd = html.length - TAIL.length;
  if (bodyEnd <= bodyStart || !html.startsWith("<tr>\n", bodyStart) || !html.endsWith(ROW_END, bodyEnd)) return null;
  return { head: html.slice(0, bodyStart), body: html.slice(bodyStart, bodyEnd), tail: html.slice(bodyEnd) };
}

/** The end of a group of whole rows from `from` of about `bytes` (at least one row). */
export function rowsEnd(body: string, from: number, bytes: number): number {
  const end = body.indexOf(ROW_END, Math.min(body.length, Math.max(from, from + bytes - ROW_END.length)));
  return end < 0 ? body.length : end + ROW_END.length;
}

/**
 * Whether body rows hold only plain cells: our own row and cell tags (with an
 * alignment at most) around text without markup. Such rows need no sanitising.
 */
const PLAIN_ROWS = /^(?:<tr>\n(?:<t[dh](?: align="(?:left|right|center)")?>[^<>]*<\/t[dh]>\n)*<\/tr>\n)*$/;

export function plainRows(rows: string): boolean {
  return PLAIN_ROWS.test(rows);
}

/** Whether a table's head (see TableParts) holds only plain cells. */
export function plainHead(head: string): boolean {
  return plainRows(head.slice("<table>\n<thead>\n".length, head.length - HEAD_END.length));
}

/** The number of header cells in a table's head (see TableParts). */
export function headCells(head: string): number {
  let n = 0;
  for (let at = head.indexOf("</th>"); at >= 0; at = head.indexOf("</th>", at + 5)) n++;
  return n;
}

/** The end offset of each row of a table's body HTML. */
export function rowEnds(body: string): number[] {
  const ends: number[] = [];
  for (let at = body.indexOf(ROW_END); at >= 0; at = body.indexOf(ROW_END, at + ROW_END.length)) ends.push(at + ROW_END.length);
  return ends;
}

/**
 * Plain rows cut to their first `count` cells (a plain cell is one line), or
 * null when the rows are not plain: they are then parsed whole.
 */
export function firstCells(rows: string, count: number): string | null {
  let out = "";
  for (let start = 0; start < rows.length; ) {
    let end = rows.indexOf(ROW_END, start);
    if (end < 0) return null;
    end += ROW_END.length;
    let cut = start + "<tr>\n".length;
    for (let c = 0; c < count && cut < end - ROW_END.length; c++) cut = rows.indexOf("\n", cut) + 1;
    out += rows.slice(start, cut) + ROW_END;
    start = end;
  }
  return plainRows(out) ? out : null;
}
