// The built page's files: what the server's policy and the page table rely on.
import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { DIST_DIR, RENDERER_DIR } from "../support/browser.js";
import { inlineScripts, STYLE_NONCE_PLACEHOLDER } from "../support/static-server.js";

const read = (name) => fs.readFileSync(path.join(DIST_DIR, name), "utf8");
const files = () => fs.readdirSync(DIST_DIR).sort();

test("index.html: one inline script, the style nonce placeholder, no handler attributes or outside origins", () => {
  const html = read("index.html");
  assert.equal(inlineScripts(html).length, 1, "exactly one inline script (the pre-paint theme script)");
  const styles = [...html.matchAll(/<style\b([^>]*)>/g)].map((m) => m[1]);
  assert.deepEqual(styles, [` nonce="${STYLE_NONCE_PLACEHOLDER}"`]);
  assert.doesNotMatch(html, /\son[a-z]+\s*=/i, "no event-handler attributes");
  assert.doesNotMatch(html, /https?:\/\//i, "no outside origins");
  assert.doesNotMatch(html, /preconnect/i);
  assert.equal(html, fs.readFileSync(path.join(RENDERER_DIR, "index.html"), "utf8"), "copied unchanged");
});

test("index.css bundles its fonts as woff2 from the page itself", () => {
  const css = read("index.css");
  const urls = [...css.matchAll(/url\(\s*["']?([^"')]+)["']?\s*\)/g)].map((m) => m[1]);
  assert.ok(urls.length > 0);
  for (const url of urls) {
    assert.match(url, /^\.\/[^/]+\.woff2$/, `${url} is a bundled woff2 file`);
    assert.ok(fs.existsSync(path.join(DIST_DIR, url)), `${url} exists`);
  }
  for (const family of ["Outfit", "Sora", "JetBrains Mono", "KaTeX_Main", "KaTeX_AMS", "KaTeX_Size4"]) {
    assert.ok(css.includes(`font-family:${family}`) || css.includes(`font-family:"${family}"`), `${family} declared`);
  }
  assert.doesNotMatch(css, /@import|https?:\/\//, "no outside style sheets or origins");
  const katexFaces = files().filter((f) => f.startsWith("KaTeX_"));
  assert.equal(katexFaces.length, 20, "the 20 KaTeX faces");
});

test("scripts: index.js, the preview's render-worker.js and the tree-worker.js modules, hashed shared chunks, mermaid as a classic script, no code generation", () => {
  const names = files();
  const entries = ["index.js", "render-worker.js", "tree-worker.js", "mermaid.min.js"];
  for (const entry of entries) assert.ok(names.includes(entry), entry);
  for (const name of names.filter((n) => n.endsWith(".js") && !entries.includes(n))) {
    assert.match(name, /^chunk-[A-Z0-9]{8}\.js$/, `${name} is a hashed chunk`);
  }
  const hashed = names.filter((n) => !["index.html", "index.css", ...entries].includes(n));
  for (const name of hashed) assert.match(name, /-[A-Z0-9]{8}\.[a-z0-9]+$/, `${name} carries a content hash`);
  for (const name of names.filter((n) => n.endsWith(".js") && n !== "mermaid.min.js")) {
    const js = read(name);
    assert.doesNotMatch(js, /\bnew Function\s*\(|\beval\s*\(/, `${name} generates no code`);
    assert.doesNotMatch(js, /\bcreateObjectURL\b/, `${name} makes no blob: URLs`);
  }
});
