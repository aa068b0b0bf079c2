// An esbuild plugin for @lezer/markdown's incremental parse. At the top level of
// a document the parser reused only subtrees smaller than a quarter of the text
// before the current line, which is nothing at the document's start: every edit
// re-added each top-level block and rebuilt the whole tree, O(document) per key
// (hundreds of ms at 1 MB in WebKit). The document level reuses any subtree that
// the old parse left whole; nested blocks keep the library's rule. The build
// fails when the library's code no longer reads as expected.
import fs from "node:fs";

const TARGET = /[\\/]node_modules[\\/]@lezer[\\/]markdown[\\/]dist[\\/]index\.js$/;
const ORIGINAL = "let maxAnonSize = (cx.lineStart - cx.block.from) >> 2;";
const REPLACEMENT = "let maxAnonSize = cx.block.type == Type.Document ? 1e9 : (cx.lineStart - cx.block.from) >> 2;";

export function patchMarkdownReuse(source) {
  const at = source.indexOf(ORIGINAL);
  if (at < 0 || source.indexOf(ORIGINAL, at + 1) >= 0 || !source.includes("Type[Type[\"Document\"] = 1]")) {
    throw new Error("@lezer/markdown changed: review scripts/markdown-reuse.mjs");
  }
  return source.replace(ORIGINAL, REPLACEMENT);
}

export const markdownReusePlugin = {
  name: "markdown-reuse",
  setup(build) {
    build.onLoad({ filter: TARGET }, (args) => ({ contents: patchMarkdownReuse(fs.readFileSync(args.path, "utf8")), loader: "js" }));
  },
};
