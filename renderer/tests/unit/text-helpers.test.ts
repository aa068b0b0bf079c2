import { test } from "node:test";
import assert from "node:assert/strict";
import { countWords, extractHeadings, generateToc, slugify, toggleTaskCheckbox } from "../../src/editor/text-helpers";
import { markdownToHtml } from "../../src/preview/markdown";

test("word count and reading time", () => {
  const cases: Array<[string, number, number]> = [
    ["", 0, 1],
    ["   \n\t ", 0, 1],
    ["one", 1, 1],
    ["  two   words\n", 2, 1],
    [Array(225).fill("w").join(" "), 225, 1],
    [Array(226).fill("w").join("\n"), 226, 2],
    [Array(1234).fill("w").join(" "), 1234, 6],
  ];
  for (const [text, words, minutes] of cases) assert.deepEqual(countWords(text), { words, minutes }, JSON.stringify(text.slice(0, 20)));
});

test("extractHeadings", () => {
  const text = ["# C#", "#Title", "####### x", "## Two ##  ", "text", "###### Six", "#\tTab heading"].join("\n");
  assert.deepEqual(extractHeadings(text), [
    { level: 1, text: "C", line: 1 },
    { level: 2, text: "Two", line: 4 },
    { level: 6, text: "Six", line: 6 },
    { level: 1, text: "Tab heading", line: 7 },
  ]);
  assert.deepEqual(extractHeadings(""), []);
});

test("slugify gives the preview's heading ids", () => {
  const cases: Array<[string, string]> = [
    ["Hello, World!", "hello-world"],
    ["a -- b", "a----b"],
    ["snake_case", "snake_case"],
    ["Hello <em>World</em>!", "hello-world"],
    ["  Trim Me  ", "trim-me"],
    ["Ünïcode", "ncode"],
  ];
  for (const [text, slug] of cases) assert.equal(slugify(text), slug, text);
});

// Every link of a generated table of contents must name an id the preview gives.
test("generateToc links land on the rendered heading ids", () => {
  const docs = [
    "# Intro\n## Intro\n## Intro",
    "## Step 2\n## Step\n### Step",
    "# A -- B\n## snake_case\n## Hello, World!\n## Setup\n## Setup 1\n## Setup",
    "# **Bold** and `code`",
  ];
  for (const doc of docs) {
    const html = markdownToHtml(doc);
    const ids = [...html.matchAll(/<h\d id="([^"]*)"/g)].map((m) => m[1]);
    const anchors = [...generateToc(doc).matchAll(/\]\(#([^)]*)\)/g)].map((m) => m[1]);
    assert.deepEqual(anchors, ids, doc);
  }
  assert.equal(generateToc("## Two\n### Three\n## Four"), "- [Two](#two)\n  - [Three](#three)\n- [Four](#four)");
  assert.equal(generateToc("no headings"), "");
});

test("toggleTaskCheckbox numbers tasks as the preview does", () => {
  const doc = [
    "- [ ] first",
    "```",
    "- [ ] inside a fence",
    "```",
    "1. [ ] ordered",
    "> - [ ] quoted",
    "  * [X] indented star",
    "~~~md",
    "- [x] tilde fence",
    "~~~",
    "+ [ ] last",
  ].join("\n");
  // The preview renders five checkboxes: first, ordered, quoted, indented star, last.
  const boxes = (markdownToHtml(doc).match(/<input[^>]*type="checkbox"/g) ?? []).length;
  assert.equal(boxes, 5);
  const line = (text: string, n: number) => text.split("\n")[n];
  assert.equal(line(toggleTaskCheckbox(doc, 0, true), 0), "- [x] first");
  assert.equal(line(toggleTaskCheckbox(doc, 1, true), 4), "1. [x] ordered");
  assert.equal(line(toggleTaskCheckbox(doc, 2, true), 5), "> - [x] quoted");
  assert.equal(line(toggleTaskCheckbox(doc, 3, false), 6), "  * [ ] indented star");
  assert.equal(line(toggleTaskCheckbox(doc, 4, true), 10), "+ [x] last");
  assert.equal(toggleTaskCheckbox(doc, 5, true), doc, "past the last task");
  assert.equal(toggleTaskCheckbox(doc, -1, true), doc);
  assert.equal(toggleTaskCheckbox(doc, 0, false), doc, "already clear");
  assert.equal(toggleTaskCheckbox("- [ ]no space", 0, true), "- [ ]no space");
});
