// Start-up, the session, tabs, autosave and outside changes against the mock
// native side. Timers run on the page's fake clock where delays matter.
import { describe, test } from "node:test";
import assert from "node:assert/strict";
import { openPage, useBrowserAndServer } from "../support/browser.js";

const ctx = useBrowserAndServer();

const W = "/work/notes";
const FILES = {
  [`${W}/a.md`]: "# A\n\nalpha",
  [`${W}/b.md`]: "# B\n\nbeta",
  [`${W}/c.md`]: "# C\n\ngamma",
  [`${W}/notes.txt`]: "plain",
};

const ui = (page) =>
  page.evaluate(() => ({
    tabs: [...document.querySelectorAll("#tab-bar .tab")].map(
      (t) => `${t.querySelector(".tab-name").textContent}${t.classList.contains("active") ? "*" : ""}${t.classList.contains("dirty") ? "+" : ""}${t.classList.contains("preview") ? "~" : ""}`,
    ),
    state: document.getElementById("content").dataset.state,
    view: document.getElementById("content").dataset.view,
    status: document.getElementById("status-message").textContent,
    info: document.getElementById("status-info").textContent,
    text: document.querySelector(".cm-content")?.innerText.replace(/\n+/g, "\n") ?? "",
    noFolder: getComputedStyle(document.getElementById("empty-no-folder")).display !== "none",
  }));

async function open(options) {
  const opened = await openPage(ctx.browser, ctx.server, { bridge: { folder: W, files: FILES, dialogFolder: W, ...options } });
  return opened;
}

/** Fake timers that advance only through clock.runFor. */
async function freezeClock(page) {
  await page.clock.install();
  await page.clock.pauseAt(Date.now() + 1000);
}

async function typeAtEnd(page, text) {
  await page.click(".cm-content");
  await page.keyboard.press("Control+End");
  await page.keyboard.type(text);
}

