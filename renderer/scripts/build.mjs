// Builds the page into dist/renderer at the repository root (or --outdir DIR):
// index.html (copied byte for byte: the server hashes its inline script),
// index.css (KaTeX rules, bundled interface fonts, the page's styles),
// index.js (ES module) with shared "chunk-<hash>" chunks and on-demand language
// packages, mermaid.min.js (classic script) and the font files.
import * as esbuild from "esbuild";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { markdownReusePlugin } from "./markdown-reuse.mjs";
import { markedMaskingPlugin } from "./marked-masking.mjs";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");

function parseArgs(argv) {
  const opts = { outdir: path.resolve(root, "..", "dist", "renderer"), quiet: false };
  for (let i = 0; i < argv.length; i++) {
    if (argv[i] === "--outdir") opts.outdir = path.resolve(argv[++i]);
    else if (argv[i] === "--quiet") opts.quiet = true;
    else throw new Error(`unknown argument: ${argv[i]}`);
  }
  return opts;
}

// WebKitGTK and Chromium both read woff2; the woff and ttf fallbacks of the font
// packages would only make the page table larger.
const woff2Only = {
  name: "woff2-only",
  setup(build) {
    build.onLoad({ filter: /[\\/]node_modules[\\/](@fontsource[\\/][^\\/]+|katex[\\/]dist)[\\/].*\.css$/ }, (args) => {
      const css = fs.readFileSync(args.path, "utf8");
      const stripped = css.replace(/,\s*url\([^)]*\.(?:woff|ttf)\)\s*format\(\s*["'][a-z]+["']\s*\)/g, "");
      return { contents: stripped, loader: "css", resolveDir: path.dirname(args.path) };
    });
  },
};

function walk(dir) {
  const out = [];
  for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
    const full = path.join(dir, entry.name);
    if (entry.isDirectory()) out.push(...walk(full));
    else out.push(full);
  }
  return out;
}

export async function build({ outdir, quiet }) {
  fs.rmSync(outdir, { recursive: true, force: true });
  fs.mkdirSync(outdir, { recursive: true });

  const common = {
    bundle: true,
    minify: true,
    outdir,
    logLevel: quiet ? "error" : "warning",
    legalComments: "eof",
    charset: "utf8",
  };

  await esbuild.build({
    ...common,
    entryPoints: { index: path.join(root, "src", "index.ts"), "render-worker": path.join(root, "src", "preview", "render-worker.ts"), "tree-worker": path.join(root, "src", "bridge", "tree-worker.ts") },
    format: "esm",
    splitting: true,
    target: ["es2022"],
    platform: "browser",
    entryNames: "[name]",
    chunkNames: "chunk-[hash]",
    define: { "process.env.NODE_ENV": '"production"' },
    plugins: [markdownReusePlugin, markedMaskingPlugin],
  });

  await esbuild.build({
    ...common,
    entryPoints: { index: path.join(root, "src", "styles", "index.css") },
    entryNames: "[name]",
    assetNames: "[name]-[hash]",
    loader: { ".woff2": "file", ".woff": "file", ".ttf": "file" },
    plugins: [woff2Only],
  });

  fs.copyFileSync(path.join(root, "index.html"), path.join(outdir, "index.html"));
  fs.copyFileSync(
    path.join(root, "node_modules", "mermaid", "dist", "mermaid.min.js"),
    path.join(outdir, "mermaid.min.js"),
  );

  const files = walk(outdir);
  const size = (f) => fs.statSync(f).size;
  const total = files.reduce((sum, f) => sum + size(f), 0);
  const summary = {
    files: files.length,
    totalBytes: total,
    indexJsBytes: size(path.join(outdir, "index.js")),
    indexCssBytes: size(path.join(outdir, "index.css")),
    mermaidBytes: size(path.join(outdir, "mermaid.min.js")),
  };
  if (!quiet) {
    console.log(
      `dist/renderer: ${summary.files} files, ${summary.totalBytes} bytes; index.js ${summary.indexJsBytes} bytes; ` +
        `index.css ${summary.indexCssBytes} bytes; mermaid.min.js ${summary.mermaidBytes} bytes`,
    );
  }
  return summary;
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  build(parseArgs(process.argv.slice(2))).catch((err) => {
    console.error(err instanceof Error ? err.message : err);
    process.exit(1);
  });
}
