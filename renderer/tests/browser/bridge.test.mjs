// window.api in the built page against the mock native side: command round
// trips with error texts, events with their payload checks, and unsubscribing.
import { describe, test } from "node:test";
import assert from "node:assert/strict";
import { openPage, useBrowserAndServer } from "../support/browser.js";

const ctx = useBrowserAndServer();

const WORKSPACE = {
  folder: "/work/notes",
  files: { "/work/notes/a.md": "# A\n", "/work/notes/sub/b.md": "b", "/work/notes/.hidden.md": "h" },
};

describe("window.api", () => {
  test("is one fixed object of 44 methods that cannot be replaced", async () => {
    const { page, context } = await openPage(ctx.browser, ctx.server);
    try {
      const shape = await page.evaluate(() => {
        const api = window.api;
        let replaced = false;
        try {
          window.api = {};
          replaced = window.api !== api;
        } catch {
          replaced = false;
        }
        const dispatcher = window.__quilletEvent;
        try {
          window.__quilletEvent = () => {};
        } catch {
          // read-only
        }
        const entry = typeof dispatcher === "function" && window.__quilletEvent === dispatcher;
        return {
          count: Object.keys(api).length,
          functions: Object.values(api).every((f) => typeof f === "function"),
          frozen: Object.isFrozen(api),
          replaced,
          entry,
        };
      });
      assert.deepEqual(shape, { count: 44, functions: true, frozen: true, replaced: false, entry: true });
    } finally {
      await context.close();
    }
  });

  for (const errorStyle of ["string", "error"]) {
    test(`commands answer JSON and reject with the plain error text (native rejects with ${errorStyle})`, async () => {
      const { page, context, bridge } = await openPage(ctx.browser, ctx.server, { bridge: { ...WORKSPACE, errorStyle } });
      try {
        const results = await page.evaluate(async () => {
          const settle = (p) =>
            p.then(
              (value) => ({ value }),
              (error) => ({ error, type: typeof error }),
            );
          return {
            noFolder: await settle(window.api.readFile("/work/notes/a.md")),
            restore: await settle(window.api.restoreFolder("/work/notes")),
            read: await settle(window.api.readFile("/work/notes/a.md")),
            outside: await settle(window.api.readFile("/etc/passwd.md")),
            relative: await settle(window.api.writeFile("notes/a.md", "x")),
            write: await settle(window.api.writeFile("/work/notes/sub/b.md", "new text")),
            create: await settle(window.api.createFile("/work/notes", "c")),
            again: await settle(window.api.createFile("/work/notes", "c.md")),
          };
        });
        assert.deepEqual(results.noFolder, { error: "No folder is currently open", type: "string" });
        assert.deepEqual(results.restore.value.folder, "/work/notes");
        assert.deepEqual(
          results.restore.value.tree.map((e) => [e.name, e.type]),
          [
            ["sub", "directory"],
            ["a.md", "file"],
          ],
        );
        assert.deepEqual(results.read, { value: { content: "# A\n", warning: null } });
        assert.deepEqual(results.outside, { error: "Path is outside the current workspace", type: "string" });
        assert.deepEqual(results.relative, { error: "Path must be absolute", type: "string" });
        assert.deepEqual(results.write, { value: null });
        assert.deepEqual(results.create, { value: "/work/notes/c.md" });
        assert.deepEqual(results.again, { error: "A file or folder with that name already exists", type: "string" });

        assert.deepEqual(await bridge.calls("write_file"), [
          { cmd: "write_file", args: { filePath: "notes/a.md", content: "x" } },
          { cmd: "write_file", args: { filePath: "/work/notes/sub/b.md", content: "new text" } },
        ]);
        assert.equal((await bridge.files())["/work/notes/sub/b.md"], "new text");
      } finally {
        await context.close();
      }
    });
  }
});

