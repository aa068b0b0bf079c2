// Runs the page tests: type check, pure logic (compiled with esbuild) and the
// browser tests against the built page. Options: --unit, --browser (default both).
// Ends with node's test summary; exits non-zero on any failure.
import * as esbuild from "esbuild";
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");
const args = new Set(process.argv.slice(2));
const runUnit = !args.has("--browser") || args.has("--unit");
const runBrowser = !args.has("--unit") || args.has("--browser");

function listTests(dir, suffix) {
  if (!fs.existsSync(dir)) return [];
  return fs
    .readdirSync(dir)
    .filter((f) => f.endsWith(suffix))
    .sort()
    .map((f) => path.join(dir, f));
}

const files = [];
if (runUnit) {
  const tsc = spawnSync(
    process.execPath,
    [path.join(root, "node_modules", "typescript", "bin", "tsc"), "-p", path.join(root, "tests", "tsconfig.json"), "--noEmit"],
    { stdio: "inherit" },
  );
  if (tsc.status !== 0) {
    console.error("type check failed");
    console.log("0 passed, 1 failed");
    process.exit(1);
  }
  const outdir = path.join(root, "test-results", "unit");
  fs.rmSync(outdir, { recursive: true, force: true });
  const entries = listTests(path.join(root, "tests", "unit"), ".test.ts");
  await esbuild.build({
    entryPoints: entries,
    outdir,
    bundle: true,
    platform: "node",
    format: "esm",
    target: "node18",
    outExtension: { ".js": ".mjs" },
    packages: "external",
    logLevel: "error",
  });
  files.push(...listTests(outdir, ".test.mjs"));
}
if (runBrowser) files.push(...listTests(path.join(root, "tests", "browser"), ".test.mjs"));

// Human-readable output on the console, TAP in a file for the closing count.
const tapFile = path.join(root, "test-results", "results.tap");
fs.mkdirSync(path.dirname(tapFile), { recursive: true });
const result = spawnSync(
  process.execPath,
  [
    "--test",
    "--test-reporter=spec",
    "--test-reporter-destination=stdout",
    "--test-reporter=tap",
    `--test-reporter-destination=${tapFile}`,
    ...files,
  ],
  { stdio: "inherit", cwd: root },
);
const tap = fs.existsSync(tapFile) ? fs.readFileSync(tapFile, "utf8") : "";
const count = (key) => Number((tap.match(new RegExp(`^# ${key} (\\d+)$`, "m")) ?? [])[1] ?? 0);
const failed = count("fail") + count("cancelled");
console.log(`${count("pass")} passed, ${failed} failed`);
process.exit(result.status === 0 && failed === 0 ? 0 : 1);
