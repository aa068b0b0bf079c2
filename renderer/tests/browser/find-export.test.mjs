// The quick picker, folder search, outline, and the copy, HTML, print and DOCX
// exports against the mock native side: command sequences and status texts,
// including the failure paths.
import { describe, test } from "node:test";
import assert from "node:assert/strict";
import { openPage, useBrowserAndServer } from "../support/browser.js";

const ctx = useBrowserAndServer();

const W = "/work/notes";
const HOSTILE = "<img src=x onerror=window.__pwned=1>";
const FILES = {
  [`${W}/readme.md`]: "# Readme\n\nhello",
  [`${W}/docs/guide.md`]: "# Guide\n\n## Install\n\n### Deep step\n\nsome text\nfind me here\n" + "filler\n".repeat(80),
  [`${W}/docs/${HOSTILE}.md`]: `# ${HOSTILE}\n\nline with ${HOSTILE} and find ME too`,
  [`${W}/zeta.md`]: "# Zeta\n\n```mermaid\ngraph TD; A-->B\n```\n\nafter\n",
  [`${W}/empty.md`]: "",
};

async function open(active = "readme.md", extra = {}) {
  const openTabs = [{ filePath: `${W}/${active}`, scrollTop: 0 }];
  return openPage(ctx.browser, ctx.server, {
    bridge: { folder: W, files: FILES, session: { lastFolder: W, openTabs, ...extra.session }, ...extra.bridge },
    route: extra.route,
  });
}

/** The text of the editor line at the top of its view. */
const topLine = (page) =>
  page.evaluate(() => {
    const r = document.querySelector(".cm-scroller").getBoundingClientRect();
    return document.elementFromPoint(r.left + 80, r.top + 14)?.closest(".cm-line")?.textContent ?? null;
  });
const status = (page) => page.textContent("#status-message");
const activeTabName = (page) => page.textContent("#tab-bar .tab.active .tab-name");

describe("quick picker", () => {
  test("Ctrl+P opens a file by a few letters of its name; names are text; Escape leaves zen on", async () => {
    const { page, context, bridge, watch } = await open();
    try {
      await page.keyboard.press("Control+p");
      await page.waitForSelector(".quick-picker-overlay:not(.hidden)");
      assert.equal(await page.getAttribute(".quick-picker-input", "placeholder"), "Open file...");
      const rows = () =>
        page.$$eval(".quick-picker-item", (els) =>
          els.map((e) => [e.querySelector(".quick-picker-label").textContent, e.querySelector(".quick-picker-description")?.textContent, e.classList.contains("selected")]),
        );
      assert.deepEqual((await rows()).map((r) => r[0]), [`${HOSTILE}.md`, "guide.md", "empty.md", "readme.md", "zeta.md"]);
      await page.keyboard.type("onerror");
      assert.deepEqual(await rows(), [[`${HOSTILE}.md`, `docs/${HOSTILE}.md`, true]]);
      await page.fill(".quick-picker-input", "DOCS");
      assert.deepEqual(await rows(), [], "the folder is not part of the label");
      await page.fill(".quick-picker-input", "GUI");
      await page.keyboard.press("Enter");
      await page.waitForFunction(() => document.querySelector("#tab-bar .tab.active .tab-name")?.textContent === "guide.md");
      await page.waitForFunction(() => document.activeElement?.classList.contains("cm-content"));
      assert.ok((await bridge.calls("read_file")).some((c) => c.args.filePath === `${W}/docs/guide.md`));
      assert.equal(await page.isVisible(".quick-picker-overlay"), false);

      // Ctrl+P closes it again; Escape inside it does not also leave zen mode.
      await page.keyboard.press("Control+p");
      await page.keyboard.press("Control+p");
      assert.equal(await page.isVisible(".quick-picker-overlay"), false);
      await page.keyboard.press("Control+Shift+Enter");
      await page.keyboard.press("Control+p");
      await page.keyboard.press("Escape");
      assert.equal(await page.isVisible(".quick-picker-overlay"), false);
      assert.equal(await page.evaluate(() => document.getElementById("app").classList.contains("zen")), true);
      assert.equal(await page.evaluate(() => window.__pwned ?? null), null);
      assert.deepEqual((await watch()).errors, []);
    } finally {
      await context.close();
    }
  });

  test("Ctrl+Shift+O goes to a heading; arrows wrap; no headings: no picker", async () => {
    const { page, context } = await open("docs/guide.md");
    try {
      await page.keyboard.press("Control+Shift+O");
      await page.waitForSelector(".quick-picker-overlay:not(.hidden)");
      const rows = await page.$$eval(".quick-picker-item", (els) =>
        els.map((e) => [e.querySelector(".quick-picker-label").textContent, e.querySelector(".quick-picker-description").textContent, e.style.paddingLeft]),
      );
      assert.deepEqual(rows, [["Guide", "H1", ""], ["Install", "H2", "32px"], ["Deep step", "H3", "48px"]]);
      assert.equal(await page.getAttribute(".quick-picker-input", "placeholder"), "Go to heading...");
      await page.keyboard.press("ArrowUp");
      assert.equal(await page.textContent(".quick-picker-item.selected .quick-picker-label"), "Deep step");
      await page.keyboard.press("ArrowDown");
      assert.equal(await page.textContent(".quick-picker-item.selected .quick-picker-label"), "Guide");
      await page.keyboard.press("ArrowUp");
      await page.keyboard.press("Enter");
      await page.waitForFunction(() => document.activeElement?.classList.contains("cm-content"));
      assert.equal(await page.isVisible(".quick-picker-overlay"), false);
      await page.waitForTimeout(100);
      assert.equal(await topLine(page), "### Deep step");

      await page.keyboard.press("Control+p");
      await page.fill(".quick-picker-input", "empty");
      await page.keyboard.press("Enter");
      await page.waitForFunction(() => document.querySelector("#tab-bar .tab.active .tab-name")?.textContent === "empty.md");
      await page.keyboard.press("Control+Shift+O");
      await page.waitForTimeout(100);
      assert.equal(await page.isVisible(".quick-picker-overlay"), false);
    } finally {
      await context.close();
    }
  });
});

