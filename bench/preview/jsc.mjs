#!/usr/bin/env node
// The preview's Markdown pipeline in WebKit's JavaScript engine without a window:
// bundles a bench entry (jsc-pipeline.ts unless named) and runs it in `jsc`
// (libjavascriptcoregtk-4.0-bin), with the page build's library patches.
//     node bench/preview/jsc.mjs [jsc-typing.ts]
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { createRequire } from "node:module";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
const renderer = path.resolve(here, "..", "..", "renderer");
const esbuild = createRequire(path.join(renderer, "package.json"))("esbuild");
const { markdownReusePlugin } = await import(path.join(renderer, "scripts", "markdown-reuse.mjs"));
const { markedMaskingPlugin } = await import(path.join(renderer, "scripts", "marked-masking.mjs"));
const entry = path.join(here, process.argv[2] ?? "jsc-pipeline.ts");
const dir = fs.mkdtempSync(path.join(os.tmpdir(), "quillet-jsc-"));
const bundle = path.join(dir, "pipeline.js");
await esbuild.build({
  entryPoints: [entry],
  bundle: true,
  format: "iife",
  outfile: bundle,
  nodePaths: [path.join(renderer, "node_modules")],
  define: { "process.env.NODE_ENV": '"production"' },
  logLevel: "error",
  plugins: [markdownReusePlugin, markedMaskingPlugin],
});
const run = path.join(dir, "run.js");
fs.writeFileSync(run, 'runBench().catch((e) => print("failed: " + e));\n');
const jsc = spawnSync("jsc", [bundle, run], { stdio: "inherit" });
fs.rmSync(dir, { recursive: true, force: true });
process.exit(jsc.status ?? 1);
