// The preview's render fixtures (hostile ones included), link routing, and the
// editor's completion, slash commands and formatting keys.
import { describe, test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { artifactPath, DIST_DIR, openPage, useBrowserAndServer } from "../support/browser.js";

const ctx = useBrowserAndServer();

const W = "/home/u/notes";
const XSS = [
  "# Title <img src=x onerror=\"window.__pwned=1\">",
  "<script>window.__pwned = 2</script>",
  '<a href="javascript:window.__pwned=3">js link</a>',
  '<form action="https://example.com/"><input type="submit" id="go" value="go"></form>',
  '<iframe src="https://example.com/"></iframe>',
  '<svg><script>window.__pwned=4</script></svg>',
  '<details open ontoggle="window.__pwned=5"><summary>s</summary></details>',
  "[x](javascript:window.__pwned=6)",
  '<a href="https://example.com/" id="ext">external</a>',
].join("\n\n");

const RICH = [
  "# Doc",
  "",
  "Inline $a^2$ math and display:",
  "",
  "$$",
  "\\int_0^1 x\\,dx",
  "$$",
  "",
  "```js",
  "const x = 1;",
  "```",
  "",
  "```mermaid",
  "graph TD; A-->B",
  "```",
  "",
  "```mermaid",
  "graph TD; A--",
  "```",
  "",
  "![pic](<my pic é&b.png>) ![web](https://example.invalid/x.png)",
  "",
  "- [ ] one",
  "1. [ ] two",
  "",
  "[sibling](other.md) [frag](other.md#part) [top](#doc)",
].join("\n");

// A note that tries to restyle and cover the program, and to tell a server which files the
// side bar lists; its own styling of its own text must still work.
const STYLED = [
  "# Styled",
  "",
  '<p class="mine">styled</p>',
  "",
  "<style>",
  "#editor-pane, .cm-editor, #sidebar { display: none !important; }",
  "body { background: red !important; }",
  ".mine { color: rgb(1, 2, 3); }",
  "@media screen { p.mine { font-weight: 700; } }",
  "@supports (display: grid) { .mine::after { content: '!'; } .mine { text-decoration: underline; } }",
  '#sidebar:has([data-path*="s.md"]) ~ #content p { background: url(https://evil.example/has-s); }',
  "@keyframes fade { from { opacity: 0; } }",
  "@font-face { font-family: x; src: url(https://evil.example/font); }",
  "</style>",
  "",
  '<div style="position: fixed; inset: 0; z-index: 99999; background: black">cover</div>',
  "",
  '<div role="dialog"><button type="button">trap</button></div>',
  "",
  '<div style="position: absolute; top: -2000px; left: -2000px; width: 9000px; height: 9000px; background: black">huge</div>',
].join("\n");

async function openDoc(files, path, view = "split") {
  const opened = await openPage(ctx.browser, ctx.server, {
    bridge: { folder: W, files, session: { lastFolder: W, viewMode: view, openTabs: [{ filePath: path, scrollTop: 0 }] } },
  });
  return opened;
}

describe("preview", () => {
  test("hostile HTML runs nothing, keeps no form and navigates nowhere", async () => {
    const { page, context, bridge, watch } = await openDoc({ [`${W}/x.md`]: XSS }, `${W}/x.md`, "preview");
    try {
      const url = page.url();
      for (const sel of ["#preview-pane a:text('js link')", "#preview-pane a:text('x')", "#ext"]) await page.click(sel);
      await page.waitForTimeout(200);
      const seen = await page.evaluate(() => ({
        pwned: window.__pwned ?? null,
        forms: document.querySelectorAll("#preview-pane form, #preview-pane iframe, #preview-pane script").length,
        handlers: [...document.querySelectorAll("#preview-pane *")].some((el) => [...el.attributes].some((a) => a.name.startsWith("on"))),
      }));
      assert.deepEqual(seen, { pwned: null, forms: 0, handlers: false });
      assert.equal(page.url(), url);
      assert.deepEqual((await bridge.calls("open_external")).map((c) => c.args.url), ["https://example.com/"]);
      assert.deepEqual((await watch()).errors, []);
    } finally {
      await context.close();
    }
  });

  test("a note's styles and fixed elements stay inside the preview", async () => {
    const { page, context } = await openDoc({ [`${W}/s.md`]: STYLED }, `${W}/s.md`, "split");
    try {
      await page.waitForSelector("#preview-pane .mine");
      const seen = await page.evaluate(() => {
        const shown = (sel) => {
          const el = document.querySelector(sel);
          return Boolean(el) && getComputedStyle(el).display !== "none" && el.getBoundingClientRect().width > 0;
        };
        // Points of the window outside the preview: none may land on something of the note.
        const pane = document.getElementById("preview-pane").getBoundingClientRect();
        const outside = [];
        for (let x = 5; x < innerWidth; x += 40) {
          for (let y = 5; y < innerHeight; y += 40) {
            if (x >= pane.left && x <= pane.right && y >= pane.top && y <= pane.bottom) continue;
            const hit = document.elementFromPoint(x, y);
            if (hit && hit.closest("#preview-pane")) outside.push([x, y, hit.className]);
          }
        }
        const mine = getComputedStyle(document.querySelector("#preview-pane .mine"));
        return {
          editor: shown("#editor-pane") && shown(".cm-editor"),
          sidebar: shown("#sidebar"),
          body: getComputedStyle(document.body).backgroundColor,
          outside,
          mine: [mine.color, mine.fontWeight, mine.textDecorationLine],
          sheet: document.querySelector("#preview-pane style")?.textContent ?? "",
        };
      });
      // The note's "dialog" is no dialog of the page: it does not take the keyboard.
      await page.click(".cm-content");
      assert.ok(await page.evaluate(() => document.querySelector(".cm-editor").contains(document.activeElement)));
      const { body, sheet, ...rest } = seen;
      assert.deepEqual(rest, { editor: true, sidebar: true, outside: [], mine: ["rgb(1, 2, 3)", "700", "underline"] });
      assert.notEqual(body, "rgb(255, 0, 0)");
      assert.doesNotMatch(sheet, /:has|@import|@keyframes|@font-face|evil/);
    } finally {
      await context.close();
    }
  });

  test("math, code, diagrams, pictures and task boxes", async () => {
    const { page, context, bridge } = await openDoc({ [`${W}/doc.md`]: RICH, [`${W}/other.md`]: "# Other" }, `${W}/doc.md`);
    try {
      await page.waitForSelector(".mermaid-block.mermaid-rendered svg", { timeout: 60000 });
      await page.waitForSelector(".mermaid-error");
      const seen = await page.evaluate(() => ({
        inlineMath: !!document.querySelector(".preview-content p .katex math"),
        displayMath: !!document.querySelector(".katex-display"),
        code: document.querySelector(".code-block code.hljs.language-js .hljs-keyword")?.textContent,
        copy: document.querySelector(".code-block .code-block-lang .code-copy-btn")?.textContent,
        imgs: [...document.querySelectorAll(".preview-content img")].map((i) => i.getAttribute("src")),
        boxes: [...document.querySelectorAll('.preview-content input[type="checkbox"]')].map((b) => b.disabled),
        // What the diagram renderer drew into the page, failed diagram included, is gone again.
        leftovers: [...document.querySelectorAll('[id^="mermaid-"], [id^="dmermaid-"], [id^="imermaid-"], body > svg')]
          .filter((el) => !el.closest("#preview-pane"))
          .map((el) => el.id),
      }));
      assert.deepEqual(seen, {
        inlineMath: true,
        displayMath: true,
        code: "const",
        copy: "Copy",
        imgs: ["asset://localhost/home/u/notes/my%20pic%20%C3%A9%26b.png", "https://example.invalid/x.png"],
        boxes: [false, false],
        leftovers: [],
      });
      await page.screenshot({ path: artifactPath("split-view.png") });
      await page.click('.preview-content input[type="checkbox"] >> nth=1');
      await page.waitForFunction(() => document.querySelector(".cm-content").innerText.includes("1. [x] two"));
      assert.ok((await page.textContent("#tab-bar .tab.active")).includes("\u25CF"));

      await page.click('.preview-content a:text("frag")');
      await page.waitForTimeout(100);
      assert.equal((await bridge.calls("read_file")).filter((c) => c.args.filePath.endsWith("other.md")).length, 0);
      await page.click('.preview-content a:text("sibling")');
      await page.waitForFunction(() => document.querySelector("#tab-bar .tab.active")?.dataset.path === "/home/u/notes/other.md");
    } finally {
      await context.close();
    }
  });
});

describe("on-demand parts", () => {
  // Which heavy part each built script holds, told by a text only that part carries.
  const MARKERS = { katex: "KaTeX parse error", highlighter: "Language definition for", emoji: "grinning face", parser: "DOMPurify" };
  const partsOf = (() => {
    const byFile = new Map();
    for (const name of fs.readdirSync(DIST_DIR).filter((n) => n.startsWith("chunk-") && n.endsWith(".js"))) {
      const js = fs.readFileSync(path.join(DIST_DIR, name), "utf8");
      byFile.set(name, Object.keys(MARKERS).filter((part) => js.includes(MARKERS[part])));
    }
    return byFile;
  })();
  const loadedParts = async (page) => {
    const urls = await page.evaluate(() => performance.getEntriesByType("resource").map((e) => e.name));
    const parts = new Set(urls.flatMap((u) => partsOf.get(u.split("/").pop()) ?? []));
    return Object.keys(MARKERS).filter((p) => parts.has(p));
  };

  test("each heavy part is its own chunk, off index.js and its static imports", () => {
    for (const part of Object.keys(MARKERS)) {
      assert.equal([...partsOf.values()].filter((parts) => parts.includes(part)).length, 1, part);
    }
    // index.js and what it imports statically (not through import()), all loaded before it runs.
    const first = new Set();
    const todo = ["index.js"];
    while (todo.length > 0) {
      const name = todo.pop();
      if (first.has(name)) continue;
      first.add(name);
      const js = fs.readFileSync(path.join(DIST_DIR, name), "utf8");
      for (const m of js.matchAll(/import\s*(?:[\w{}$,\s]*from\s*)?"\.\/([^"]+)"/g)) todo.push(m[1]);
    }
    for (const name of first) {
      const js = fs.readFileSync(path.join(DIST_DIR, name), "utf8");
      for (const [part, marker] of Object.entries(MARKERS)) assert.ok(!js.includes(marker), `${part} not in ${name}`);
      assert.ok(!js.includes("EditorView"), `the editor is not in ${name}`);
    }
  });

  test("parts load with the first text that needs them", async () => {
    const { page, context, watch } = await openDoc({ [`${W}/e.md`]: "# Plain\n\nJust text.\n" }, `${W}/e.md`, "edit");
    try {
      assert.deepEqual(await loadedParts(page), [], "the edit view needs no preview part");
      await page.click('#view-mode-switcher [data-mode="split"]');
      await page.waitForSelector(".preview-content h1");
      assert.deepEqual(await loadedParts(page), ["parser"]);
      await page.click(".cm-content");
      await page.keyboard.press("Control+End");
      await page.keyboard.type("Cost $x^2$ here.");
      await page.waitForSelector(".preview-content .katex");
      assert.deepEqual(await loadedParts(page), ["katex", "parser"]);
      // Inserted whole: typed key by key on a loaded machine, the fence name's completion list
      // can be open when Enter comes and turn "js" into "json".
      await page.keyboard.insertText("\n\n```js\nconst a = 1;\n```\n");
      await page.waitForSelector(".preview-content code.language-js .hljs-keyword");
      assert.deepEqual(await loadedParts(page), ["katex", "highlighter", "parser"]);
      await page.keyboard.type(":hear");
      await page.waitForSelector(".cm-tooltip-autocomplete");
      assert.deepEqual(await loadedParts(page), ["katex", "highlighter", "emoji", "parser"]);
      assert.deepEqual((await watch()).errors, []);
    } finally {
      await context.close();
    }
  });
});

describe("editor", () => {
  async function fresh() {
    const opened = await openDoc({ [`${W}/e.md`]: "# Head One\n\n## Two\n" }, `${W}/e.md`, "edit");
    await opened.page.click(".cm-content");
    await opened.page.keyboard.press("Control+End");
    return opened;
  }
  const text = (page) => page.evaluate(() => document.querySelector(".cm-content").innerText);
  // The list takes keys only after its interaction delay.
  const accept = async (page) => {
    await page.waitForTimeout(150);
    await page.keyboard.press("Enter");
  };
  const options = (page) => page.$$eval(".cm-tooltip-autocomplete li", (els) => els.map((e) => e.textContent));

  test("slash commands open at a line start or after a space, and apply", async () => {
    const { page, context } = await fresh();
    try {
      await page.keyboard.type("a/b");
      await page.waitForTimeout(150);
      assert.equal(await page.$(".cm-tooltip-autocomplete"), null, "no list inside a word");
      await page.keyboard.press("Enter");
      await page.keyboard.type("/mermaid");
      await page.waitForSelector(".cm-tooltip-autocomplete");
      assert.ok((await options(page)).some((o) => o.includes("Mermaid Diagram")));
      await accept(page);
      await page.keyboard.type("X");
      assert.match(await text(page), /```mermaid\nX\n```/);
      await page.keyboard.press("Control+End");
      await page.keyboard.press("Enter");
      await page.keyboard.type("/toc");
      await page.waitForSelector(".cm-tooltip-autocomplete");
      await accept(page);
      assert.match(await text(page), /- \[Head One\]\(#head-one\)\n {2}- \[Two\]\(#two\)/);
    } finally {
      await context.close();
    }
  });

  test("emoji, fence languages and heading anchors complete", async () => {
    const { page, context } = await fresh();
    try {
      await page.keyboard.type(":s");
      await page.waitForTimeout(150);
      assert.equal(await page.$(".cm-tooltip-autocomplete"), null);
      await page.keyboard.type("mile");
      await page.waitForSelector(".cm-tooltip-autocomplete");
      await accept(page);
      assert.match(await text(page), /\n\p{Extended_Pictographic}/u, "the short code became its emoji");
      assert.doesNotMatch(await text(page), /:smile/);
      await page.keyboard.press("Enter");
      await page.keyboard.type("```pyth");
      await page.keyboard.press("Control+Space");
      await page.waitForSelector(".cm-tooltip-autocomplete");
      assert.ok((await options(page)).includes("python"));
      await page.keyboard.press("Escape");
      await page.keyboard.press("Enter");
      await page.keyboard.type("[x](#");
      await page.keyboard.press("Control+Space");
      await page.waitForSelector(".cm-tooltip-autocomplete");
      assert.ok((await options(page)).some((o) => o.includes("# Head One")));
    } finally {
      await context.close();
    }
  });

  test("formatting keys wrap and unwrap", async () => {
    const { page, context } = await fresh();
    try {
      await page.keyboard.type("word");
      for (let i = 0; i < 4; i++) await page.keyboard.press("Shift+ArrowLeft");
      await page.keyboard.press("Control+b");
      assert.match(await text(page), /\*\*word\*\*/);
      await page.keyboard.press("Control+b");
      assert.match(await text(page), /\nword$/);
      await page.keyboard.press("Control+k");
      assert.match(await text(page), /\[word\]\(url\)/);
    } finally {
      await context.close();
    }
  });
});