describe("folder search", () => {
  test("debounced search, grouping, text-only results, opening a hit at its line", async () => {
    const { page, context, bridge, watch } = await open();
    try {
      await page.keyboard.press("Control+Shift+F");
      assert.equal(await page.getAttribute("#sidebar", "data-mode"), "search");
      await page.waitForFunction(() => document.activeElement?.classList.contains("search-input"));
      await page.keyboard.type("find me");
      await page.waitForSelector(".search-result-item");
      // Keys typed together give one search; a loaded machine may pause mid-word, so the
      // last search is the one that counts.
      let calls = await bridge.calls("search_folder");
      for (let i = 0; i < 100 && calls.at(-1)?.args.query !== "find me"; i++) {
        await page.waitForTimeout(100);
        calls = await bridge.calls("search_folder");
      }
      assert.ok(calls.length < "find me".length, "the typing is debounced");
      assert.equal(calls.at(-1).args.query, "find me");
      assert.deepEqual(calls.at(-1).args.filePaths, [`${W}/docs/${HOSTILE}.md`, `${W}/docs/guide.md`, `${W}/empty.md`, `${W}/readme.md`, `${W}/zeta.md`]);
      const seen = await page.evaluate(() => ({
        count: document.querySelector(".search-count").textContent,
        headers: [...document.querySelectorAll(".search-file-header")].map((h) => [h.textContent, h.title]),
        items: [...document.querySelectorAll(".search-result-item")].map((i) => [
          i.querySelector(".search-line-num").textContent,
          i.querySelector(".search-match-text").textContent,
          i.querySelector("mark.search-highlight")?.textContent ?? null,
        ]),
        imgs: document.querySelectorAll(".search-results img").length,
      }));
      assert.deepEqual(seen, {
        count: "2 results",
        headers: [[`${HOSTILE}.md`, `${W}/docs/${HOSTILE}.md`], ["guide.md", `${W}/docs/guide.md`]],
        items: [["3:", `line with ${HOSTILE} and find ME too`, "find ME"], ["8:", "find me here", "find me"]],
        imgs: 0,
      });
      // One character: no search, results cleared; blanks around a query are trimmed.
      const searched = (await bridge.calls("search_folder")).length;
      await page.fill(".search-input", "x");
      await page.waitForTimeout(400);
      assert.equal(await page.$$eval(".search-result-item", (e) => e.length), 0);
      assert.equal((await bridge.calls("search_folder")).length, searched);
      await page.fill(".search-input", "  .*(  ");
      await page.waitForFunction(() => document.querySelector(".search-count").textContent === "No results");
      assert.equal((await bridge.calls("search_folder")).at(-1).args.query, ".*(");
      const long = "q".repeat(1000);
      await page.fill(".search-input", long);
      await page.waitForFunction((n) => window.__quilletMock.calls.filter((c) => c.cmd === "search_folder").length === n, searched + 2);
      assert.equal((await bridge.calls("search_folder")).at(-1).args.query, long);
      await page.waitForFunction(() => document.querySelector(".search-count").textContent === "No results");

      await page.fill(".search-input", "find me");
      await page.waitForSelector(".search-result-item");
      await page.click(".search-result-item >> nth=1");
      await page.waitForFunction(() => document.querySelector("#tab-bar .tab.active .tab-name")?.textContent === "guide.md");
      await page.waitForFunction(() => document.activeElement?.classList.contains("cm-content"));
      await page.waitForTimeout(100);
      assert.equal(await topLine(page), "find me here");

      // A failing search keeps the old results and shows the generic text.
      await bridge.fail("search_folder", "Disk on fire");
      await page.fill(".search-input", "here");
      await page.waitForFunction(() => document.getElementById("status-message").textContent === "An unexpected error occurred");
      assert.equal(await page.$$eval(".search-result-item", (e) => e.length), 2, "the old results stay");

      // Escape in the field closes the panel; the back button too.
      await page.focus(".search-input");
      await page.keyboard.press("Escape");
      assert.equal(await page.getAttribute("#sidebar", "data-mode"), "");
      await page.keyboard.press("Control+Shift+F");
      await page.click(".search-panel-header .sidebar-btn");
      assert.equal(await page.getAttribute("#sidebar", "data-mode"), "");
      assert.equal(await page.evaluate(() => window.__pwned ?? null), null);
      assert.equal((await watch()).errors.length, 1, "only the failed search");
    } finally {
      await context.close();
    }
  });
});

