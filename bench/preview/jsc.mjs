#!/usr/bin/env node
// The preview's Markdown pipeline in WebKit's JavaScript engine without a window:
// bundles jsc-pipeline.ts and runs it in `jsc` (libjavascriptcoregtk-4.0-bin).
//     node bench/preview/jsc.mjs
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { createRequire } from "node:module";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
const renderer = path.resolve(here, "..", "..", "renderer");
const esbuild = createRequire(path.join(renderer, "package.json"))("esbuild");
const dir = fs.mkdtempSync(path.join(os.tmpdir(), "quillet-jsc-"));
const bundle = path.join(dir, "pipeline.js");
await esbuild.build({
  entryPoints: [path.join(here, "jsc-pipeline.ts")],
  bundle: true,
  format: "iife",
  outfile: bundle,
  nodePaths: [path.join(renderer, "node_modules")],
  define: { "process.env.NODE_ENV": '"production"' },
  logLevel: "error",
});
const run = path.join(dir, "run.js");
fs.writeFileSync(run, 'runPipeline().catch((e) => print("failed: " + e));\n');
const jsc = spawnSync("jsc", [bundle, run], { stdio: "inherit" });
fs.rmSync(dir, { recursive: true, force: true });
process.exit(jsc.status ?? 1);
