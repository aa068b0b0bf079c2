import { test } from "node:test";
import assert from "node:assert/strict";
import {
  PICKER_LIMIT,
  filterPickerItems,
  findQuery,
  flattenFiles,
  groupMatches,
  moveSelection,
  resultCountText,
  type PickerItem,
} from "../../src/find/find-logic";
import { buildExportHtml, exportFileName, exportTitle, replaceMermaidFences } from "../../src/export/export-logic";
import type { FileEntry } from "../../src/shared/schemas";

const file = (path: string): FileEntry => ({ name: path.slice(path.lastIndexOf("/") + 1), path, type: "file" });
const dir = (path: string, children: FileEntry[]): FileEntry => ({ name: path.slice(path.lastIndexOf("/") + 1), path, type: "directory", children });

test("flattenFiles: every file, depth first, a folder's files where the folder stands", () => {
  const tree = [dir("/w/a", [file("/w/a/x.md"), dir("/w/a/b", [file("/w/a/b/y.md")]), dir("/w/a/empty", [])]), file("/w/z.md")];
  assert.deepEqual(flattenFiles(tree).map((f) => f.path), ["/w/a/x.md", "/w/a/b/y.md", "/w/z.md"]);
  assert.deepEqual(flattenFiles([]), []);
});

test("picker filter: case-insensitive substring of the label only, in order, at most 80", () => {
  const items: PickerItem[] = ["readme.md", "Notes.md", "README-old.md", "other.md"].map((label) => ({ label, description: "docs/" + label, data: label }));
  const labels = (q: string) => filterPickerItems(items, q).map((i) => i.label);
  assert.deepEqual(labels("READ"), ["readme.md", "README-old.md"]);
  assert.deepEqual(labels("docs"), [], "the description is not searched");
  assert.deepEqual(labels(""), ["readme.md", "Notes.md", "README-old.md", "other.md"]);
  assert.deepEqual(labels(".*"), [], "a pattern-looking filter is plain text");
  assert.deepEqual(labels("e.m"), ["readme.md"], "a dot is a dot");
  const many: PickerItem[] = Array.from({ length: 200 }, (_, i) => ({ label: `f${i}.md`, data: i }));
  const shown = filterPickerItems(many, "");
  assert.equal(shown.length, PICKER_LIMIT);
  assert.equal(shown[79]!.label, "f79.md");
  assert.equal(moveSelection(0, -1, shown.length), 79, "Arrow Up from the first wraps to the 80th");
  assert.equal(moveSelection(79, 1, 80), 0);
  assert.equal(moveSelection(0, 1, 0), 0);
  assert.equal(filterPickerItems(many, "x".repeat(1000)).length, 0);
});

test("search grouping, counts and the highlighted occurrence", () => {
  const m = (filePath: string, line: number, text: string) => ({ filePath, line, text });
  const groups = groupMatches([m("/w/a.md", 1, "x"), m("/w/b.md", 4, "y"), m("/w/a.md", 9, "z")]);
  assert.deepEqual(groups.map((g) => [g.filePath, g.matches.map((x) => x.line)]), [["/w/a.md", [1, 9]], ["/w/b.md", [4]]]);
  assert.deepEqual([0, 1, 2, 3].map(resultCountText), ["No results", "1 result", "2 results", "3 results"]);
  const cases: Array<[string, string, [number, number] | null]> = [
    ["Hello World", "world", [6, 11]],
    ["a.b a+b", "a+b", [4, 7]],
    ["(x) [y]", "[Y]", [4, 7]],
    ["no match", "zz", null],
    ["İstanbul ist", "ist", [9, 12]],
    ["x", "", null],
  ];
  for (const [text, q, at] of cases) assert.deepEqual(findQuery(text, q), at, `${text} / ${q}`);
});

test("export names and title", () => {
  const cases: Array<[string, string, string, string]> = [
    // path, title, html name, docx name
    ["/w/notes.md", "notes", "notes.html", "notes.docx"],
    ["/w/notes", "notes", "notes", "notes"],
    ["/w/a.b.md", "a.b", "a.b.html", "a.b.docx"],
    ["C:\\w\\doc.markdown", "doc", "doc.html", "doc.docx"],
    ["gist://abc123/snippet.md", "snippet", "snippet.html", "snippet.docx"],
  ];
  for (const [path, title, html, docx] of cases) {
    assert.equal(exportTitle(path), title, path);
    assert.equal(exportFileName(path, ".html"), html, path);
    assert.equal(exportFileName(path, ".docx"), docx, path);
  }
});

test("replaceMermaidFences", () => {
  const two = ["# T", "```mermaid", "graph TD; A-->B", "```", "mid", "  ```mermaid  ", "graph LR; C-->D", "```", "end"].join("\n");
  assert.equal(replaceMermaidFences(two, 2), ["# T", "![diagram](export-image-0)", "", "mid", "![diagram](export-image-1)", "", "end"].join("\n"));
  assert.equal(replaceMermaidFences(two, 1), ["# T", "![diagram](export-image-0)", "", "mid", "  ```mermaid  ", "graph LR; C-->D", "```", "end"].join("\n"));
  assert.equal(replaceMermaidFences(two, 0), two);
  const open = "```mermaid\ngraph TD\nno close";
  assert.equal(replaceMermaidFences(open, 1), open, "an unclosed fence stays");
  const tilde = "~~~mermaid\ngraph TD\n~~~";
  assert.equal(replaceMermaidFences(tilde, 1), tilde, "tilde fences are not replaced");
  // A diagram that failed keeps its source; the next keeps its own picture.
  assert.equal(replaceMermaidFences(two, [null, 0]), ["# T", "```mermaid", "graph TD; A-->B", "```", "mid", "![diagram](export-image-0)", "", "end"].join("\n"));
});

test("buildExportHtml: standalone page with escaped title and palette colours", () => {
  const page = buildExportHtml("<p>body</p>", "x < y > z & w");
  const lines = page.split("\n");
  assert.equal(lines[0], "<!DOCTYPE html>");
  assert.ok(page.includes("<title>x &lt; y &gt; z & w</title>"));
  assert.ok(
    page.includes(
      '</head><body><div id="preview-pane"><div class="preview-content">\n<p>body</p>\n</div></div></body></html>',
    ),
  );
  assert.ok(page.includes(".hljs-keyword,.hljs-selector-tag{color:#a0459b}"));
  assert.ok(page.includes(".katex-html{display:none}"), "math shows once without KaTeX's style sheet");
  assert.ok(!/<link|<script/.test(page), "no outside style sheet or script");
});
