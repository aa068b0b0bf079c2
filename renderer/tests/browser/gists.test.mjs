// The gist side bar against the mock native side: source tabs, the connection
// bar and the device code, the list, the right-click menu and every flow with
// its failure path; gist tabs, their saves and the conflict question.
import { describe, test } from "node:test";
import assert from "node:assert/strict";
import { openPage, useBrowserAndServer } from "../support/browser.js";

const ctx = useBrowserAndServer();

const entry = (id, description, updatedAt, files, extra = {}) => ({
  id,
  description,
  public: false,
  fileCount: files.length,
  files: files.map((f) => ({ filename: f, size: 3 })),
  updatedAt,
  syncedAt: updatedAt,
  ...extra,
});

const GISTS = [
  entry("g1", "Notes", 3000, ["a.md", "b.md"]),
  entry("g1x", "Other notes", 1000, ["c.md"], { public: true }),
  entry("g2", "", 2000, ["d.md"]),
];
const FILES = { g1: { "a.md": "# A", "b.md": "# B" }, g1x: { "c.md": "# C" }, g2: { "d.md": "# D" } };
const SIGNED_IN = { signedIn: true, username: "octocat", gists: GISTS, files: FILES };

/** Opens the page with these gists (and other mock options), runs `fn`, closes the page. */
async function withPage([gist, options = {}], fn) {
  const opened = await openPage(ctx.browser, ctx.server, { bridge: { gist, ...options } });
  try {
    await fn(opened);
  } finally {
    await opened.context.close();
  }
}

const status = (page) => page.textContent("#status-message");
const waitStatus = (page, text) =>
  page.waitForFunction((t) => document.getElementById("status-message").textContent === t, text);
const bar = (page) =>
  page.evaluate(() => ({
    name: document.querySelector(".gist-auth-username").textContent,
    connected: document.querySelector(".gist-auth-dot").classList.contains("connected"),
    button: document.querySelector(".gist-auth-btn").textContent,
    device: document.querySelector(".gist-auth-device")?.textContent ?? null,
  }));
/** The list as text: gist rows "▸ name [vis]" (title after "|"), file rows "  name" (* active). */
const rows = (page) =>
  page.$$eval(".gist-tree-list .gist-item, .gist-tree-list .gist-tree-empty", (els) =>
    els.map((el) => {
      if (el.classList.contains("gist-tree-empty")) return `(${el.textContent})`;
      const name = el.querySelector(".gist-name");
      if (el.classList.contains("gist-file")) return `  ${name.textContent}${el.classList.contains("active") ? "*" : ""}`;
      return `${el.querySelector(".gist-arrow").textContent} ${name.textContent} [${el.querySelector(".gist-visibility").textContent}]|${name.title}`;
    }),
  );
const tabs = (page) =>
  page.$$eval("#tab-bar .tab", (els) =>
    els.map((t) => `${t.dataset.path}${t.classList.contains("active") ? "*" : ""}${t.classList.contains("dirty") ? "+" : ""}`),
  );
const cmds = async (bridge, names) => (await bridge.calls()).filter((c) => names.includes(c.cmd)).map((c) => c.cmd);
const visibleDialog = ".dialog-overlay:not(.hidden) .dialog";

async function rightClick(page, selector) {
  await page.click(selector, { button: "right" });
  return page.$$eval(".context-menu .context-menu-item, .context-menu .context-menu-separator", (els) =>
    els.map((e) => (e.classList.contains("context-menu-separator") ? "---" : `${e.textContent}${e.classList.contains("danger") ? "!" : ""}`)),
  );
}
const menuItem = (page, label) => page.click(`.context-menu .context-menu-item:text-is("${label}")`);
const gistRow = (id) => `.gist-directory[data-gist-id="${id}"]`;

async function showGists(page) {
  await page.click('.sidebar-source-tab[data-source="gists"]');
}

/** GitHub changes d.md, a sync starts and is held, and the open d.md tab gets an edit meanwhile. */
async function editDuringAHeldSync(page, bridge) {
  await showGists(page);
  await bridge.editRemote("g2", "d.md", "# D from GitHub");
  await bridge.hold("gist_sync");
  await page.click('.gist-tree-action-btn[title="Sync gists"]');
  await page.click(".cm-content");
  await page.keyboard.press("Control+End");
  await page.keyboard.type(" mine");
}