describe("outline", () => {
  test("Ctrl+Shift+L and the menu toggle it; it follows the text; headings are text", async () => {
    const { page, context, bridge } = await open(`docs/${HOSTILE}.md`);
    try {
      await page.keyboard.press("Control+Shift+L");
      await page.waitForSelector("#outline-pane.outline-visible");
      assert.equal(await page.evaluate(() => document.getElementById("outline-resize").style.display), "block");
      const items = () => page.$$eval(".outline-item", (els) => els.map((e) => [e.className, e.textContent, e.style.paddingLeft]));
      assert.deepEqual(await items(), [["outline-item outline-h1", HOSTILE, "0.7rem"]]);
      assert.equal(await page.isVisible(".outline-empty"), false);
      await page.click(".cm-content");
      await page.keyboard.press("Control+End");
      await page.keyboard.type("\n## Added");
      // A pause mid-word on a loaded machine may show "Adde" first: wait for the whole text.
      await page.waitForFunction(() => document.querySelectorAll(".outline-item")[1]?.textContent === "Added");
      assert.deepEqual((await items())[1], ["outline-item outline-h2", "Added", "1.7rem"]);
      await page.click(".outline-item >> nth=1");
      await page.waitForFunction(() => document.activeElement?.classList.contains("cm-content"));

      await bridge.emit("menu:toggle-outline");
      await page.waitForSelector("#outline-pane:not(.outline-visible)", { state: "attached" });
      await page.keyboard.press("Control+p");
      await page.fill(".quick-picker-input", "empty");
      await page.keyboard.press("Enter");
      await page.waitForFunction(() => document.querySelector("#tab-bar .tab.active .tab-name")?.textContent === "empty.md");
      await bridge.emit("menu:toggle-outline");
      await page.waitForSelector(".outline-empty", { state: "visible" });
      assert.equal(await page.textContent(".outline-empty"), "No headings found");
      await page.click(".outline-close");
      assert.equal(await page.isVisible("#outline-pane"), false);
      assert.equal(await page.evaluate(() => window.__pwned ?? null), null);
    } finally {
      await context.close();
    }
  });
});

function pngSize(base64) {
  const bytes = Buffer.from(base64, "base64");
  assert.equal(bytes.subarray(1, 4).toString("latin1"), "PNG");
  return [bytes.readUInt32BE(16), bytes.readUInt32BE(20)];
}

