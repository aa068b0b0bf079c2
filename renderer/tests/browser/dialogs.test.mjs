// Every dialog holds the keyboard while it is shown: Tab and Shift+Tab stay
// inside it, typed keys never reach the document behind, and closing it gives
// the focus back.
import { describe, test } from "node:test";
import assert from "node:assert/strict";
import { openPage, useBrowserAndServer } from "../support/browser.js";

const ctx = useBrowserAndServer();

const W = "/work/notes";
const FILES = { [`${W}/a.md`]: "# A\n\nalpha" };
const session = { lastFolder: W, openTabs: [{ filePath: `${W}/a.md`, scrollTop: 0 }] };

async function typeAtEnd(page, text) {
  await page.click(".cm-content");
  await page.keyboard.press("Control+End");
  await page.keyboard.type(text);
}

/** Whether the focus is inside the shown dialog on top. */
const focusInDialog = (page) =>
  page.evaluate(() => {
    const shown = [...document.querySelectorAll('[role="dialog"]')].filter((d) => !d.closest(".hidden") && d.getClientRects().length > 0);
    const top = shown.at(-1);
    return Boolean(top && top.contains(document.activeElement));
  });

const editorText = (page) => page.evaluate(() => document.querySelector(".cm-content").innerText);

// name, how to open it (the editor has the focus)
const OPENERS = [
  ["settings", (page, bridge) => bridge.emit("menu:settings")],
  ["new file prompt", (page, bridge) => bridge.emit("menu:new-file")],
  ["shortcuts", (page, bridge) => bridge.emit("menu:shortcuts")],
  [
    "confirmation",
    async (page, bridge) => {
      await bridge.fail("write_file", "Disk full");
      await typeAtEnd(page, " edit");
      await page.keyboard.press("Control+w");
    },
  ],
  [
    "file changed",
    async (page, bridge) => {
      // No autosave may write the edit before the change comes: the question is for a dirty tab.
      await page.clock.install();
      await page.clock.pauseAt(Date.now() + 1000);
      await typeAtEnd(page, " edit");
      await page.evaluate(() => window.__quilletMock.state.files.set("/work/notes/a.md", "# A\n\noutside"));
      await bridge.emit("file:modified", ["/work/notes/a.md"]);
    },
  ],
];

describe("dialogs hold the keyboard", () => {
  for (const [name, openDialog] of OPENERS) {
    test(`${name}: Tab stays inside, typing changes no document, Escape gives the focus back`, async () => {
      const { page, context, bridge } = await openPage(ctx.browser, ctx.server, { bridge: { folder: W, files: FILES, dialogFolder: W, session } });
      try {
        await page.click(".cm-content");
        await page.keyboard.press("Control+End");
        await openDialog(page, bridge);
        await page.waitForFunction(() => [...document.querySelectorAll('[role="dialog"]')].some((d) => !d.closest(".hidden") && d.getClientRects().length > 0));
        const before = await editorText(page);
        const writesBefore = (await bridge.calls("write_file")).length;
        assert.ok(await focusInDialog(page), "the dialog takes the focus");
        for (let i = 0; i < 12; i++) {
          await page.keyboard.press("Tab");
          assert.ok(await focusInDialog(page), `Tab ${i + 1}`);
        }
        for (let i = 0; i < 3; i++) {
          await page.keyboard.press("Shift+Tab");
          assert.ok(await focusInDialog(page), `Shift+Tab ${i + 1}`);
        }
        await page.keyboard.type("zzz");
        await page.keyboard.press("Escape");
        await page.waitForFunction(() => ![...document.querySelectorAll('[role="dialog"]')].some((d) => !d.closest(".hidden") && d.getClientRects().length > 0));
        assert.equal(await editorText(page), before);
        const written = (await bridge.calls("write_file")).slice(writesBefore);
        assert.ok(written.every((c) => !c.args.content.includes("zzz")), "nothing typed in the dialog was written");
        // The editor has the keyboard again, with its caret where it was.
        await page.keyboard.type("ok");
        assert.equal(await editorText(page), `${before.trimEnd()}ok`);
      } finally {
        await context.close();
      }
    });
  }
});