describe("start-up and session", () => {
  test("asks for settings, session and fonts together; the restore reads wait for neither settings nor fonts", async () => {
    const { page, context, bridge } = await openPage(ctx.browser, ctx.server, {
      wait: false,
      bridge: { folder: W, files: FILES, session: { lastFolder: W, openTabs: [{ filePath: `${W}/b.md`, scrollTop: 0 }] } },
      route: (p) =>
        p.addInitScript(() => {
          window.__quilletMock.hold("get_settings");
          window.__quilletMock.hold("list_fonts");
        }),
    });
    try {
      await page.waitForFunction(() => window.__quilletMock.calls.some((c) => c.cmd === "read_file"));
      const cmds = (await bridge.calls()).map((c) => c.cmd);
      assert.deepEqual(cmds.slice(0, 3), ["get_settings", "get_session", "list_fonts"]);
      assert.deepEqual(cmds.slice(3).sort(), ["gist_auth_status", "read_file", "restore_folder"]);
      assert.ok(cmds.indexOf("restore_folder") < cmds.indexOf("read_file"));
      assert.equal(await page.evaluate(() => document.getElementById("app").classList.contains("ready")), false);
      await bridge.release("get_settings");
      await page.waitForSelector("#app.ready");
      const seen = await ui(page);
      assert.deepEqual(seen.tabs, ["b.md*"]);
      assert.match(seen.text, /beta/);
      // Settings opened before the font list came: the dialog shows once it has the fonts.
      await bridge.emit("menu:settings");
      await bridge.release("list_fonts");
      await page.waitForFunction(() => document.querySelectorAll("#setting-editor-font option").length > 0);
      const fonts = await page.evaluate(() => [...document.querySelectorAll("#setting-editor-font option")].map((o) => o.value));
      assert.ok(fonts.includes("DejaVu Sans Mono"), fonts.join());
    } finally {
      await context.close();
    }
  });

  test("a font list that cannot be read leaves start-up and the settings dialog working", async () => {
    const { page, context, bridge } = await openPage(ctx.browser, ctx.server, {
      wait: false,
      bridge: { folder: W, files: FILES, session: { lastFolder: W, openTabs: [{ filePath: `${W}/a.md`, scrollTop: 0 }] } },
      route: (p) => p.addInitScript(() => window.__quilletMock.fail("list_fonts", "fc-list failed")),
    });
    try {
      await page.waitForSelector("#app.ready");
      const seen = await ui(page);
      assert.deepEqual(seen.tabs, ["a.md*"]);
      assert.notEqual(seen.status, "An unexpected error occurred");
      await bridge.emit("menu:settings");
      await page.waitForSelector("#setting-editor-font", { state: "visible" });
    } finally {
      await context.close();
    }
  });

  test("restores after settings, session and fonts; view mode from the session only with a folder", async () => {
    const cases = [
      // session, settings default view, expected view
      [{ viewMode: "split" }, "preview", "preview"],
      [{ viewMode: "split", lastFolder: W, openTabs: [{ filePath: `${W}/a.md`, scrollTop: 0 }] }, "preview", "split"],
    ];
    for (const [session, defaultViewMode, view] of cases) {
      const { page, context, bridge } = await open({ session, settings: { defaultViewMode } });
      try {
        const cmds = (await bridge.calls()).map((c) => c.cmd);
        assert.deepEqual(cmds.slice(0, 4), ["get_settings", "get_session", "list_fonts", "gist_auth_status"]);
        if (session.lastFolder) assert.deepEqual(cmds.slice(4, 6), ["restore_folder", "read_file"]);
        assert.equal((await ui(page)).view, view);
      } finally {
        await context.close();
      }
    }
  });

  test("restore matrix", async () => {
    const tabs = (names) => names.map((n) => ({ filePath: `${W}/${n}`, scrollTop: 0 }));
    const cases = [
      ["three tabs, middle shown", { lastFolder: W, openTabs: tabs(["a.md", "b.md", "c.md"]), activeTabIndex: 1 }, ["a.md", "b.md*", "c.md"], "active"],
      ["first fails to read: the last is shown", { lastFolder: W, openTabs: tabs(["gone.md", "b.md", "c.md"]), activeTabIndex: 1 }, ["b.md", "c.md*"], "active"],
      ["last file alone", { lastFolder: W, lastFile: `${W}/c.md` }, ["c.md*"], "active"],
      ["folder gone", { lastFolder: "/elsewhere", openTabs: tabs(["a.md"]) }, [], "empty"],
      ["no folder", { lastFolder: null }, [], "empty"],
    ];
    for (const [label, session, expected, state] of cases) {
      const { page, context } = await open({ session });
      try {
        const seen = await ui(page);
        assert.deepEqual(seen.tabs, expected, label);
        assert.equal(seen.state, state, label);
        if (state === "empty") assert.equal(seen.noFolder, true, label);
      } finally {
        await context.close();
      }
    }
  });

  test("a preview tab comes back as a preview tab and is written back as one", async () => {
    const session = {
      lastFolder: W,
      openTabs: [
        { filePath: `${W}/a.md`, scrollTop: 0, preview: true },
        { filePath: `${W}/b.md`, scrollTop: 0 },
        { filePath: `${W}/c.md`, scrollTop: 0, preview: true },
      ],
      activeTabIndex: 1,
    };
    const { page, context, bridge } = await open({ session });
    try {
      assert.deepEqual((await ui(page)).tabs, ["a.md~", "b.md*", "c.md"], "one preview tab at most");
      await page.click('#view-mode-switcher [data-mode="split"]');
      await page.waitForFunction(() => window.__quilletMock.calls.some((c) => c.cmd === "set_session"));
      const written = (await bridge.calls("set_session")).at(-1).args.session.openTabs;
      assert.deepEqual(written, [
        { filePath: `${W}/a.md`, scrollTop: 0, preview: true },
        { filePath: `${W}/b.md`, scrollTop: 1 },
        { filePath: `${W}/c.md`, scrollTop: 0 },
      ]);
    } finally {
      await context.close();
    }
  });

  test("signed-in gist tabs come first; the shown tab follows lastFile", async () => {
    const gist = {
      signedIn: true,
      username: "u",
      gists: [{ id: "g1", description: "d", public: false, fileCount: 1, files: [{ filename: "g.md", size: 3 }], updatedAt: 1, syncedAt: 1 }],
      files: { g1: { "g.md": "# G" } },
    };
    const session = {
      lastFolder: W,
      lastFile: `${W}/b.md`,
      openTabs: [{ filePath: `${W}/a.md`, scrollTop: 0 }, { filePath: `${W}/b.md`, scrollTop: 0 }],
      activeTabIndex: 1,
      openGistTabs: [{ gistId: "g1", filename: "g.md", scrollTop: 0 }, { gistId: "g1", filename: "missing.md", scrollTop: 0 }],
    };
    const { page, context } = await open({ session, gist });
    try {
      assert.deepEqual((await ui(page)).tabs, ["g.md", "a.md", "b.md*"]);
      assert.equal(await page.getAttribute('#tab-bar .tab[data-source="gist"]', "data-path"), "gist://g1/g.md");
    } finally {
      await context.close();
    }
  });

  test("no session is written before the restore ends; afterwards one write per burst of changes", async () => {
    const { page, context, bridge } = await openPage(ctx.browser, ctx.server, {
      wait: false,
      bridge: { folder: W, files: FILES, session: { lastFolder: W, openTabs: [{ filePath: `${W}/a.md`, scrollTop: 0 }] } },
      route: async (p) => {
        await p.addInitScript(() => window.__quilletMock.hold("read_file"));
      },
    });
    try {
      await page.waitForFunction(() => window.__quilletMock.calls.some((c) => c.cmd === "read_file"));
      await page.waitForTimeout(800);
      assert.equal((await bridge.calls("set_session")).length, 0);
      assert.equal(await page.evaluate(() => document.getElementById("app").classList.contains("ready")), false);
      await bridge.release("read_file");
      await page.waitForSelector("#app.ready");
      await page.waitForTimeout(800);
      assert.equal((await bridge.calls("set_session")).length, 0, "requests made during the restore are dropped");
      await freezeClock(page);
      for (const mode of ["preview", "split", "edit", "split"]) await page.click(`#view-mode-switcher [data-mode="${mode}"]`);
      await page.clock.runFor(499);
      assert.equal((await bridge.calls("set_session")).length, 0);
      await page.clock.runFor(1);
      const writes = await bridge.calls("set_session");
      assert.equal(writes.length, 1);
      assert.equal(writes[0].args.session.viewMode, "split");
      assert.deepEqual(writes[0].args.session.openTabs, [{ filePath: `${W}/a.md`, scrollTop: 1 }]);
    } finally {
      await context.close();
    }
  });

  test("a start-up failure still shows the page with an error status", async () => {
    const { page, context } = await open({});
    await context.close();
    const second = await openPage(ctx.browser, ctx.server, {
      wait: false,
      bridge: { folder: W, files: FILES },
      route: (p) => p.addInitScript(() => window.__quilletMock.fail("get_settings", "boom")),
    });
    try {
      await second.page.waitForSelector("#app.ready");
      assert.equal((await ui(second.page)).status, "An unexpected error occurred");
    } finally {
      await second.context.close();
    }
    void page;
  });
});