describe("source tabs and structure", () => {
  test("the side bar holds the tabs and both panels; a choice shows its panel and is saved", async () => {
    await withPage([SIGNED_IN], async ({ page, context, bridge }) => {
      const layout = await page.evaluate(() => [...document.getElementById("sidebar").children].map((c) => c.className));
      assert.deepEqual(layout, ["sidebar-source-tabs", "sidebar-local-panel", "sidebar-gist-panel"]);
      const shown = () =>
        page.evaluate(() => ({
          source: document.getElementById("sidebar").dataset.source,
          active: [...document.querySelectorAll(".sidebar-source-tab.active")].map((t) => t.textContent),
          gistPanel: getComputedStyle(document.querySelector(".sidebar-gist-panel")).display !== "none",
          localPanel: getComputedStyle(document.querySelector(".sidebar-local-panel")).display !== "none",
        }));
      assert.deepEqual(await shown(), { source: "local", active: ["Local"], gistPanel: false, localPanel: true });
      await showGists(page);
      await page.click(gistRow("g1"));
      assert.deepEqual(await shown(), { source: "gists", active: ["Gists"], gistPanel: true, localPanel: false });
      // The source switch and the expansion may be saved apart: wait for the save that holds both.
      await page.waitForFunction(() =>
        window.__quilletMock.calls.some((c) => c.cmd === "set_session" && c.args.session.gistExpandedIds.includes("g1")),
      );
      const saved = (await bridge.calls("set_session")).at(-1).args.session;
      assert.equal(saved.sidebarSource, "gists");
      assert.deepEqual(saved.gistExpandedIds, ["g1"]);
      // Back and forth keeps the gist panel's open gists.
      await page.click('.sidebar-source-tab[data-source="local"]');
      await showGists(page);
      assert.equal((await rows(page)).filter((r) => r.startsWith("  ")).length, 2);
    });
  });

  test("a saved session reopens the gist panel with its open gists and gist tabs", async () => {
    const session = {
      sidebarSource: "gists",
      gistExpandedIds: ["g2"],
      openGistTabs: [{ gistId: "g2", filename: "d.md", scrollTop: 0 }],
      lastFile: "gist://g2/d.md",
    };
    await withPage([SIGNED_IN, { session }], async ({ page, context }) => {
      assert.equal(await page.getAttribute("#sidebar", "data-source"), "gists");
      assert.equal(await page.textContent(".sidebar-source-tab.active"), "Gists");
      assert.deepEqual(await rows(page), [
        "▸ Notes [secret]|Notes",
        "▾ Untitled gist [secret]|g2",
        "  d.md*",
        "▸ Other notes [public]|Other notes",
      ]);
      assert.deepEqual(await tabs(page), ["gist://g2/d.md*"]);
    });
  });
});

