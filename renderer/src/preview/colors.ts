// Colour arithmetic for the diagram theme: "#rrggbb" in and out.
export function lighten(color: string, f: number): string {
  const m = /^#([0-9a-fA-F]{6})$/.exec(color.trim());
  if (!m) return color;
  const hex = m[1]!;
  const shift = Math.floor(255 * f + 0.5);
  let out = "#";
  for (let i = 0; i < 3; i++) {
    const c = parseInt(hex.slice(i * 2, i * 2 + 2), 16) + shift;
    out += Math.min(255, Math.max(0, c)).toString(16).padStart(2, "0");
  }
  return out;
}

export function darken(color: string, f: number): string {
  return lighten(color, -f);
}
