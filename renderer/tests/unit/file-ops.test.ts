import { test } from "node:test";
import assert from "node:assert/strict";
import {
  markdownNameFor,
  mergeDocuments,
  nameProblem,
  sanitizeFileName,
  splitFrontmatter,
  splitOnHeading,
} from "../../src/shared/file-ops";
import { compactChain, flatRows, flattenFiles, formatShortDate, selfContainingMove, treeRows } from "../../src/shared/file-tree";
import { localPanelMenu, type LocalMenuHandlers } from "../../src/components/context-menu";
import type { FileEntry } from "../../src/shared/schemas";

const file = (path: string, modifiedAt?: number): FileEntry => ({
  name: path.slice(path.lastIndexOf("/") + 1),
  path,
  type: "file",
  ...(modifiedAt === undefined ? {} : { modifiedAt }),
});
const dir = (path: string, children: FileEntry[]): FileEntry => ({
  name: path.slice(path.lastIndexOf("/") + 1),
  path,
  type: "directory",
  children,
});

// /w: a/b/c/{x.md}, d/{e/, y.md}, empty/{deeper/}, top.md
const TREE: FileEntry[] = [
  dir("/w/a", [dir("/w/a/b", [dir("/w/a/b/c", [file("/w/a/b/c/x.md", 3)])])]),
  dir("/w/d", [dir("/w/d/e", []), file("/w/d/y.md")]),
  dir("/w/empty", [dir("/w/empty/deeper", [])]),
  file("/w/top.md", 2),
];

test("splitFrontmatter", () => {
  assert.deepEqual(splitFrontmatter("---\ntitle: x\n---\nbody"), { frontmatter: "---\ntitle: x\n---\n", body: "body" });
  assert.deepEqual(splitFrontmatter("---\r\na: 1\r\n---\r\n\r\nrest"), { frontmatter: "---\r\na: 1\r\n---\r\n", body: "\r\nrest" });
  assert.deepEqual(splitFrontmatter("text\n---\na\n---\n"), { frontmatter: "", body: "text\n---\na\n---\n" });
  assert.deepEqual(splitFrontmatter("---\nunclosed"), { frontmatter: "", body: "---\nunclosed" });
});

test("splitOnHeading", () => {
  const titles = (text: string, level: number) => splitOnHeading(text, level).map((s) => s.title);
  // Front matter alone before the first heading becomes "intro"; without it there is none.
  const withFm = "---\nt: 1\n---\n## One\nfirst\n## Two\nsecond";
  assert.deepEqual(splitOnHeading(withFm, 2), [
    { title: "intro", content: "---\nt: 1\n---" },
    { title: "One", content: "## One\nfirst" },
    { title: "Two", content: "## Two\nsecond" },
  ]);
  assert.deepEqual(titles("## One\na\n## Two\nb", 2), ["One", "Two"]);
  // Exactly the level's hashes; a closing run of hashes is dropped from the title.
  assert.deepEqual(titles("lead\n# Top\n## Notes ##\nx\n### Deep\ny", 2), ["intro", "Notes"]);
  assert.deepEqual(titles("no headings here", 2), ["intro"]);
  assert.deepEqual(splitOnHeading("", 2), []);
  assert.deepEqual(titles("```\n## in code\n```\n## Real", 2), ["intro", "in code", "Real"], "fenced code is not skipped");
});

test("sanitizeFileName", () => {
  const cases: Array<[string, string]> = [
    ["Hello World", "hello-world"],
    ['a/b\\c:d*e?f"g<h>i|j', "abcdefghij"],
    ["  Tabs\tand\nlines  ", "-tabs-and-lines-"],
    ["???", ""],
    ["..hidden", "hidden"],
    ["שלום עולם", "שלום-עולם"],
    ["e\u0301te\u0301", "e\u0301te\u0301"],
  ];
  for (const [title, name] of cases) assert.equal(sanitizeFileName(title), name, title);
  assert.equal(sanitizeFileName("x".repeat(300)).length, 100);
  const wide = sanitizeFileName("界".repeat(100));
  assert.ok(new TextEncoder().encode(wide).length <= 240, "fits a file name with .md");
  const emoji = sanitizeFileName("😀".repeat(60));
  assert.ok(!/[\uD800-\uDBFF]$/.test(emoji), "no half surrogate pair");
});

test("mergeDocuments", () => {
  const docs = [
    { fileName: "one.md", content: "---\nkeep: 1\n---\n# One\n\n" },
    { fileName: "two.notes.md", content: "---\ndrop: 2\n---\nTwo body\n" },
    { fileName: "three.md", content: "\n\nThree\n\n" },
  ];
  assert.equal(mergeDocuments(docs, "heading"), "---\nkeep: 1\n---\n# One\n\n# two.notes\n\nTwo body\n\n# three\n\nThree\n");
  assert.equal(mergeDocuments(docs, "horizontal-rule"), "---\nkeep: 1\n---\n# One\n\n---\n\nTwo body\n\n---\n\nThree\n");
  assert.equal(mergeDocuments(docs, "blank-line"), "---\nkeep: 1\n---\n# One\n\nTwo body\n\nThree\n");
  assert.equal(mergeDocuments(docs, "none"), "---\nkeep: 1\n---\n# One\nTwo body\nThree\n");
});

