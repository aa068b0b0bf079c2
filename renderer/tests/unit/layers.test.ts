import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

/**
 * The folders of src/ from the bottom up: a module imports from its own folder
 * and from folders of lower layers only, never from a folder of its own layer
 * or above.
 */
const LAYERS: readonly (readonly string[])[] = [
  ["shared"],
  ["bridge"],
  ["preview"],
  ["editor"],
  ["components", "dialogs", "find", "export"],
  ["app"],
];

function srcDir(): string {
  let dir = path.dirname(fileURLToPath(import.meta.url));
  for (;;) {
    const candidate = path.join(dir, "src", "app");
    if (fs.existsSync(candidate)) return path.dirname(candidate);
    const parent = path.dirname(dir);
    if (parent === dir) throw new Error("src/ not found");
    dir = parent;
  }
}

function modules(dir: string): string[] {
  return fs.readdirSync(dir, { withFileTypes: true }).flatMap((e) => {
    const full = path.join(dir, e.name);
    if (e.isDirectory()) return modules(full);
    return e.name.endsWith(".ts") ? [full] : [];
  });
}

/** The relative specifiers a module imports, statically, re-exports and `import()`s. */
function relativeImports(source: string): string[] {
  const found = new Set<string>();
  for (const m of source.matchAll(/(?:\bfrom\s+|\bimport\s*\(\s*|\bimport\s+)["'](\.{1,2}\/[^"']+)["']/g)) found.add(m[1]!);
  return [...found];
}

test("the import scanner sees every form of relative import", () => {
  const source = [
    'import { a } from "../shared/a";',
    "import type { B } from './b';",
    'import "../editor/idle-callback";',
    'const m = import("../preview/pipeline");',
    'export { c } from "../bridge/c";',
    'import x from "katex";',
  ].join("\n");
  assert.deepEqual(relativeImports(source).sort(), ["../bridge/c", "../editor/idle-callback", "../preview/pipeline", "../shared/a", "./b"]);
});

test("each folder of src/ imports only from layers below it", () => {
  const src = srcDir();
  const layerOf = new Map(LAYERS.flatMap((folders, i) => folders.map((f) => [f, i] as const)));
  const folders = fs.readdirSync(src, { withFileTypes: true }).filter((e) => e.isDirectory() && e.name !== "styles");
  for (const f of folders) assert.ok(layerOf.has(f.name), `src/${f.name} has a layer`);

  const wrong: string[] = [];
  for (const file of modules(src)) {
    const from = path.relative(src, file).split(path.sep)[0]!;
    const fromLayer = layerOf.get(from);
    if (fromLayer === undefined) continue; // index.ts, global.d.ts: the entry above every layer
    for (const spec of relativeImports(fs.readFileSync(file, "utf8"))) {
      const to = path.relative(src, path.resolve(path.dirname(file), spec)).split(path.sep)[0]!;
      if (to === from) continue;
      const toLayer = layerOf.get(to);
      if (toLayer === undefined || toLayer >= fromLayer) wrong.push(`${path.relative(src, file)} imports ${spec}`);
    }
  }
  assert.deepEqual(wrong, []);
});
