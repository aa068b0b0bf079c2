// The side-bar tree, its right-click menus and the file-operation and import
// flows against the mock native side: command sequences and status texts,
// each flow's failure path, and the tab and autosave rules around them.
import { describe, test } from "node:test";
import assert from "node:assert/strict";
import { openPage, useBrowserAndServer } from "../support/browser.js";

const ctx = useBrowserAndServer();

const W = "/work/notes";
const FILES = {
  [`${W}/a.md`]: "# A\n\nalpha [b](b.md)",
  [`${W}/b.md`]: "# B\n\nbeta",
  [`${W}/notes/c.md`]: "# C",
  [`${W}/notes-old/d.md`]: "# D",
  [`${W}/deep/er/est/e.md`]: "# E",
};
const session = (extra = {}) => ({
  lastFolder: W,
  openTabs: [{ filePath: `${W}/a.md`, scrollTop: 0 }],
  ...extra,
});

async function open(options = {}) {
  const { session: s, ...rest } = options;
  return openPage(ctx.browser, ctx.server, { bridge: { folder: W, files: FILES, dialogFolder: W, session: session(s), ...rest } });
}

const status = (page) => page.textContent("#status-message");
const rows = (page) =>
  page.$$eval(".tree-view .tree-item", (els) =>
    els.map((e) => `${e.textContent}${e.classList.contains("active") ? "*" : ""}${e.classList.contains("selected") ? "+" : ""}`),
  );
const tabs = (page) =>
  page.$$eval("#tab-bar .tab", (els) => els.map((t) => `${t.dataset.path}${t.classList.contains("dirty") ? "+" : ""}`));
const cmds = async (bridge, skip) => (await bridge.calls()).slice(skip).map((c) => c.cmd);
const row = (path) => `.tree-view .tree-item[data-path="${path}"]`;

async function rightClick(page, path, item) {
  if (path) await page.click(row(path), { button: "right" });
  else {
    // The empty part of the list, below the rows.
    await page.evaluate(() => {
      const list = document.querySelector(".tree-view");
      const r = list.getBoundingClientRect();
      list.dispatchEvent(new MouseEvent("contextmenu", { bubbles: true, cancelable: true, clientX: r.left + 10, clientY: r.bottom - 5 }));
    });
  }
  if (item) await page.click(`.context-menu:not(.hidden) .context-menu-item:text-is("${item}")`);
}
async function answerPrompt(page, text) {
  await page.waitForSelector(".dialog-overlay:not(.hidden) .dialog-input");
  await page.fill(".dialog-overlay:not(.hidden) input.dialog-input", text);
  await page.click(".dialog-overlay:not(.hidden) [data-action=confirm]");
}
async function confirm(page) {
  await page.click(".dialog-overlay:not(.hidden) [data-action=confirm]");
}
async function typeInEditor(page, text) {
  await page.click(".cm-content");
  await page.keyboard.press("Control+End");
  await page.keyboard.type(text);
}
async function waitStatus(page, text) {
  await page.waitForFunction((t) => document.getElementById("status-message").textContent === t, text);
}

describe("tree", () => {
  test("chains, expansion, flat list and sorts, selection, active mark", async () => {
    const { page, context, bridge } = await open();
    try {
      assert.deepEqual(await rows(page), [
        "▾deep › er › est", "¶e.md", "▾notes", "¶c.md", "▾notes-old", "¶d.md", "¶a.md*", "¶b.md",
      ], "first tree: every folder open, a.md active");
      await page.click(row(`${W}/deep/er/est`));
      assert.equal((await rows(page))[1], "▾notes", "one click closes the whole chain");
      await page.click(`${row(`${W}/b.md`)}`, { modifiers: ["Control"] });
      await page.click(`${row(`${W}/notes/c.md`)}`, { modifiers: ["Control"] });
      assert.deepEqual((await rows(page)).filter((r) => r.endsWith("+")), ["¶c.md+", "¶b.md+"]);
      // Shift range from the anchor (c.md) to a.md: only drawn files.
      await page.click(`${row(`${W}/a.md`)}`, { modifiers: ["Shift"] });
      assert.deepEqual((await rows(page)).filter((r) => r.endsWith("+")), ["¶c.md+", "¶d.md+", "¶a.md*+", "¶b.md+"]);
      await rightClick(page, `${W}/b.md`);
      assert.deepEqual(await page.$$eval(".context-menu:not(.hidden) .context-menu-item", (els) => els.map((e) => e.textContent)), [
        "Merge Files…",
        "Delete 4 files",
      ]);
      await page.click("#status-bar");
      await page.click('.sidebar-btn[data-mode="flat"]');
      assert.deepEqual(await rows(page), ["a.md*", "b.md", "c.mdnotes/", "d.mdnotes-old/", "e.mddeep/er/est/"], "mode switch clears the selection");
      await page.click('.sidebar-btn[data-sort="date"]');
      assert.ok((await page.textContent(".flat-date")).match(/^[A-Z][a-z]{2} \d+$/));
      await page.click('.sidebar-btn[data-mode="tree"]');
      await page.waitForTimeout(700);
      const saved = (await bridge.calls("set_session")).at(-1).args.session;
      assert.deepEqual([saved.sidebarMode, saved.flatSortOrder, saved.expandedDirs.includes(`${W}/deep/er/est`)], ["tree", "date", false]);
      // Options menu: hide empty folders keeps the menu open with the mark moved.
      await page.click(".tree-options-btn");
      await page.click('.tree-options-item:has-text("Show Empty Folders")');
      assert.match(await page.textContent(".tree-options-menu:not(.hidden) .tree-options-item:nth-of-type(3)"), /^\u2003 Show Empty Folders$/);
    } finally {
      await context.close();
    }
  });

  test("names are text, never markup", async () => {
    const evil = `${W}/<img src=x onerror="window.__pwned=1">.md`;
    const { page, context } = await open({ files: { ...FILES, [evil]: "x" } });
    try {
      assert.ok((await rows(page)).includes('¶<img src=x onerror="window.__pwned=1">.md'));
      assert.equal(await page.evaluate(() => document.querySelectorAll(".tree-view img").length), 0);
      assert.equal(await page.evaluate(() => window.__pwned), undefined);
    } finally {
      await context.close();
    }
  });
});

