// Where a dragged tab ends: directly before or after the tab it is dropped on.

/** The final index of the tab at `from` dropped on the tab at `target`. */
export function dropIndex(from: number, target: number, after: boolean): number {
  const index = after ? target + 1 : target;
  return from < target ? index - 1 : index;
}

/** The index of the first rectangle that holds the point, edges included; -1 for none. */
export function hitIndex(rects: readonly { left: number; right: number; top: number; bottom: number }[], x: number, y: number): number {
  return rects.findIndex((r) => x >= r.left && x <= r.right && y >= r.top && y <= r.bottom);
}

/** The new active index after the tab at `from` moved to `to`. */
export function activeAfterMove(active: number, from: number, to: number): number {
  if (active === from) return to;
  if (from < active && to >= active) return active - 1;
  if (from > active && to <= active) return active + 1;
  return active;
}