describe("status of a long document", () => {
  test("words of a long text are counted after it loads and follow the edits", async () => {
    // 8,000 blocks of 7 words: above the length that is counted at once.
    const long = Array.from({ length: 8000 }, (_, i) => `## H${i}\n\nalpha beta gamma delta ${i}\n`).join("\n");
    const files = { ...FILES, [`${W}/long.md`]: long };
    const { page, context } = await open({ files, session: { lastFolder: W, openTabs: [{ filePath: `${W}/long.md`, scrollTop: 0 }, { filePath: `${W}/a.md`, scrollTop: 0 }] } });
    try {
      await page.click('#tab-bar .tab:has-text("long.md")');
      await page.waitForFunction(() => /· 56,000 words ·/.test(document.getElementById("status-info").textContent));
      await page.click(".cm-content");
      await page.keyboard.press("Control+Home");
      await page.keyboard.type("one two ");
      await page.waitForFunction(() => /· 56,002 words ·/.test(document.getElementById("status-info").textContent));
      await page.click('#tab-bar .tab:has-text("a.md")');
      assert.match(await page.textContent("#status-info"), /· 3 words ·/);
    } finally {
      await context.close();
    }
  });
});

describe("tabs and saving", () => {
  const session = { lastFolder: W, openTabs: [{ filePath: `${W}/a.md`, scrollTop: 0 }, { filePath: `${W}/b.md`, scrollTop: 0 }] };

  test("autosave writes 1000 ms after the last edit; an edit during the write keeps the tab dirty", async () => {
    const { page, context, bridge } = await open({ session: { ...session, activeTabIndex: 1 } });
    try {
      await freezeClock(page);
      await typeAtEnd(page, "1");
      await page.clock.runFor(999);
      assert.equal((await bridge.calls("write_file")).length, 0);
      await bridge.hold("write_file");
      await page.clock.runFor(1);
      await page.waitForFunction(() => window.__quilletMock.calls.some((c) => c.cmd === "write_file"));
      await typeAtEnd(page, "2");
      await bridge.release("write_file");
      await page.waitForFunction(() => window.__quilletMock.state.files.get("/work/notes/b.md")?.endsWith("1"));
      assert.deepEqual((await ui(page)).tabs, ["a.md", "b.md*+"], "still dirty: the write did not hold the 2");
      await page.clock.runFor(1000);
      await page.waitForFunction(() => window.__quilletMock.state.files.get("/work/notes/b.md")?.endsWith("12"));
      await page.waitForFunction(() => !document.querySelector("#tab-bar .tab.dirty"));
      assert.equal((await ui(page)).status, "Saved b.md");
    } finally {
      await context.close();
    }
  });

  test("steady typing is written 5000 ms after its first edit, then again 5000 ms after the next", async () => {
    const { page, context, bridge } = await open({ session: { ...session, activeTabIndex: 1 } });
    try {
      await freezeClock(page);
      const writes = async () => (await bridge.calls("write_file")).map((c) => c.args.content.slice(-12));
      // A key every 900 ms never leaves the 1000 ms pause.
      let typed = "";
      for (let i = 0; i < 5; i++) {
        await typeAtEnd(page, String(i));
        typed += i;
        await page.clock.runFor(900);
      }
      assert.deepEqual(await writes(), [], "4500 ms after the first edit");
      await typeAtEnd(page, "5");
      typed += "5";
      await page.clock.runFor(500);
      await page.waitForFunction(() => window.__quilletMock.calls.some((c) => c.cmd === "write_file"));
      assert.deepEqual(await writes(), [`# B\n\nbeta${typed}`.slice(-12)], "written at 5000 ms");
      // The next edits wait for their own 5000 ms: the last one, at 9500 ms, is written at 10000 ms.
      for (let i = 6; i < 12; i++) {
        await typeAtEnd(page, String(i % 10));
        await page.clock.runFor(i < 11 ? 900 : 400);
      }
      assert.equal((await writes()).length, 1, "9900 ms");
      await page.clock.runFor(100);
      await page.waitForFunction(() => window.__quilletMock.state.files.get("/work/notes/b.md")?.endsWith("012345678901"));
      assert.equal((await writes()).length, 2);
    } finally {
      await context.close();
    }
  });

  test("a tab's saves land in the order asked: a long text sent a frame later never overwrites a newer one", async () => {
    const long = `# B\n\n${"a long line of text\n".repeat(4000)}`;
    const { page, context, bridge } = await open({ files: { ...FILES, [`${W}/b.md`]: long }, session: { ...session, activeTabIndex: 1 } });
    try {
      await page.waitForFunction(() => document.querySelector(".cm-content")?.textContent.includes("a long line"));
      // Two saves in one task: the long text first, then a short one.
      await page.evaluate(() => {
        const view = document.querySelector(".cm-content").cmTile.root.view;
        window.__quilletMock.emit("menu:save", null);
        view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: "short" } });
        window.__quilletMock.emit("menu:save", null);
      });
      await page.waitForFunction(() => window.__quilletMock.calls.filter((c) => c.cmd === "write_file").length === 2);
      const writes = (await bridge.calls("write_file")).map((c) => c.args.content);
      assert.equal(writes.at(-1), "short");
      assert.equal(await page.evaluate(() => window.__quilletMock.state.files.get("/work/notes/b.md")), "short");
    } finally {
      await context.close();
    }
  });

  test("autosave writes the edited tab even after switching away", async () => {
    const { page, context, bridge } = await open({ session });
    try {
      await freezeClock(page);
      await typeAtEnd(page, "X");
      await page.click('#tab-bar .tab[data-path$="b.md"]');
      await page.clock.runFor(1000);
      await page.waitForFunction(() => window.__quilletMock.state.files.get("/work/notes/a.md")?.endsWith("X"));
      await page.waitForFunction(() => !document.querySelector("#tab-bar .tab.dirty"));
      assert.deepEqual((await ui(page)).tabs, ["a.md", "b.md*"]);
      assert.equal((await bridge.calls("write_file")).length, 1);
    } finally {
      await context.close();
    }
  });

  test("an autosave the program refuses leaves the tab dirty and the file as it was", async () => {
    const { page, context, bridge } = await open({ session });
    try {
      await freezeClock(page);
      const before = (await bridge.files())[`${W}/a.md`];
      await bridge.fail("write_file", "File is too large (50.0 MB). Maximum supported size is 50 MB.");
      await typeAtEnd(page, "Q");
      await page.clock.runFor(1000);
      await page.waitForFunction(() => document.getElementById("status-message").textContent === "Failed to save a.md");
      assert.deepEqual((await ui(page)).tabs, ["a.md*+", "b.md"]);
      assert.equal((await bridge.files())[`${W}/a.md`], before);
    } finally {
      await context.close();
    }
  });

  test("a tab whose write fails on close stays open and dirty unless the user drops it", async () => {
    const { page, context, bridge } = await open({ session });
    try {
      await typeAtEnd(page, "Y");
      await bridge.fail("write_file", "Disk full");
      await page.click('#tab-bar .tab.active .tab-close');
      await page.waitForSelector(".dialog-overlay:not(.hidden) .btn-danger");
      assert.equal((await ui(page)).status, "Warning: could not save a.md");
      await page.click(".dialog-overlay:not(.hidden) [data-action=cancel]");
      await page.waitForTimeout(50);
      assert.deepEqual((await ui(page)).tabs, ["a.md*+", "b.md"]);
      await page.click('#tab-bar .tab.active .tab-close');
      await page.click(".dialog-overlay:not(.hidden) .btn-danger");
      await page.waitForFunction(() => document.querySelectorAll("#tab-bar .tab").length === 1);
      assert.deepEqual((await ui(page)).tabs, ["b.md*"]);
    } finally {
      await context.close();
    }
  });

  test("opening another folder keeps tabs whose writes failed unless the user discards them", async () => {
    const { page, context, bridge } = await open({ session });
    try {
      await typeAtEnd(page, "Z");
      await bridge.fail("write_file", "Disk full");
      await bridge.emit("menu:open-folder");
      await page.waitForSelector(".dialog-overlay:not(.hidden) .btn-danger");
      await page.keyboard.press("Escape");
      await page.waitForTimeout(50);
      assert.equal((await bridge.calls("open_folder")).length, 0);
      assert.deepEqual((await ui(page)).tabs, ["a.md*+", "b.md"]);
      await bridge.emit("menu:open-folder");
      await page.click(".dialog-overlay:not(.hidden) .btn-danger");
      await page.waitForFunction(() => document.getElementById("status-message").textContent === "Opened folder");
      assert.deepEqual((await ui(page)).tabs, []);
    } finally {
      await context.close();
    }
  });

  test("overlapping opens of one path make one tab; closing and history", async () => {
    const { page, context, bridge } = await open({ session: { lastFolder: W } });
    try {
      await bridge.hold("read_file");
      await page.evaluate(() => {
        window.__quilletEvent("drag:drop", JSON.stringify({ paths: ["/work/notes/a.md", "/work/notes/notes.txt", "/work/notes/a.md", "/work/notes/c.md"], position: { x: 5, y: 5 } }));
      });
      await page.waitForFunction(() => window.__quilletMock.calls.filter((c) => c.held).length === 3);
      await bridge.release("read_file");
      await page.waitForFunction(() => document.querySelectorAll("#tab-bar .tab").length === 2);
      assert.deepEqual((await ui(page)).tabs, ["a.md", "c.md*"]);
      await page.keyboard.press("Alt+ArrowLeft");
      await page.waitForFunction(() => document.querySelector("#tab-bar .tab.active")?.dataset.path.endsWith("a.md"));
      await page.click('#tab-bar .tab.active .tab-close');
      await page.waitForFunction(() => document.querySelectorAll("#tab-bar .tab").length === 1);
      assert.deepEqual((await ui(page)).tabs, ["c.md*"]);
      await page.click('#tab-bar .tab.active .tab-close');
      await page.waitForFunction(() => document.getElementById("content").dataset.state === "empty");
      const seen = await ui(page);
      assert.deepEqual([seen.status, seen.info], ["Ready", ""]);
    } finally {
      await context.close();
    }
  });
});