describe("connection", () => {
  test("signed out: an empty list area; connect shows the device code, signs in and synchronises", async () => {
    await withPage([{ signedIn: false, gists: [] }, {}], async ({ page, context, bridge }) => {
      await showGists(page);
      assert.deepEqual(await rows(page), [], "no list and no 'No gists found' while signed out");
      assert.deepEqual(await bar(page), { name: "Not connected", connected: false, button: "Connect", device: null });
      await page.click(".gist-auth-btn");
      await page.waitForSelector(".gist-auth-device");
      assert.equal(await status(page), "Signing in to GitHub…");
      assert.equal((await bar(page)).device, "Enter this code at github.com/login/device:WDJB-MJHT");
      assert.equal(
        await page.evaluate(() => document.querySelector(".gist-auth-bar").nextElementSibling.className),
        "gist-auth-device",
      );
      await bridge.setGist("remote", { r1: { id: "r1", description: "From GitHub", public: false, updatedAt: 5000, files: { "r.md": "# R" } } });
      await bridge.finishSignIn({ username: "octocat" });
      await waitStatus(page, "Gists synced");
      assert.deepEqual(await bar(page), { name: "octocat", connected: true, button: "Disconnect", device: null });
      assert.deepEqual(await cmds(bridge, ["gist_sign_in", "gist_sync", "gist_list"]), ["gist_sign_in", "gist_sync", "gist_list", "gist_list"]);
      assert.deepEqual(await rows(page), ["▸ From GitHub [secret]|From GitHub"]);
    });
  });

  test("a failed sign-in says so and removes the code; an older attempt's failure leaves a newer one alone", async () => {
    await withPage([{ signedIn: false }], async ({ page, context, bridge }) => {
      await showGists(page);
      await page.click(".gist-auth-btn");
      await page.waitForSelector(".gist-auth-device");
      await bridge.finishSignIn({ error: "Device flow timed out — authorization was not completed" });
      await waitStatus(page, "GitHub sign-in failed");
      assert.deepEqual(await bar(page), { name: "Not connected", connected: false, button: "Connect", device: null });

      // Two attempts: the first fails after the second showed its code.
      await page.click(".gist-auth-btn");
      await page.click(".gist-auth-btn");
      await page.waitForFunction(() => window.__quilletMock.gist.pendingSignIns.length === 2);
      await page.evaluate(() => window.__quilletMock.gist.pendingSignIns.shift()({ error: "Network error: reset" }));
      await page.waitForTimeout(50);
      assert.notEqual(await status(page), "GitHub sign-in failed");
      assert.notEqual((await bar(page)).device, null);
      assert.equal((await bridge.calls("gist_sync")).length, 0);
    });
  });

  test("signed in without a user name: the list shows and 'Connect' signs in, never out", async () => {
    await withPage([{ ...SIGNED_IN, username: null }], async ({ page, context, bridge }) => {
      await showGists(page);
      assert.deepEqual(await bar(page), { name: "Not connected", connected: false, button: "Connect", device: null });
      assert.equal((await rows(page)).length, 3);
      await page.click(".gist-auth-btn");
      await page.waitForSelector(".gist-auth-device");
      assert.deepEqual(await cmds(bridge, ["gist_sign_in", "gist_sign_out"]), ["gist_sign_in"]);
      await bridge.finishSignIn({ username: "octocat" });
      await waitStatus(page, "Gists synced");
      assert.equal((await bar(page)).button, "Disconnect");
    });
  });

  test("disconnect empties the list and keeps gist tabs; a failed sign-out changes nothing", async () => {
    const session = { openGistTabs: [{ gistId: "g1", filename: "a.md", scrollTop: 0 }] };
    await withPage([SIGNED_IN, { session }], async ({ page, context, bridge }) => {
      await showGists(page);
      await bridge.setGist("signOutError", "Keychain error: permission denied");
      await page.click(".gist-auth-btn");
      await waitStatus(page, "Sign-out failed");
      assert.equal((await bar(page)).button, "Disconnect");
      assert.equal((await rows(page)).length, 3);

      await bridge.setGist("signOutError", null);
      await page.click(".gist-auth-btn");
      await waitStatus(page, "Disconnected from GitHub");
      assert.deepEqual(await bar(page), { name: "Not connected", connected: false, button: "Connect", device: null });
      assert.deepEqual(await rows(page), []);
      assert.deepEqual(await tabs(page), ["gist://g1/a.md*"]);
    });
  });

  test("the three events: device code, sign-in state and a finished sync", async () => {
    await withPage([{ ...SIGNED_IN, signedIn: false, username: null }], async ({ page, context, bridge }) => {
      await showGists(page);
      await bridge.emit("gist:device-code", { userCode: "ABCD-1234", verificationUrl: "https://github.com/login/device", expiresIn: 900 });
      assert.equal(await page.textContent(".gist-device-code"), "ABCD-1234");
      await bridge.emit("gist:device-code", { userCode: "EFGH-5678", verificationUrl: "https://github.com/login/device", expiresIn: 900 });
      assert.deepEqual(await page.$$eval(".gist-device-code", (els) => els.map((e) => e.textContent)), ["EFGH-5678"]);
      await bridge.emit("gist:auth-changed", { signedIn: true, username: "<b>me</b>" });
      assert.deepEqual(await bar(page), { name: "<b>me</b>", connected: true, button: "Disconnect", device: null });
      assert.deepEqual(await rows(page), [], "signing in elsewhere lists nothing by itself");
      await bridge.emit("gist:synced");
      await page.waitForSelector(".gist-item");
      assert.equal((await rows(page)).length, 3);
      // A re-list that fails leaves the list and reaches the page-wide handler.
      await bridge.fail("gist_list", "boom");
      await bridge.emit("gist:synced");
      await waitStatus(page, "An unexpected error occurred");
      assert.equal((await rows(page)).length, 3);
    });
  });
});