describe("events", () => {
  test("reach subscribers parsed; payloads that fail their schema are ignored and nothing breaks", async () => {
    const { page, context, bridge, watch } = await openPage(ctx.browser, ctx.server);
    try {
      await page.evaluate(() => {
        window.__seen = [];
        const seen = (tag) => (...args) => window.__seen.push([tag, ...args]);
        window.api.onMenuAction("view-mode", seen("view"));
        window.api.onMenuAction("save", seen("save"));
        window.api.onMenuAction("open-folder", () => {
          throw new Error("a failing handler");
        });
        window.api.onMenuAction("open-folder", seen("open"));
        window.api.onSettingsChanged((s) => window.__seen.push(["settings", s.theme]));
        window.api.onTreeUpdate((t) => window.__seen.push(["tree", t.length]));
        window.api.onFileModified((p) => window.__seen.push(["modified", ...p]));
        window.api.onGistSynced(seen("synced"));
      });
      const settings = {
        editorFont: "Consolas",
        previewFont: "Segoe UI",
        fontSize: 14,
        ligatures: false,
        excludePackageDirs: true,
        showPlainText: false,
        defaultViewMode: "edit",
        theme: "dark",
      };
      await bridge.emit("menu:view-mode", "reading");
      await bridge.emit("menu:view-mode", 3);
      await bridge.emitRaw("menu:view-mode", "split"); // not JSON text
      await bridge.emit("settings:changed", { ...settings, fontSize: 200 });
      await bridge.emit("tree:update", "not a tree");
      await bridge.emit("file:modified", [{ path: "/w/a.md" }]);
      assert.deepEqual(await page.evaluate(() => window.__seen), []);

      await bridge.emit("menu:view-mode", "split");
      await bridge.emit("menu:save");
      await bridge.emit("menu:open-folder");
      await bridge.emit("settings:changed", settings);
      await bridge.emit("tree:update", [{ name: "a.md", path: "/w/a.md", type: "file", modifiedAt: 1 }]);
      await bridge.emit("file:modified", ["/w/a.md"]);
      await bridge.emit("gist:synced");
      // The tree is compared with the one before in a worker, so it comes when that is done.
      await page.waitForFunction(() => window.__seen.some((s) => s[0] === "tree"));
      const all = await page.evaluate(() => window.__seen);
      assert.deepEqual(all.filter((s) => s[0] === "tree"), [["tree", 1]]);
      assert.deepEqual(all.filter((s) => s[0] !== "tree"), [
        ["view", "split"],
        ["save"],
        ["open"],
        ["settings", "dark"],
        ["modified", "/w/a.md"],
        ["synced"],
      ]);
      const seen = await watch();
      assert.deepEqual(seen.errors, []);
      assert.deepEqual(seen.violations, []);
    } finally {
      await context.close();
    }
  });

  test("an unsubscribe called at once still removes the subscription", async () => {
    const { page, context, bridge } = await openPage(ctx.browser, ctx.server);
    try {
      await page.evaluate(() => {
        window.__seen = [];
        const off = window.api.onFileModified((p) => window.__seen.push(["gone", ...p]));
        off();
        window.api.onFileModified((p) => window.__seen.push(["kept", ...p]));
      });
      await bridge.emit("file:modified", ["/w/a.md"]);
      assert.deepEqual(await page.evaluate(() => window.__seen), [["kept", "/w/a.md"]]);
    } finally {
      await context.close();
    }
  });

  test("set_settings in the mock announces the saved settings as the program does", async () => {
    const { page, context, bridge } = await openPage(ctx.browser, ctx.server);
    try {
      await bridge.clearCalls();
      const theme = await page.evaluate(async () => {
        const got = new Promise((resolve) => window.api.onSettingsChanged((s) => resolve(s.theme)));
        const s = await window.api.getSettings();
        await window.api.setSettings({ ...s, theme: "tavenor-light" });
        return got;
      });
      assert.equal(theme, "tavenor-light");
      assert.deepEqual(
        (await bridge.calls()).map((c) => c.cmd),
        ["get_settings", "set_settings"],
      );
    } finally {
      await context.close();
    }
  });
});
