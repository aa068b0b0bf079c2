import type { Tree } from "@lezer/common";

/** A syntax tree as "Name:from-to" per node, in document order: trees compare as lists. */
export function shape(tree: Tree): string[] {
  const out: string[] = [];
  tree.iterate({ enter: (n) => void out.push(`${n.name}:${n.from}-${n.to}`) });
  return out;
}