describe("outside changes", () => {
  const session = { lastFolder: W, openTabs: [{ filePath: `${W}/a.md`, scrollTop: 0 }] };

  test("Cancel holds the tab: no write until Keep Mine, a save asks again, closing asks first", async () => {
    const { page, context, bridge } = await open({ session });
    try {
      await freezeClock(page);
      await typeAtEnd(page, " mine");
      await page.evaluate(() => window.__quilletMock.state.files.set("/work/notes/a.md", "# A\n\nalpha\noutside line"));
      await bridge.emit("file:modified", [`${W}/a.md`]);
      await page.waitForSelector('[aria-label="File changed externally"]');
      await page.keyboard.press("Escape");
      await typeAtEnd(page, " more");
      await page.clock.runFor(5000);
      assert.equal((await bridge.calls("write_file")).length, 0, "autosave holds after Cancel");
      const seen = await ui(page);
      assert.deepEqual(seen.tabs, ["a.md*+"]);
      assert.match(seen.status, /changed on disk/);
      assert.doesNotMatch(seen.status, /^Saved/);
      // Ctrl+S puts the question again; Cancel still writes nothing.
      await bridge.emit("menu:save");
      await page.waitForSelector('[aria-label="File changed externally"]');
      await page.click('.file-changed-actions button:text("Cancel")');
      await page.clock.runFor(5000);
      assert.equal((await bridge.calls("write_file")).length, 0);
      // The window closing: the held tab is not written and the quit question comes.
      const quit = page.evaluate(() => window.__quilletBeforeClose());
      assert.equal(await quit, "ask");
      const answer = page.evaluate(() => window.__quilletConfirmClose());
      await page.waitForSelector('.dialog:has-text("Quit anyway")');
      await page.click('.dialog-overlay:not(.hidden) .dialog-footer button:text("Cancel")');
      assert.equal(await answer, false);
      assert.equal((await bridge.files())[`${W}/a.md`], "# A\n\nalpha\noutside line", "the outside line is kept");
      assert.match((await ui(page)).text, /mine more/);
      // Keep Mine lets the autosave write.
      await bridge.emit("menu:save");
      await page.click('.file-changed-actions button:text("Keep Mine")');
      await page.clock.runFor(2000);
      await page.waitForFunction(() => window.__quilletMock.calls.some((c) => c.cmd === "write_file"));
      assert.match((await bridge.files())[`${W}/a.md`], /mine more$/);
    } finally {
      await context.close();
    }
  });

  test("quitting with a tab whose save failed asks; without failures it closes", async () => {
    const { page, context, bridge } = await open({ session });
    try {
      assert.equal(await page.evaluate(() => window.__quilletBeforeClose()), true);
      await typeAtEnd(page, " unsaveable");
      await bridge.fail("write_file", "Permission denied");
      assert.equal(await page.evaluate(() => window.__quilletBeforeClose()), "ask");
      const answer = page.evaluate(() => window.__quilletConfirmClose());
      await page.waitForSelector('.dialog:has-text("could not be saved. Quit anyway")');
      await page.click('.dialog-overlay:not(.hidden) button:text("Quit Anyway")');
      assert.equal(await answer, true);
      assert.match((await ui(page)).text, /unsaveable/);
    } finally {
      await context.close();
    }
  });

  test("a clean tab reloads without a question; a dirty one asks and keeps or reloads", async () => {
    const { page, context, bridge } = await open({ session });
    try {
      await page.evaluate(() => window.__quilletMock.state.files.set("/work/notes/a.md", "# A\n\nchanged outside"));
      await bridge.emit("file:modified", [`${W}/a.md`]);
      await page.waitForFunction(() => document.querySelector(".cm-content").innerText.includes("changed outside"));
      await freezeClock(page);
      await typeAtEnd(page, " mine");
      await page.evaluate(() => window.__quilletMock.state.files.set("/work/notes/a.md", "second outside"));
      await bridge.emit("file:modified", [`${W}/a.md`, `${W}/unrelated.md`]);
      await page.waitForSelector('[aria-label="File changed externally"]');
      const message = await page.textContent(".file-changed-message");
      assert.match(message, /^"a\.md" has been modified outside the editor\./);
      await page.clock.runFor(3000);
      assert.equal((await bridge.calls("write_file")).length, 0, "no autosave while the question is open");
      await page.click('.file-changed-actions button:text("Keep Mine")');
      assert.deepEqual((await ui(page)).tabs, ["a.md*+"]);
      await bridge.emit("file:modified", [`${W}/a.md`]);
      await page.click('.file-changed-actions button:text("Reload")');
      await page.waitForFunction(() => document.querySelector(".cm-content").innerText.includes("second outside"));
      assert.deepEqual((await ui(page)).tabs, ["a.md*"]);
    } finally {
      await context.close();
    }
  });
});
