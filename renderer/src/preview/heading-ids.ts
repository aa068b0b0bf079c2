// Heading ids: the preview's rules, shared by the table of contents so that
// its links land on the rendered headings.

/**
 * Lower-case, trim, drop "<...>" tags, drop every character other than word
 * characters, whitespace and "-", then turn each whitespace run into "-".
 */
export function headingSlug(raw: string): string {
  return raw
    .toLowerCase()
    .trim()
    .replace(/<[^>]*>/g, "")
    .replace(/[^\w\s-]/g, "")
    .replace(/\s+/g, "-");
}

/** Hands out unique ids: the first use of a base id as is, then base-1, base-2, ... */
export class HeadingIdRegistry {
  private readonly counts = new Map<string, number>();

  reset(): void {
    this.counts.clear();
  }

  unique(base: string): string {
    const n = this.counts.get(base) ?? 0;
    this.counts.set(base, n + 1);
    return n === 0 ? base : `${base}-${n}`;
  }
}
