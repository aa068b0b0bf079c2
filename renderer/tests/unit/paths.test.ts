import { test } from "node:test";
import assert from "node:assert/strict";
import {
  basename,
  dirname,
  relativePath,
  resolveRelativePath,
  isMarkdownFile,
  isPlainTextFile,
} from "../../src/shared/paths";
import { isGistPath, parseGistPath, toGistPath } from "../../src/shared/gist-paths";

test("basename and dirname", () => {
  const cases: Array<[string, string, string]> = [
    // path, basename, dirname
    ["/home/u/notes.md", "notes.md", "/home/u"],
    ["dir/", "", "dir"],
    ["a\\b.md", "b.md", "a"],
    ["C:\\docs\\a.md", "a.md", "C:\\docs"],
    ["/notes.md", "notes.md", ""],
    ["notes.md", "notes.md", ""],
    ["", "", ""],
    ["/", "", ""],
    ["a/b\\c/d.md", "d.md", "a/b\\c"],
    ["gist://abc/f.md", "f.md", "gist://abc"],
  ];
  for (const [path, base, dir] of cases) {
    assert.equal(basename(path), base, `basename(${JSON.stringify(path)})`);
    assert.equal(dirname(path), dir, `dirname(${JSON.stringify(path)})`);
  }
});

test("relativePath", () => {
  const cases: Array<[string, string, string]> = [
    ["/w/sub/a.md", "/w", "sub/a.md"],
    ["/x/a.md", "/w", "/x/a.md"],
    ["/w/a.md", "", "/w/a.md"],
    ["", "", ""],
    ["/w", "/w", ""],
    ["C:\\w\\sub\\a.md", "C:\\w", "sub/a.md"],
    ["C:\\x\\a.md", "C:\\w", "C:\\x\\a.md"],
    // A sibling sharing the prefix is not inside the base.
    ["/w2/a.md", "/w", "/w2/a.md"],
    ["/work-old/n.md", "/work", "/work-old/n.md"],
    // A trailing separator on the base makes no difference.
    ["/w/sub/a.md", "/w/", "sub/a.md"],
    ["/a.md", "/", "a.md"],
  ];
  for (const [path, base, expected] of cases) {
    assert.equal(relativePath(path, base), expected, `relativePath(${path}, ${base})`);
  }
});

test("resolveRelativePath", () => {
  const cases: Array<[string, string, string]> = [
    ["/docs/a/b.md", "../c.md", "/docs/c.md"],
    ["/docs/a.md", "./x/./y.md", "/docs/x/y.md"],
    ["/docs/a.md", "../../../x.md", "x.md"],
    ["/docs/a.md", "/x.md", "/docs/x.md"],
    ["/docs/a.md", "img/p.png", "/docs/img/p.png"],
    ["/docs/a.md", "a//b.md", "/docs/a/b.md"],
    ["/docs/a.md", "", "/docs"],
    ["/docs/a.md", "..", ""],
    ["/notes.md", "x.md", "/x.md"],
    ["C:\\docs\\a.md", "..\\b.md", "C:/b.md"],
    ["gist://abc/f.md", "img.png", "gist://abc/img.png"],
  ];
  for (const [current, link, expected] of cases) {
    assert.equal(resolveRelativePath(current, link), expected, `resolveRelativePath(${current}, ${link})`);
  }
});

test("isMarkdownFile and isPlainTextFile", () => {
  const cases: Array<[string, boolean, boolean]> = [
    ["README.MD", true, false],
    ["notes.md.bak", false, false],
    ["a.markdown", true, false],
    ["a.mdown", true, false],
    ["a.mkd", true, false],
    ["a.MDX", true, false],
    ["LOG.TXT", false, true],
    ["a.text", false, true],
    ["md", false, false],
    [".md", true, false],
    ["", false, false],
    ["/dir.md/file", false, false],
  ];
  for (const [name, md, txt] of cases) {
    assert.equal(isMarkdownFile(name), md, `isMarkdownFile(${name})`);
    assert.equal(isPlainTextFile(name), txt, `isPlainTextFile(${name})`);
  }
});

test("gist paths", () => {
  assert.equal(isGistPath("gist://abc/f.md"), true);
  assert.equal(isGistPath("gist:/abc/f.md"), false);
  assert.equal(isGistPath("/home/a.md"), false);

  const cases: Array<[string, { gistId: string; filename: string } | null]> = [
    ["gist://abc", null],
    ["gist://", null],
    ["gist://abc/dir/f.md", { gistId: "abc", filename: "dir/f.md" }],
    ["gist://abc/f.md", { gistId: "abc", filename: "f.md" }],
    ["gist://abc/", { gistId: "abc", filename: "" }],
    ["gist:///f.md", { gistId: "", filename: "f.md" }],
    ["/home/a.md", null],
    ["", null],
  ];
  for (const [path, expected] of cases) {
    assert.deepEqual(parseGistPath(path), expected, `parseGistPath(${path})`);
  }

  assert.equal(toGistPath("abc", "f.md"), "gist://abc/f.md");
  assert.equal(toGistPath("abc", "a b/ü.md"), "gist://abc/a b/ü.md");
  assert.deepEqual(parseGistPath(toGistPath("id", "x/y.md")), { gistId: "id", filename: "x/y.md" });
});