describe("the list", () => {
  test("rows: newest first, ties in list order, untitled with its id, files under open gists; names are text", async () => {
    const gists = [
      entry("t1", "Tie one", 500, ["x.md"]),
      entry("new", "<img src=x onerror=\"window.__owned=1\">", 900, ["<b>bold</b>.md", "z.md"]),
      entry("t2", "Tie two", 500, ["y.md"]),
    ];
    await withPage([{ signedIn: true, username: "u", gists, files: {} }], async ({ page, context, bridge }) => {
      await showGists(page);
      await page.click(gistRow("new"));
      assert.deepEqual(await rows(page), [
        '▾ <img src=x onerror="window.__owned=1"> [secret]|<img src=x onerror="window.__owned=1">',
        "  <b>bold</b>.md",
        "  z.md",
        "▸ Tie one [secret]|Tie one",
        "▸ Tie two [secret]|Tie two",
      ]);
      assert.equal(await page.$$eval(".gist-tree-list img, .gist-tree-list b", (els) => els.length), 0);
      assert.equal(await page.evaluate(() => window.__owned), undefined);
      assert.equal(await page.getAttribute('.gist-file[data-filename="<b>bold</b>.md"]', "data-path"), "gist://new/<b>bold</b>.md");
      assert.deepEqual(await page.$$eval(".gist-sync-icon", (els) => els.map((e) => `${e.className}:${e.textContent}`)), [
        "gist-sync-icon synced:✓",
        "gist-sync-icon synced:✓",
        "gist-sync-icon synced:✓",
      ]);
      await page.click(gistRow("new"));
      assert.equal((await rows(page)).length, 3);

      await bridge.respond("gist_list", []);
      await bridge.emit("gist:synced");
      await page.waitForSelector(".gist-tree-empty");
      assert.deepEqual(await rows(page), ["(No gists found)"]);
    });
  });

  test("a long list draws only the rows in view; new lists and toggles keep unchanged rows", async () => {
    const many = (n, tag) => Array.from({ length: n }, (_, i) => entry(`${tag}${i}`, `${tag} ${i}`, 100000 - i, ["f.md"]));
    const drawn = (page) => page.$$eval(".gist-directory .gist-name", (els) => els.map((e) => e.textContent));
    await withPage([{ signedIn: true, username: "u", gists: many(1000, "a"), files: {} }], async ({ page }) => {
      await showGists(page);
      await page.waitForFunction(() => document.querySelector(".gist-directory .gist-name")?.textContent === "a 0");
      const first = await drawn(page);
      assert.ok(first.length < 200, `${first.length} rows drawn`);
      assert.deepEqual(first.slice(0, 3), ["a 0", "a 1", "a 2"]);
      // Scrolled to the end: the last gists are drawn, in place.
      await page.$eval(".gist-tree-list", (el) => (el.scrollTop = el.scrollHeight));
      await page.waitForFunction(() => [...document.querySelectorAll(".gist-name")].some((e) => e.textContent === "a 999"));
      const box = await page.$eval(".gist-tree-list", (el) => {
        const last = [...el.querySelectorAll(".gist-directory")].pop();
        return [last.getBoundingClientRect().bottom, el.getBoundingClientRect().bottom];
      });
      assert.ok(Math.abs(box[0] - box[1]) < 40, `last row ends at ${box[0]}, the list at ${box[1]}`);
      await page.$eval(".gist-tree-list", (el) => (el.scrollTop = 0));
      await page.waitForFunction(() => document.querySelector(".gist-directory .gist-name")?.textContent === "a 0");

      // A new list with one changed gist redraws that row only; a whole new list replaces them.
      const kept = await page.evaluate(() => (window.__kept = document.querySelector('[data-gist-id="a5"]')).dataset.gistId);
      const changed = many(1000, "a");
      changed[3].description = "renamed";
      await page.evaluate((list) => {
        window.__quilletMock.respond("gist_list", list);
        window.__quilletMock.emit("gist:synced", null);
      }, changed);
      await page.waitForFunction(() => document.querySelector('[data-gist-id="a3"] .gist-name')?.textContent === "renamed");
      assert.equal(await page.evaluate(() => window.__kept.isConnected), true, `row ${kept} stays as drawn`);
      await page.evaluate((list) => {
        window.__quilletMock.respond("gist_list", list);
        window.__quilletMock.emit("gist:synced", null);
      }, many(1000, "b"));
      await page.waitForFunction(() => document.querySelector(".gist-directory .gist-name")?.textContent === "b 0");
      assert.ok((await drawn(page)).every((t) => t.startsWith("b ")));

      // A toggle adds or removes the file row under its gist; other rows stay.
      await page.evaluate(() => (window.__kept = document.querySelector('[data-gist-id="b7"]')));
      await page.click(gistRow("b5"));
      assert.deepEqual(
        await page.$eval(gistRow("b5"), (el) => [el.querySelector(".gist-arrow").textContent, el.nextElementSibling.dataset.path]),
        ["\u25BE", "gist://b5/f.md"],
      );
      assert.equal(await page.evaluate(() => window.__kept.isConnected), true, "other rows stay as drawn");
      await page.click(gistRow("b5"));
      assert.equal(await page.$$eval(".gist-file", (els) => els.length), 0);
    });
  });

  test("a file row opens a gist tab that follows the active file; saving writes the gist, a failed save keeps it dirty", async () => {
    await withPage([SIGNED_IN], async ({ page, context, bridge }) => {
      await showGists(page);
      await page.click(gistRow("g1"));
      await page.click('.gist-file[data-filename="a.md"]');
      await page.waitForSelector("#tab-bar .tab");
      assert.deepEqual((await bridge.calls("gist_read_file")).map((c) => c.args), [{ gistId: "g1", filename: "a.md" }]);
      assert.deepEqual(await tabs(page), ["gist://g1/a.md*"]);
      assert.ok((await rows(page)).includes("  a.md*"));
      await page.click('.gist-file[data-filename="b.md"]');
      await page.waitForFunction(() => document.querySelectorAll("#tab-bar .tab").length === 2);
      assert.deepEqual((await rows(page)).filter((r) => r.endsWith("*")), ["  b.md*"]);

      await page.click(".cm-content");
      await page.keyboard.press("Control+End");
      await page.keyboard.type(" more");
      await bridge.fail("gist_write_file", "No space left on device (os error 28)");
      await page.keyboard.press("Control+s");
      await bridge.emit("menu:save");
      await waitStatus(page, "Failed to save b.md");
      assert.deepEqual(await tabs(page), ["gist://g1/a.md", "gist://g1/b.md*+"]);

      await bridge.reset("gist_write_file");
      await bridge.emit("menu:save");
      await waitStatus(page, "Saved b.md");
      assert.deepEqual(await tabs(page), ["gist://g1/a.md", "gist://g1/b.md*"]);
      const g = await bridge.gist();
      assert.equal(g.cache.g1.files["b.md"].content, "# B more");
      assert.equal(g.cache.g1.dirty, true);
      assert.equal((await bridge.calls("gist_write_file")).at(-1).args.content, "# B more");

      // The session keeps the gist tabs and which of them is shown.
      await page.waitForFunction(() => window.__quilletMock.calls.some((c) => c.cmd === "set_session"));
      const saved = (await bridge.calls("set_session")).at(-1).args.session;
      assert.deepEqual(saved.openGistTabs.map((t) => `${t.gistId}/${t.filename}`), ["g1/a.md", "g1/b.md"]);
      assert.equal(saved.activeGistTabIndex, 1);
      assert.equal(saved.lastFile, "gist://g1/b.md");
    });
  });

  test("a file GitHub sent cut short is refused on save and its tab keeps the edits", async () => {
    const gists = [entry("big", "Large", 1000, ["big.md"])];
    gists[0].files[0].size = 2000000;
    const session = { openGistTabs: [{ gistId: "big", filename: "big.md", scrollTop: 0 }] };
    await withPage([{ signedIn: true, username: "u", gists, files: { big: { "big.md": "# first part" } } }, { session }], async ({ page, bridge }) => {
      await page.click(".cm-content");
      await page.keyboard.press("Control+End");
      await page.keyboard.type(" edited");
      await bridge.emit("menu:save");
      await waitStatus(page, "Failed to save big.md");
      assert.deepEqual(await tabs(page), ["gist://big/big.md*+"]);
      assert.equal((await bridge.gist()).cache.big.files["big.md"].content, "# first part");
    });
  });
});

