// The files of tests/contract at the repository root, which the program's tests read too.
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

/** The nearest `relative` path above this module (its bundled copy included). */
export function findUp(relative: string): string {
  let dir = path.dirname(fileURLToPath(import.meta.url));
  for (;;) {
    const candidate = path.join(dir, relative);
    if (fs.existsSync(candidate)) return candidate;
    const parent = path.dirname(dir);
    if (parent === dir) throw new Error(`${relative} not found`);
    dir = parent;
  }
}

/** The parsed JSON of tests/contract/<name>. */
export function readContract(name: string): unknown {
  return JSON.parse(fs.readFileSync(findUp(`tests/contract/${name}`), "utf8"));
}