test("names typed by the user", () => {
  const cases: Array<[string, string | null]> = [
    ["notes.md", null],
    ["", "Name cannot be empty"],
    ["   ", "Name cannot be empty"],
    ["a/b.md", "Name contains invalid characters"],
    ["a\\b.md", "Name contains invalid characters"],
    ["a:b.md", "Name contains invalid characters"],
    [".hidden.md", "Name cannot start with a dot"],
    ["x".repeat(300), "Name is too long"],
    ["מסמך.md", null],
    ["cafe\u0301.md", null],
  ];
  for (const [name, problem] of cases) assert.equal(nameProblem(name), problem, JSON.stringify(name));
  assert.equal(nameProblem("x".repeat(253), true), "Name is too long", "the added .md counts");
  assert.equal(markdownNameFor("notes.txt"), "notes.md");
  assert.equal(markdownNameFor("notes.TEXT"), "notes.md");
});

test("flattenFiles and compact chains", () => {
  assert.deepEqual(
    flattenFiles(TREE).map((f) => f.path),
    ["/w/a/b/c/x.md", "/w/d/y.md", "/w/top.md"],
  );
  assert.deepEqual(compactChain(TREE[0]!).map((e) => e.name), ["a", "b", "c"]);
  assert.deepEqual(compactChain(TREE[1]!).map((e) => e.name), ["d"], "a folder and a file: no chain");
  assert.deepEqual(compactChain(TREE[2]!).map((e) => e.name), ["empty", "deeper"], "one-child test ignores the filter");
});

test("tree rows: chains, expansion, empty-folder filter and pins", () => {
  const rows = (expanded: string[], showEmptyFolders: boolean, pinned: string[] = []) =>
    treeRows(TREE, { expanded: new Set(expanded), showEmptyFolders, pinnedFolders: new Set(pinned) }).map(
      (r) => `${"  ".repeat("depth" in r ? r.depth : 0)}${r.kind === "dir" ? (r.open ? "v " : "> ") : ""}${r.label}`,
    );
  assert.deepEqual(rows([], true), ["> a \u203A b \u203A c", "> d", "> empty \u203A deeper", "top.md"]);
  assert.deepEqual(rows(["/w/a/b/c", "/w/d"], true), ["v a \u203A b \u203A c", "  x.md", "v d", "  > e", "  y.md", "> empty \u203A deeper", "top.md"]);
  assert.deepEqual(rows(["/w/d"], false), ["> a \u203A b \u203A c", "v d", "  y.md", "top.md"]);
  assert.deepEqual(rows(["/w/d"], false, ["/w/d/e"]), ["> a \u203A b \u203A c", "v d", "  > e", "  y.md", "top.md"]);
  const chain = treeRows(TREE, { expanded: new Set(), showEmptyFolders: true, pinnedFolders: new Set() })[0]!;
  assert.equal(chain.kind === "dir" && chain.path, "/w/a/b/c", "drops and expansion use the chain's last folder");
  assert.equal(chain.kind === "dir" && chain.rootPath, "/w/a", "a drag moves the chain's first folder");
});

test("flat rows: by name and by date, relative folders", () => {
  const byName = flatRows(TREE, "name", "/w");
  assert.deepEqual(byName.map((r) => [r.label, r.dir]), [["top.md", ""], ["x.md", "a/b/c/"], ["y.md", "d/"]]);
  const byDate = flatRows(TREE, "date", "/w").map((r) => r.label);
  assert.deepEqual(byDate, ["x.md", "top.md", "y.md"], "newest first, no time last");
  assert.equal(formatShortDate(new Date(2024, 0, 5, 12).getTime()), "Jan 5");
});

test("moves into the moved folder itself are found", () => {
  assert.equal(selfContainingMove(["/w/a"], "/w/a"), "/w/a");
  assert.equal(selfContainingMove(["/w/x.md", "/w/a"], "/w/a/b/c"), "/w/a");
  assert.equal(selfContainingMove(["/w/a"], "/w/ab"), null, "a sibling sharing the prefix");
  assert.equal(selfContainingMove(["/w/a/x.md"], "/w/d"), null);
});

test("local panel menus", () => {
  const log: string[] = [];
  const h = new Proxy({} as LocalMenuHandlers, {
    get: (_t, key: string) => (arg: unknown) => log.push(`${key}(${JSON.stringify(arg)})`),
  });
  const show = (entries: ReturnType<typeof localPanelMenu>) =>
    entries?.map((e) => `${e.separator ? "|" : ""}${e.label}${e.className === "danger" ? "!" : ""}`) ?? null;
  assert.deepEqual(show(localPanelMenu({ kind: "folder", path: "/w/d" }, [], "/w", h)), ["New File\u2026", "New Folder\u2026", "|Delete Folder!"]);
  const single = localPanelMenu({ kind: "file", path: "/w/d/y.md" }, ["/w/top.md", "/w/a/b/c/x.md"], "/w", h);
  assert.deepEqual(show(single), ["Rename\u2026", "Delete!", "|New File\u2026", "New Folder\u2026", "|Split on Header\u2026"], "unselected file: single menu");
  single![2]!.action();
  assert.deepEqual(log.splice(0), ['onCreateFile("/w/d")']);
  assert.deepEqual(show(localPanelMenu({ kind: "file", path: "/w/notes.TEXT" }, [], "/w", h))!.at(-1), "Convert to Markdown");
  const multi = localPanelMenu({ kind: "file", path: "/w/top.md" }, ["/w/d/y.md", "/w/top.md", "/w/a/b/c/x.md"], "/w", h);
  assert.deepEqual(show(multi), ["Merge Files\u2026", "|Delete 3 files!"]);
  multi![0]!.action();
  assert.deepEqual(log.splice(0), ['onMergeFiles(["/w/d/y.md","/w/top.md","/w/a/b/c/x.md"])'], "selection order");
  assert.deepEqual(show(localPanelMenu({ kind: "list" }, [], "/w", h)), ["New File\u2026", "New Folder\u2026"]);
  assert.equal(localPanelMenu({ kind: "list" }, [], null, h), null);
  assert.equal(localPanelMenu(null, [], "/w", h), null);
});