describe("sync", () => {
  test("sync pushes saved edits; a failed sync or list says 'Gist sync failed', a failed push leaves its gist dirty", async () => {
    await withPage([{ ...SIGNED_IN, gists: [{ ...GISTS[0], dirty: true }, GISTS[2]] }], async ({ page, context, bridge }) => {
      await showGists(page);
      await page.click('.gist-tree-action-btn[title="Sync gists"]');
      await waitStatus(page, "Gists synced");
      assert.equal((await bridge.gist()).cache.g1.dirty, false);

      await page.evaluate(() => (window.__quilletMock.gist.cache.g1.dirty = true));
      await bridge.setGist("listError", "Network error: connection refused");
      await page.click('.gist-tree-action-btn[title="Sync gists"]');
      await waitStatus(page, "Gist sync failed");
      await bridge.setGist("listError", null);

      // One gist that cannot be pushed does not fail the sync: the rest still comes.
      await bridge.setGist("pushErrors", { g1: "GitHub API error: HTTP 500: " });
      await bridge.editRemote("g2", "d.md", "# D from GitHub");
      await page.click('.gist-tree-action-btn[title="Sync gists"]');
      await waitStatus(page, "Gists synced");
      const g = await bridge.gist();
      assert.equal(g.cache.g1.dirty, true);
      assert.equal(g.cache.g2.files["d.md"].content, "# D from GitHub");
      await bridge.setGist("pushErrors", {});
      // A failed list: the flow says so (the event's own re-list fails too, on the page-wide handler).
      await page.evaluate(() => {
        window.__statuses = [];
        new MutationObserver(() => window.__statuses.push(document.getElementById("status-message").textContent)).observe(
          document.getElementById("status-message"),
          { childList: true, characterData: true, subtree: true },
        );
      });
      await bridge.fail("gist_list", "boom");
      await page.click('.gist-tree-action-btn[title="Sync gists"]');
      await page.waitForFunction(() => window.__statuses.includes("Gist sync failed"));
    });
  });

  test("an unsaved gist tab is not written over a text that sync pulled: the question, and both answers", async () => {
    const session = { openGistTabs: [{ gistId: "g2", filename: "d.md", scrollTop: 0 }] };
    for (const answer of ["Keep Local", "Use Remote"]) {
      await withPage([SIGNED_IN, { session }], async ({ page, bridge }) => {
        await showGists(page);
        await page.click(".cm-content");
        await page.keyboard.press("Control+End");
        await page.keyboard.type(" mine");
        await bridge.editRemote("g2", "d.md", "# D from GitHub");
        await page.click('.gist-tree-action-btn[title="Sync gists"]');
        await page.waitForSelector(visibleDialog);
        assert.equal(await page.textContent(`${visibleDialog} p`), '"d.md" has been modified both locally and on GitHub. Which version do you want to keep?');
        // While the question is open, neither text is written over.
        await page.waitForTimeout(1300);
        assert.equal((await bridge.gist()).cache.g2.files["d.md"].content, "# D from GitHub");
        assert.deepEqual(await bridge.calls("gist_write_file"), []);
        assert.match(await page.textContent(".cm-content"), /# D mine/);

        await page.click(`${visibleDialog} button:text-is("${answer}")`);
        if (answer === "Keep Local") {
          await page.waitForFunction(() => window.__quilletMock.gist.cache.g2.files["d.md"].content === "# D mine");
          assert.equal((await bridge.gist()).cache.g2.dirty, true);
          await page.waitForFunction(() => !document.querySelector("#tab-bar .tab.dirty"));
        } else {
          await page.waitForFunction(() => /D from GitHub/.test(document.querySelector(".cm-content").textContent));
          assert.deepEqual(await tabs(page), ["gist://g2/d.md*"]);
          await page.waitForTimeout(1300);
          assert.deepEqual(await bridge.calls("gist_write_file"), []);
        }
      });
    }
  });

  test("a save due while a sync runs waits for it and asks when the sync brought another text; Cancel holds the edits", async () => {
    const session = { openGistTabs: [{ gistId: "g2", filename: "d.md", scrollTop: 0 }] };
    await withPage([SIGNED_IN, { session }], async ({ page, bridge }) => {
      await editDuringAHeldSync(page, bridge);
      const reads = (await bridge.calls("gist_read_file")).length;
      await bridge.emit("menu:save");
      await page.waitForTimeout(200);
      // The write waits behind the running sync.
      assert.equal((await bridge.calls("gist_read_file")).length, reads);
      assert.deepEqual(await bridge.calls("gist_write_file"), []);
      await bridge.release("gist_sync");
      await page.waitForSelector(visibleDialog);
      assert.equal((await bridge.gist()).cache.g2.files["d.md"].content, "# D from GitHub");
      assert.deepEqual(await bridge.calls("gist_write_file"), []);

      await page.keyboard.press("Escape");
      await page.waitForTimeout(1300);
      assert.equal(await page.$(visibleDialog), null, "asked once");
      assert.deepEqual(await bridge.calls("gist_write_file"), []);
      assert.deepEqual(await tabs(page), ["gist://g2/d.md*+"]);
      // Saving asks again.
      await bridge.emit("menu:save");
      await page.waitForSelector(visibleDialog);
      await page.click(`${visibleDialog} button:text-is("Keep Local")`);
      await page.waitForFunction(() => window.__quilletMock.gist.cache.g2.files["d.md"].content === "# D mine");
    });
  });

  test("closing an unsaved gist tab while a sync brings another text asks first; 'Use Remote' closes it unwritten", async () => {
    const session = { openGistTabs: [{ gistId: "g2", filename: "d.md", scrollTop: 0 }] };
    await withPage([SIGNED_IN, { session }], async ({ page, bridge }) => {
      await editDuringAHeldSync(page, bridge);
      await page.click("#tab-bar .tab .tab-close");
      await bridge.release("gist_sync");
      await page.waitForSelector(visibleDialog);
      assert.deepEqual(await tabs(page), ["gist://g2/d.md*+"]);
      await page.click(`${visibleDialog} button:text-is("Use Remote")`);
      await page.waitForFunction(() => document.querySelectorAll("#tab-bar .tab").length === 0);
      assert.deepEqual(await bridge.calls("gist_write_file"), []);
      assert.equal((await bridge.gist()).cache.g2.files["d.md"].content, "# D from GitHub");
    });
  });

  test("'Sync' in a gist's menu synchronises all gists", async () => {
    await withPage([SIGNED_IN], async ({ page, context, bridge }) => {
      await showGists(page);
      await bridge.editRemote("g2", "d.md", "# D from GitHub");
      await rightClick(page, gistRow("g1"));
      await menuItem(page, "Sync");
      await waitStatus(page, "Gists synced");
      assert.deepEqual((await bridge.calls("gist_sync")).map((c) => c.args), [{}]);
      assert.equal((await bridge.gist()).cache.g2.files["d.md"].content, "# D from GitHub");
    });
  });

  test("conflicts: the count, the question per gist, and both answers (a clean tab takes GitHub's text)", async () => {
    const gists = [
      { ...GISTS[0], dirty: true },
      { ...GISTS[2], dirty: true },
    ];
    const session = { openGistTabs: [{ gistId: "g2", filename: "d.md", scrollTop: 0 }] };
    await withPage([{ ...SIGNED_IN, gists }, { session }], async ({ page, context, bridge }) => {
      await showGists(page);
      await bridge.editRemote("g1", "a.md", "# A from GitHub");
      await bridge.editRemote("g2", "d.md", "# D from GitHub");
      await page.click('.gist-tree-action-btn[title="Sync gists"]');
      await page.waitForSelector(visibleDialog);
      assert.equal(await status(page), "Sync complete — 3 conflict(s) need resolution");
      assert.equal(await page.getAttribute(visibleDialog, "aria-label"), "Resolve gist conflict");
      assert.equal(await page.textContent(`${visibleDialog} .dialog-title`), "Sync Conflict");
      assert.equal(
        await page.textContent(`${visibleDialog} p`),
        '"a.md, b.md" has been modified both locally and on GitHub. Which version do you want to keep?',
      );
      assert.deepEqual(await page.$$eval(`${visibleDialog} button`, (els) => els.map((e) => e.textContent)), ["Cancel", "Use Remote", "Keep Local"]);
      await page.click(`${visibleDialog} button:text-is("Keep Local")`);
      await page.waitForFunction(() => document.querySelector(".dialog-overlay:not(.hidden) p")?.textContent.startsWith('"d.md"'));
      await page.click(`${visibleDialog} button:text-is("Use Remote")`);
      await waitStatus(page, "Took the GitHub version of d.md");
      assert.deepEqual((await bridge.calls("gist_resolve_conflict")).map((c) => c.args), [
        { gistId: "g1", keepLocal: true },
        { gistId: "g2", keepLocal: false },
      ]);
      const g = await bridge.gist();
      assert.equal(g.remote.g1.files["a.md"], "# A", "local kept: GitHub has the cached text");
      assert.equal(g.cache.g2.files["d.md"].content, "# D from GitHub");
      assert.match(await page.textContent(".cm-content"), /D from GitHub/);
      assert.deepEqual(await tabs(page), ["gist://g2/d.md*"]);
    });
  });

  test("conflict question: Escape ends the questions; a failed resolution says so", async () => {
    const gists = [
      { ...GISTS[0], dirty: true },
      { ...GISTS[2], dirty: true },
    ];
    await withPage([{ ...SIGNED_IN, gists }], async ({ page, context, bridge }) => {
      await showGists(page);
      await bridge.editRemote("g1", "a.md", "# A2");
      await bridge.editRemote("g2", "d.md", "# D2");
      await page.click('.gist-tree-action-btn[title="Sync gists"]');
      await page.waitForSelector(visibleDialog);
      await page.keyboard.press("Escape");
      await page.waitForTimeout(50);
      assert.equal(await page.$(visibleDialog), null);
      assert.equal((await bridge.calls("gist_resolve_conflict")).length, 0);

      await bridge.fail("gist_resolve_conflict", "Network error: timed out");
      await page.click('.gist-tree-action-btn[title="Sync gists"]');
      await page.waitForSelector(visibleDialog);
      await page.click(`${visibleDialog} button:text-is("Keep Local")`);
      await waitStatus(page, "Failed to resolve conflict");
    });
  });
});

describe("create, delete and the web address", () => {
  test("create asks for a description and opens the new gist's file; cancel and failure", async () => {
    await withPage([SIGNED_IN], async ({ page, context, bridge }) => {
      await showGists(page);
      await page.click('.gist-tree-action-btn[title="New gist"]');
      await page.waitForSelector(visibleDialog);
      assert.equal(await page.textContent(`${visibleDialog} .dialog-title`), "Gist description");
      assert.equal(await page.inputValue(`${visibleDialog} .dialog-input`), "Untitled gist");
      await page.keyboard.press("Escape");
      await page.waitForTimeout(50);
      assert.equal((await bridge.calls("gist_create")).length, 0);

      await rightClick(page, ".gist-tree-header");
      await menuItem(page, "New Gist…");
      await page.fill(`${visibleDialog} .dialog-input`, "Shopping <list>");
      await page.keyboard.press("Enter");
      await waitStatus(page, "untitled.md");
      assert.deepEqual((await bridge.calls("gist_create")).map((c) => c.args), [
        { description: "Shopping <list>", public: false, filename: "untitled.md", content: "# untitled\n" },
      ]);
      assert.deepEqual(await tabs(page), ["gist://new1/untitled.md*"]);
      assert.deepEqual((await rows(page)).slice(0, 2), ["▾ Shopping <list> [secret]|Shopping <list>", "  untitled.md*"]);
      assert.match(await page.textContent(".cm-content"), /# untitled/);

      await page.evaluate(() => (window.__quilletMock.gist.token = false));
      await page.click('.gist-tree-action-btn[title="New gist"]');
      await page.keyboard.press("Enter");
      await waitStatus(page, "Failed to create gist");
    });
  });

  test("delete asks first, closes only that gist's tabs, and reports a failure", async () => {
    const session = {
      openGistTabs: [
        { gistId: "g1", filename: "a.md", scrollTop: 0 },
        { gistId: "g1x", filename: "c.md", scrollTop: 0 },
        { gistId: "g1", filename: "b.md", scrollTop: 0 },
      ],
    };
    await withPage([SIGNED_IN, { session }], async ({ page, context, bridge }) => {
      await showGists(page);
      assert.deepEqual(await rightClick(page, gistRow("g1")), ["Sync", "Copy URL", "Open in Browser", "---", "Delete Gist!"]);
      // A right-click (even one that also reports a click) leaves the gist as it was.
      await page.$eval(gistRow("g1"), (el) => el.dispatchEvent(new MouseEvent("click", { bubbles: true, button: 2 })));
      assert.equal(await page.textContent(`${gistRow("g1")} .gist-arrow`), "▸");
      await menuItem(page, "Delete Gist");
      await page.waitForSelector(visibleDialog);
      assert.equal(await page.textContent(`${visibleDialog} .dialog-title`), "Delete Gist");
      assert.equal(await page.textContent(`${visibleDialog} .dialog-message`), "Delete this gist? This cannot be undone.");
      await page.click(`${visibleDialog} [data-action="cancel"]`);
      await page.waitForTimeout(50);
      assert.equal((await bridge.calls("gist_delete")).length, 0);

      // A dirty tab of the deleted gist closes without a question.
      await page.click(".cm-content");
      await page.keyboard.type("x");
      await rightClick(page, gistRow("g1"));
      await menuItem(page, "Delete Gist");
      await page.click(`${visibleDialog} [data-action="confirm"]`);
      await waitStatus(page, "Gist deleted");
      assert.deepEqual(await tabs(page), ["gist://g1x/c.md*"]);
      assert.equal((await rows(page)).some((r) => r.includes("Notes [secret]")), false);

      await bridge.fail("gist_delete", "GitHub API error: Not found");
      await rightClick(page, gistRow("g2"));
      await menuItem(page, "Delete Gist");
      await page.click(`${visibleDialog} [data-action="confirm"]`);
      await waitStatus(page, "Failed to delete gist");
      assert.equal((await rows(page)).length, 2);
    });
  });

  test("menus by target; copy and open the gist's address; failures reach the page-wide handler", async () => {
    await withPage([SIGNED_IN], async ({ page, context, bridge }) => {
      await context.grantPermissions(["clipboard-read", "clipboard-write"], { origin: new URL(ctx.server.url).origin });
      await showGists(page);
      await page.click(gistRow("g1"));
      assert.deepEqual(await rightClick(page, '.gist-file[data-filename="a.md"]'), ["Copy Gist URL", "Open in Browser"]);
      await menuItem(page, "Copy Gist URL");
      await waitStatus(page, "Gist URL copied");
      assert.equal(await page.evaluate(() => navigator.clipboard.readText()), "https://gist.github.com/g1");
      assert.deepEqual(await rightClick(page, ".gist-tree-list"), ["New Gist…"]);
      await page.keyboard.press("Escape");

      // No menu on the connection bar, and never the web view's own.
      const prevented = await page.evaluate(() => {
        const ev = new MouseEvent("contextmenu", { bubbles: true, cancelable: true, clientX: 10, clientY: 10 });
        document.querySelector(".gist-auth-bar").dispatchEvent(ev);
        return ev.defaultPrevented;
      });
      assert.equal(prevented, true);
      assert.equal(await page.isVisible(".context-menu"), false);

      await rightClick(page, gistRow("g1x"));
      await menuItem(page, "Open in Browser");
      await page.waitForFunction(() => window.__quilletMock.calls.some((c) => c.cmd === "open_external"));
      assert.deepEqual((await bridge.calls("open_external")).map((c) => c.args), [{ url: "https://gist.github.com/g1x" }]);
      await bridge.fail("open_external", "No opener could be started");
      await rightClick(page, gistRow("g1x"));
      await menuItem(page, "Open in Browser");
      await waitStatus(page, "An unexpected error occurred");
    });
  });
});
