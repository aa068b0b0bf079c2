// The settings dialog's font size: 14 when not a number, else clamped to 8..72
// and rounded to the nearest whole number.
export function readFontSize(value: number | string): number {
  const n = typeof value === "number" ? value : value.trim() === "" ? Number.NaN : Number(value);
  if (!Number.isFinite(n)) return 14;
  return Math.round(Math.min(72, Math.max(8, n)));
}