describe("exports", () => {
  test("HTML export: page, names, answers and failure", async () => {
    const { page, context, bridge } = await open("docs/guide.md");
    try {
      await page.keyboard.press("Control+Shift+E");
      await page.waitForFunction(() => window.__quilletMock.calls.some((c) => c.cmd === "export_html"));
      const [call] = await bridge.calls("export_html");
      assert.equal(call.args.defaultName, "guide.html");
      assert.match(call.args.content, /^<!DOCTYPE html>\n<html lang="en"><head>/);
      assert.match(call.args.content, /<title>guide<\/title>/);
      assert.match(call.args.content, /<h1[^>]*>Guide<\/h1>/, "the document, rendered even in the edit view");
      assert.equal(await status(page), "guide.md", "a cancelled dialog shows nothing");

      await bridge.respond("export_html", "/tmp/out/guide.html");
      await bridge.emit("menu:export-html");
      await page.waitForFunction(() => document.getElementById("status-message").textContent === "Exported to guide.html");

      await bridge.fail("export_html", "Permission denied (os error 13)");
      await page.keyboard.press("Control+Shift+E");
      await page.waitForFunction(() => document.getElementById("status-message").textContent === "An unexpected error occurred");
    } finally {
      await context.close();
    }
  });

  test("empty document: every export says so and calls nothing", async () => {
    const { page, context, bridge } = await open("empty.md");
    try {
      const print = await page.evaluate(() => {
        window.__printed = 0;
        window.print = () => window.__printed++;
      });
      void print;
      for (const trigger of [
        () => page.keyboard.press("Control+Shift+E"),
        () => page.keyboard.press("Control+Shift+C"),
        () => bridge.emit("menu:export-pdf"),
        () => bridge.emit("menu:export-docx"),
      ]) {
        await page.evaluate(() => (document.getElementById("status-message").textContent = ""));
        await trigger();
        await page.waitForFunction(() => document.getElementById("status-message").textContent === "Nothing to export");
      }
      assert.deepEqual(await bridge.calls("export_html"), []);
      assert.deepEqual(await bridge.calls("export_docx"), []);
      assert.equal(await page.evaluate(() => window.__printed), 0);
    } finally {
      await context.close();
    }
  });

  test("DOCX export: diagram as a PNG at twice its size, names, answers and failure", async () => {
    const { page, context, bridge } = await open("zeta.md");
    try {
      // The diagram library loads once, in the preview, so a busy machine does not eat the export's limit.
      await page.keyboard.press("Control+2");
      await page.waitForSelector(".mermaid-block.mermaid-rendered svg", { timeout: 60000 });
      await page.keyboard.press("Control+1");
      await bridge.emit("menu:export-docx");
      await page.waitForFunction(() => window.__quilletMock.calls.some((c) => c.cmd === "export_docx"), null, { timeout: 60000 });
      const [call] = await bridge.calls("export_docx");
      assert.equal(call.args.defaultName, "zeta.docx");
      assert.equal(call.args.markdownContent, "# Zeta\n\n![diagram](export-image-0)\n\n\nafter\n");
      assert.equal(call.args.images.length, 1);
      const { width, height, data } = call.args.images[0];
      assert.deepEqual([width, height], [400, 300], "the edit view hides the preview");
      assert.deepEqual(pngSize(data), [800, 600]);
      assert.equal(await status(page), "zeta.md");

      await bridge.respond("export_docx", "/tmp/x/zeta.docx");
      await bridge.emit("menu:export-docx");
      await page.waitForFunction(() => document.getElementById("status-message").textContent === "Exported to zeta.docx", null, { timeout: 60000 });
      await bridge.fail("export_docx", "Invalid image data: Invalid padding");
      await bridge.emit("menu:export-docx");
      await page.waitForFunction(() => document.getElementById("status-message").textContent === "Export failed", null, { timeout: 60000 });

      // In the preview view the picture has the diagram's laid-out size.
      await bridge.reset("export_docx");
      await bridge.clearCalls();
      await page.keyboard.press("Control+2");
      await page.waitForSelector(".mermaid-block.mermaid-rendered svg");
      const box = await page.$eval(".mermaid-block svg", (s) => s.getBoundingClientRect().toJSON());
      await bridge.emit("menu:export-docx");
      await page.waitForFunction(() => window.__quilletMock.calls.some((c) => c.cmd === "export_docx"), null, { timeout: 60000 });
      const image = (await bridge.calls("export_docx"))[0].args.images[0];
      assert.deepEqual([image.width, image.height], [Math.ceil(box.width), Math.ceil(box.height)]);
      assert.deepEqual(pngSize(image.data), [2 * image.width, 2 * image.height]);
    } finally {
      await context.close();
    }
  });

  test("a failed diagram keeps its source and the others their pictures; a stuck one is waited for 10 s", async () => {
    const text = "```mermaid\ngraph TD; A--\n```\n\n```mermaid\ngraph LR; C-->D\n```\n";
    const { page, context, bridge } = await open("two.md", { bridge: { files: { ...FILES, [`${W}/two.md`]: text } } });
    try {
      // Loading the diagram library can take longer than the export's limit on a busy machine.
      await page.keyboard.press("Control+2");
      await page.waitForSelector(".mermaid-block.mermaid-rendered svg", { timeout: 60000 });
      await page.waitForSelector(".mermaid-error", { timeout: 60000 });
      await bridge.emit("menu:export-docx");
      await page.waitForFunction(() => window.__quilletMock.calls.some((c) => c.cmd === "export_docx"), null, { timeout: 60000 });
      const [call] = await bridge.calls("export_docx");
      assert.equal(call.args.images.length, 1);
      assert.equal(call.args.markdownContent, "```mermaid\ngraph TD; A--\n```\n\n![diagram](export-image-0)\n\n");
    } finally {
      await context.close();
    }
    // A diagram renderer that never finishes: the export goes on after the limit.
    const stuck = await open("zeta.md", {
      route: (page) =>
        page.route("**/mermaid.min.js", (route) =>
          route.fulfill({ contentType: "text/javascript", body: "window.mermaid={initialize(){},render(){return new Promise(()=>{})}};" }),
        ),
    });
    try {
      // Real time: a timer never fires early, so nothing is exported half-way through the limit.
      await stuck.bridge.respond("export_docx", "/tmp/x/zeta.docx");
      await stuck.bridge.emit("menu:export-docx");
      await stuck.page.waitForTimeout(5000);
      assert.deepEqual(await stuck.bridge.calls("export_docx"), []);
      await stuck.page.waitForFunction(() => window.__quilletMock.calls.some((c) => c.cmd === "export_docx"));
      const [call] = await stuck.bridge.calls("export_docx");
      assert.deepEqual(call.args.images, []);
      assert.match(call.args.markdownContent, /```mermaid/);
      await stuck.page.waitForFunction(() => document.getElementById("status-message").textContent === "Exported to zeta.docx (1 diagram was not ready)");
    } finally {
      await stuck.context.close();
    }
  });

  test("print renders the document and asks the web view to print; copy falls back to plain text", async () => {
    const { page, context } = await open("docs/guide.md");
    try {
      await page.evaluate(() => {
        window.__printed = [];
        window.print = () => window.__printed.push(document.querySelector("#preview-pane h1")?.textContent);
        window.__clip = [];
        navigator.clipboard.write = async () => {
          throw new Error("denied");
        };
        navigator.clipboard.writeText = async (t) => void window.__clip.push(t);
      });
      await page.evaluate(() => window.__quilletMock.emit("menu:export-pdf", null));
      await page.waitForFunction(() => window.__printed.length === 1);
      assert.deepEqual(await page.evaluate(() => window.__printed), ["Guide"]);
      // The print style sheet shows only the preview, whatever the view.
      await page.emulateMedia({ media: "print" });
      const shown = await page.evaluate(() =>
        ["#editor-pane", "#sidebar", "#status-bar", "#preview-pane", "#tab-bar"].map((s) => getComputedStyle(document.querySelector(s)).display !== "none"),
      );
      assert.deepEqual(shown, [false, false, false, true, false]);
      await page.emulateMedia({ media: "screen" });

      await page.keyboard.press("Control+Shift+C");
      await page.waitForFunction(() => document.getElementById("status-message").textContent === "Copied HTML to clipboard");
      const [copied] = await page.evaluate(() => window.__clip);
      assert.match(copied, /<h1[^>]*>Guide<\/h1>/);
      await page.evaluate(() => {
        navigator.clipboard.write = async () => undefined;
      });
      await page.keyboard.press("Control+Shift+C");
      await page.waitForFunction(() => document.getElementById("status-message").textContent === "Copied to clipboard");
    } finally {
      await context.close();
    }
  });
});