describe("flows", () => {
  test("rename: the tab follows, links are repaired with the old file list, failures and bad names", async () => {
    const { page, context, bridge } = await open();
    try {
      await bridge.respond("repair_links", 1);
      await page.evaluate(() => window.__quilletMock.state.files.set("/work/notes/b.md", "# B repaired"));
      await page.click(row(`${W}/b.md`));
      await page.click("#tab-bar .tab[data-path$='/a.md']");
      const skip = (await bridge.calls()).length;
      await rightClick(page, `${W}/a.md`, "Rename…");
      await answerPrompt(page, "first.md");
      await waitStatus(page, "first.md");
      await page.waitForFunction(() => window.__quilletMock.calls.some((c) => c.cmd === "read_file" && c.args.filePath.endsWith("/b.md")));
      const calls = (await bridge.calls()).slice(skip);
      assert.deepEqual(calls.map((c) => c.cmd).filter((c) => c !== "set_session"), ["rename_file", "repair_links", "read_file"]);
      const repair = calls.find((c) => c.cmd === "repair_links").args;
      assert.deepEqual([repair.oldPath, repair.newPath, repair.filePaths.includes(`${W}/a.md`)], [`${W}/a.md`, `${W}/first.md`, true], "the list still names the old path");
      assert.deepEqual(await tabs(page), [`${W}/first.md`, `${W}/b.md`]);

      for (const [name, text] of [["a/b.md", "Rename failed: Name contains invalid characters"], [".x.md", "Rename failed: Name cannot start with a dot"], ["x".repeat(300), "Rename failed: Name is too long"]]) {
        const before = (await bridge.calls("rename_file")).length;
        await rightClick(page, `${W}/b.md`, "Rename…");
        await answerPrompt(page, name);
        await waitStatus(page, text);
        assert.equal((await bridge.calls("rename_file")).length, before, `${name}: no command`);
      }
      await bridge.fail("rename_file", "A file or folder with that name already exists");
      await rightClick(page, `${W}/b.md`, "Rename…");
      await answerPrompt(page, "first.md");
      await waitStatus(page, "Rename failed");
      assert.equal((await bridge.files())[`${W}/b.md`], "# B repaired", "nothing overwritten");
    } finally {
      await context.close();
    }
  });

  test("delete: a failed delete keeps the tab and its edits; the tab closes only after the file is gone", async () => {
    const { page, context, bridge } = await open();
    try {
      // The autosave's write is held back, so the edits are only in the tab.
      await bridge.hold("write_file");
      await typeInEditor(page, " edited");
      await page.waitForTimeout(1200);
      await bridge.fail("delete_file", "Permission denied (os error 13)");
      await rightClick(page, `${W}/a.md`, "Delete");
      await confirm(page);
      await waitStatus(page, "Delete failed");
      assert.deepEqual(await tabs(page), [`${W}/a.md+`], "the tab and its edits stay");
      await bridge.release("write_file");
      await page.waitForFunction(() => window.__quilletMock.state.files.get("/work/notes/a.md").endsWith("edited"));

      await typeInEditor(page, " more");
      await bridge.reset("delete_file");
      const skip = (await bridge.calls()).length;
      await rightClick(page, `${W}/a.md`, "Delete");
      await confirm(page);
      await waitStatus(page, "Deleted a.md");
      await page.waitForTimeout(1300);
      assert.deepEqual(await tabs(page), []);
      assert.equal((await bridge.files())[`${W}/a.md`], undefined);
      const seq = await cmds(bridge, skip);
      assert.ok(!seq.slice(seq.indexOf("delete_file")).includes("write_file"), "nothing written back");
    } finally {
      await context.close();
    }
  });

  test("delete folder closes the tabs inside it only; several files count their successes", async () => {
    const { page, context, bridge } = await open({
      session: { openTabs: ["notes/c.md", "notes-old/d.md", "a.md"].map((p) => ({ filePath: `${W}/${p}`, scrollTop: 0 })) },
    });
    try {
      await rightClick(page, `${W}/notes`, "Delete Folder");
      await confirm(page);
      await waitStatus(page, "Deleted folder notes");
      assert.deepEqual(await tabs(page), [`${W}/notes-old/d.md`, `${W}/a.md`]);
      await bridge.fail("delete_folder", "Folder contains non-markdown files: x.png");
      await rightClick(page, `${W}/notes-old`, "Delete Folder");
      await confirm(page);
      await waitStatus(page, "Delete failed: Folder contains non-markdown files: x.png");
      assert.equal((await tabs(page)).length, 2);

      await page.click(row(`${W}/a.md`), { modifiers: ["Control"] });
      await page.click(row(`${W}/b.md`), { modifiers: ["Control"] });
      await page.evaluate(() => window.__quilletMock.state.files.delete("/work/notes/b.md"));
      await rightClick(page, `${W}/a.md`, "Delete 2 files");
      await confirm(page);
      await waitStatus(page, "Deleted 1 file");
    } finally {
      await context.close();
    }
  });

  test("merge saves unsaved edits first; append gives the first tab the result", async () => {
    const { page, context, bridge } = await open({ session: { openTabs: [{ filePath: `${W}/a.md`, scrollTop: 0 }, { filePath: `${W}/b.md`, scrollTop: 0 }] } });
    try {
      // Counted from the edit: on a slow run its autosave may already save the tab before the merge.
      const skip = (await bridge.calls()).length;
      await typeInEditor(page, "\nunsaved line");
      await page.click(row(`${W}/a.md`), { modifiers: ["Control"] });
      await page.click(row(`${W}/b.md`), { modifiers: ["Control"] });
      await rightClick(page, `${W}/a.md`, "Merge Files…");
      await page.selectOption('[data-field="output"]', "append");
      await page.check('[data-field="delete"]');
      await confirm(page);
      await waitStatus(page, "Merged 2 files");
      const seq = (await cmds(bridge, skip)).filter((c) => c !== "set_session");
      assert.deepEqual(seq.slice(0, 4), ["write_file", "read_file", "read_file", "write_file"], "save, read, read, write");
      const merged = (await bridge.files())[`${W}/a.md`];
      assert.equal(merged, "# A\n\nalpha [b](b.md)\nunsaved line\n\n# b\n\n# B\n\nbeta\n");
      assert.equal((await bridge.files())[`${W}/b.md`], undefined, "source deleted");
      assert.deepEqual(await tabs(page), [`${W}/a.md`]);
      await page.waitForTimeout(1300);
      assert.equal((await bridge.files())[`${W}/a.md`], merged, "no autosave over the result");

      await bridge.fail("read_file", "No such file or directory (os error 2)");
      await page.evaluate(() => window.__quilletMock.state.files.set("/work/notes/b.md", "x"));
      await page.evaluate(() => window.__quilletMock.emit("tree:update", [
        { name: "a.md", path: "/work/notes/a.md", type: "file" },
        { name: "b.md", path: "/work/notes/b.md", type: "file" },
      ]));
      await page.click(row(`${W}/a.md`), { modifiers: ["Control"] });
      await page.click(row(`${W}/b.md`), { modifiers: ["Control"] });
      await rightClick(page, `${W}/a.md`, "Merge Files…");
      await confirm(page);
      await waitStatus(page, "Failed to read a.md");
    } finally {
      await context.close();
    }
  });

  test("split: one file per section; no headings disables Split; new file and folder", async () => {
    const { page, context, bridge } = await open({ files: { ...FILES, [`${W}/s.md`]: "intro text\n## One\n1\n## ???\n2" } });
    try {
      await rightClick(page, `${W}/s.md`, "Split on Header…");
      await page.waitForSelector(".split-preview");
      assert.equal(await page.textContent(".dialog-overlay:not(.hidden) .split-preview"), "3 files: intro, One, ???");
      await confirm(page);
      await waitStatus(page, "Split into 3 files");
      const files = await bridge.files();
      assert.deepEqual([files[`${W}/intro.md`], files[`${W}/one.md`], files[`${W}/section-3.md`]], ["intro text", "## One\n1", "## ???\n2"]);

      await rightClick(page, `${W}/b.md`, "Split on Header…");
      assert.equal(await page.textContent(".dialog-overlay:not(.hidden) .split-preview"), "No splits found at this heading level.");
      assert.equal(await page.isDisabled(".dialog-overlay:not(.hidden) [data-action=confirm]"), true);
      await page.keyboard.press("Escape");

      await rightClick(page, null, "New Folder…");
      await answerPrompt(page, "fresh");
      await waitStatus(page, "Created folder fresh");
      await page.click(".tree-options-btn");
      await page.click('.tree-options-item:has-text("Show Empty Folders")');
      assert.ok((await rows(page)).includes("▸fresh"), "a new empty folder stays pinned");
      await page.click("#status-bar");
      await rightClick(page, `${W}/fresh`, "New File…");
      await answerPrompt(page, "x:y");
      await waitStatus(page, "Failed to create file: Name contains invalid characters");
      await bridge.fail("create_folder", "Folder name cannot start with a dot");
      await rightClick(page, null, "New Folder…");
      await answerPrompt(page, "ok");
      await waitStatus(page, "Failed to create folder: Folder name cannot start with a dot");
    } finally {
      await context.close();
    }
  });

  test("drag onto a folder moves the dragged files; a folder into itself is refused", async () => {
    const { page, context, bridge } = await open();
    try {
      const drop = (paths, target) =>
        page.evaluate(([p, t]) => {
          const dt = new DataTransfer();
          dt.setData("text/x-quillet-paths", JSON.stringify(p));
          const el = document.querySelector(`.tree-view .tree-item[data-path="${t}"]`);
          el.dispatchEvent(new DragEvent("drop", { dataTransfer: dt, bubbles: true, cancelable: true }));
        }, [paths, target]);
      await drop([`${W}/a.md`, `${W}/b.md`], `${W}/notes`);
      await waitStatus(page, "Moved 2 files");
      assert.deepEqual(await tabs(page), [`${W}/notes/a.md`]);
      assert.equal((await bridge.calls("repair_links")).length, 2);
      const before = (await bridge.calls()).length;
      await drop([`${W}/deep`], `${W}/deep/er/est`);
      await waitStatus(page, "Cannot move deep into itself");
      assert.deepEqual((await cmds(bridge, before)).filter((c) => c !== "set_session"), [], "no command");
      await drop([`${W}/notes/c.md`], `${W}/notes`);
      await waitStatus(page, "Already in notes");
    } finally {
      await context.close();
    }
  });

  test("imports: open the new file, statuses of each outcome", async () => {
    const { page, context, bridge } = await open();
    try {
      await page.evaluate(() => window.__quilletMock.state.files.set("/work/notes/report.md", "# Report"));
      const cases = [
        ["import-docx", "import_docx", "/work/notes/report.md", "Imported report.md"],
        ["import-pdf", "import_pdf", { path: "/work/notes/report.md", warning: "damaged XML in word/document.xml" }, "Imported report.md, but the document was cut short: damaged XML in word/document.xml"],
        ["import-markdown", "import_markdown", "/work/notes/b.md", "b.md is already in the folder"],
      ];
      for (const [event, cmd, answer, text] of cases) {
        await page.evaluate(() => (document.getElementById("status-message").textContent = ""));
        await bridge.respond(cmd, answer);
        await bridge.emit(`menu:${event}`);
        await waitStatus(page, text);
        const path = typeof answer === "string" ? answer : answer.path;
        assert.equal(await page.getAttribute("#tab-bar .tab.active", "data-path"), path);
      }
      for (const [event, cmd, error, text] of [
        ["import-docx", "import_docx", "No folder is currently open", "Open a folder first"],
        ["import-docx", "import_docx", "DOCX conversion failed: malformed document: missing word/document.xml", "DOCX import failed"],
        ["import-pdf", "import_pdf", "PDF parsing failed: Document is encrypted", "PDF import failed"],
        ["import-markdown", "import_markdown", "Permission denied (os error 13)", "Import failed"],
      ]) {
        await bridge.fail(cmd, error);
        await bridge.emit(`menu:${event}`);
        await waitStatus(page, text);
      }
      await bridge.respond("import_pdf", null);
      await page.evaluate(() => (document.getElementById("status-message").textContent = "quiet"));
      await bridge.emit("menu:import-pdf");
      await page.waitForTimeout(200);
      assert.equal(await status(page), "quiet", "a cancelled dialog shows nothing");
    } finally {
      await context.close();
    }
  });
});
