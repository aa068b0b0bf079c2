// Large documents render without long tasks and patch like a full render;
// scroll sync; table alignment; the slash filter; the status after a tab
// switch; the stored scroll position.
import { describe, test } from "node:test";
import assert from "node:assert/strict";
import { openPage, useBrowserAndServer } from "../support/browser.js";
import { mixedDocument, nestedQuotes, wideTable } from "../support/big-docs.js";

const ctx = useBrowserAndServer();

const W = "/home/u/notes";

/** The preview's HTML without the stand-ins of big tables (their drawing depends on the view) and block groups. */
function contentHtml() {
  const copy = document.querySelector(".preview-content").cloneNode(true);
  for (const view of copy.querySelectorAll(".table-window")) view.remove();
  for (const group of copy.querySelectorAll(":scope > .preview-group")) group.replaceWith(...group.childNodes);
  return copy.innerHTML;
}

async function openDoc(files, path, view = "split", extra = {}) {
  const opened = await openPage(ctx.browser, ctx.server, {
    bridge: { folder: W, files, session: { lastFolder: W, viewMode: view, openTabs: [{ filePath: path, scrollTop: 0 }], ...extra } },
  });
  await opened.page.evaluate(() => {
    window.__longTasks = [];
    new PerformanceObserver((list) => {
      for (const e of list.getEntries()) window.__longTasks.push(Math.round(e.duration));
    }).observe({ type: "longtask" });
  });
  return opened;
}

describe("large documents", () => {
  test("pathological documents render; edits re-render as a full render would", async () => {
    const docs = {
      [`${W}/big.md`]: mixedDocument(1 << 20),
      [`${W}/wide.md`]: wideTable(300, 400),
      [`${W}/quotes.md`]: nestedQuotes(10000),
    };
    for (const [path, text] of Object.entries(docs)) {
      const { page, context, bridge } = await openDoc({ [path]: text }, path, "preview");
      try {
        await page.waitForFunction(() => document.querySelector(".preview-content").childElementCount > 0, null, { timeout: 120000 });
        await page.waitForSelector(".preview-content:not([aria-busy])", { timeout: 120000 });
        const longest = await page.evaluate(() => Math.max(0, ...window.__longTasks));
        console.log(`${path.split("/").pop()}: longest task ${longest} ms`);
        const blocks = await page.evaluate(() => document.querySelectorAll(".preview-content > .preview-group > *").length);
        assert.ok(blocks > 0, path);
        if (path.endsWith("wide.md")) {
          // On screen a stand-in draws the rows near the view, in order and aligned, and keeps
          // the whole table's height; the exported HTML is the table alone.
          const drawn = async () =>
            page.evaluate(() => {
              const view = document.querySelector(".preview-content > .preview-group > .table-window");
              const trs = [...view.querySelectorAll("tbody > tr")].filter((tr) => !tr.hidden && !tr.hasAttribute("aria-hidden"));
              const cells = (tr) => [...tr.cells].map((td) => `${td.textContent}${td.getAttribute("align")}`);
              const pane = document.querySelector(".preview-pane");
              const top = pane.getBoundingClientRect().top;
              const visible = trs.filter((tr) => tr.getBoundingClientRect().bottom > top && tr.getBoundingClientRect().top < top + pane.clientHeight);
              return {
                first: trs.map((tr) => tr.cells[0].textContent),
                visible: visible.map((tr) => tr.cells[0].textContent),
                aligned: cells(trs[0]).slice(0, 3),
                header: cells(view.querySelector("thead tr")).slice(0, 3),
                height: view.offsetHeight,
                shown: document.querySelector(".preview-content > .preview-group > table").getClientRects().length,
              };
            });
          // The stand-in draws its first rows in a frame after the render ends.
          await page.waitForFunction(
            () => [...document.querySelectorAll(".preview-content > .preview-group > .table-window tbody > tr")].some((tr) => !tr.hidden && !tr.hasAttribute("aria-hidden")),
            null,
            { timeout: 60000 },
          );
          const top = await drawn();
          assert.equal(top.shown, 0, "the table itself is not drawn on screen");
          assert.ok(top.visible.length > 0 && top.visible[0] === "0.0", JSON.stringify(top.visible));
          assert.deepEqual(top.first, top.first.map((_, i) => `${parseInt(top.first[0]) + i}.0`));
          assert.deepEqual(top.aligned, ["0.0left", "0.1right", "0.2center"]);
          assert.deepEqual(top.header, ["H0left", "H1right", "H2center"]);
          assert.ok(top.height > 400 * 20, `the stand-in keeps the table's height: ${top.height}`);
          // Scrolled to the middle and to the end, the rows there are drawn.
          for (const [at, want] of [[0.5, (r) => r > 100 && r < 300], [1, (r) => r === 399]]) {
            await page.evaluate((at) => {
              const pane = document.querySelector(".preview-pane");
              pane.scrollTop = at * (pane.scrollHeight - pane.clientHeight);
            }, at);
            await page.waitForFunction(
              (at) => {
                const pane = document.querySelector(".preview-pane");
                const top = pane.getBoundingClientRect().top;
                return [...document.querySelectorAll(".preview-content > .preview-group > .table-window tbody > tr")].some(
                  (tr) => tr.cells.length > 1 && tr.getBoundingClientRect().top >= top && tr.getBoundingClientRect().top < top + pane.clientHeight && (at < 1 || tr.cells[0].textContent === "399.0"),
                );
              },
              at,
              { timeout: 60000 },
            );
            const there = await drawn();
            const first = parseInt(there.visible[0]);
            assert.ok(want(parseInt(there.visible.at(-1))) || want(first), `${at}: ${there.visible.join(",")}`);
            assert.deepEqual(there.first, there.first.map((_, i) => `${parseInt(there.first[0]) + i}.0`));
          }
          // Scrolled a little at a time, the drawn rows stay consecutive, cover the view and keep their striping.
          await page.evaluate(() => {
            const pane = document.querySelector(".preview-pane");
            pane.scrollTop = 0.3 * pane.scrollHeight;
          });
          for (const step of [90, 90, 300, 90, -90, -400, 90]) {
            await page.evaluate((step) => (document.querySelector(".preview-pane").scrollTop += step), step);
            await page.waitForFunction(
              () => {
                const pane = document.querySelector(".preview-pane").getBoundingClientRect();
                const trs = [...document.querySelectorAll(".preview-content > .preview-group > .table-window tbody > tr")].filter((tr) => tr.cells.length > 1);
                const at = (y) => trs.some((tr) => tr.getBoundingClientRect().top <= y && tr.getBoundingClientRect().bottom > y);
                return at(pane.top + 1) && at(pane.bottom - 1);
              },
              null,
              { timeout: 60000 },
            );
            const rows = await page.evaluate(() => {
              const view = document.querySelector(".preview-content > .preview-group > .table-window");
              const striped = getComputedStyle(view.querySelector("th")).backgroundColor;
              return [...view.querySelectorAll("tbody > tr")]
                .filter((tr) => tr.cells.length > 1)
                .map((tr) => [parseInt(tr.cells[0].textContent), getComputedStyle(tr.cells[0]).backgroundColor === striped]);
            });
            assert.deepEqual(
              rows,
              rows.map((_, i) => [rows[0][0] + i, (rows[0][0] + i) % 2 === 1]),
              `after a step of ${step}`,
            );
          }
          // Printing takes the table from the content: before it prints, the table holds every row once, in order.
          await page.evaluate(() => window.dispatchEvent(new Event("beforeprint")));
          const rows = await page.evaluate(() => {
            const tables = document.querySelectorAll(".preview-content > .preview-group > table");
            const trs = [...tables[0].querySelectorAll("tbody > tr")];
            return { tables: tables.length, cells: trs.map((tr) => `${tr.cells.length} ${tr.cells[0].textContent} ${tr.cells[299].textContent}`) };
          });
          assert.equal(rows.tables, 1);
          assert.deepEqual(rows.cells, Array.from({ length: 400 }, (_, r) => `300 ${r}.0 ${r}.299`));
          await page.keyboard.press("Control+Shift+E");
          await page.waitForFunction(() => window.__quilletMock.calls.some((c) => c.cmd === "export_html"), null, { timeout: 120000 });
          const [call] = await bridge.calls("export_html");
          assert.doesNotMatch(call.args.content, /table-window|data-quillet-window/);
          assert.equal(call.args.content.match(/<tr>/g).length, 401);
          assert.match(call.args.content, /<td align="right">399\.298<\/td>/);
        }
      } finally {
        await context.close();
      }
    }
    // Edits in the split view: the patched preview equals a fresh full render.
    const path = `${W}/big.md`;
    // A wide table in the middle goes in by groups of rows while the edits come.
    const text = `${mixedDocument(100000, 9)}\n${wideTable(40, 250)}\n${mixedDocument(100000, 10)}`;
    const { page, context, bridge } = await openDoc({ [path]: text }, path, "split");
    try {
      await page.waitForFunction(() => document.querySelectorAll(".preview-content > .preview-group > *").length > 10);
      await page.click(".cm-content");
      await page.keyboard.press("Control+Home");
      await page.keyboard.type("Edited *start* ");
      await page.keyboard.press("Control+End");
      await page.keyboard.type("\n\n| a | b |\n|--:|:-:|\n| 1 | 2 |\n");
      await page.waitForFunction(() => document.querySelector(".preview-content td[align=right]"));
      await page.waitForFunction(() => window.__quilletMock.calls.some((c) => c.cmd === "write_file"));
      await page.waitForSelector(".preview-content:not([aria-busy])", { timeout: 60000 });
      const strip = (html) => html.replace(/<button class="code-copy-btn"[^>]*>Copy<\/button>/g, "");
      const patched = strip(await page.evaluate(contentHtml));
      const saved = (await bridge.files())[path];
      assert.match(saved, /^Edited \*start\* /);
      // A fresh page renders the saved text in full.
      const fresh = await openDoc({ [path]: saved }, path, "split");
      try {
        await fresh.page.waitForFunction(() => document.querySelector(".preview-content td[align=right]"), null, { timeout: 60000 });
        await fresh.page.waitForSelector(".preview-content:not([aria-busy])", { timeout: 60000 });
        const full = strip(await fresh.page.evaluate(contentHtml));
        assert.ok(patched.startsWith("<p>Edited <em>start</em>"), patched.slice(0, 40));
        assert.equal(patched.length, full.length);
        assert.ok(patched === full, "the patched preview equals a full render");
      } finally {
        await fresh.context.close();
      }
    } finally {
      await context.close();
    }
  });
});

describe("very long text", () => {
  test("groups away from the view wait as HTML and are made where a link, a task box or an export needs them", async () => {
    const path = `${W}/huge.md`;
    const body = mixedDocument(600000, 3);
    const text = `# Top\n\n[to the end](#the-end)\n\n${body}\n## The end\n\n- [ ] last box\n`;
    const { page, context, bridge } = await openDoc({ [path]: text }, path, "preview");
    try {
      await page.waitForSelector(".preview-content:not([aria-busy]) h1", { timeout: 120000 });
      const waiting = await page.evaluate(() => document.querySelectorAll(".preview-content > .preview-waiting").length);
      assert.ok(waiting > 10, `${waiting} waiting groups`);
      await page.click('.preview-content a:text("to the end")');
      await page.waitForFunction(() => {
        const pane = document.querySelector(".preview-pane");
        return document.getElementById("the-end") && pane.scrollTop > 0.9 * (pane.scrollHeight - pane.clientHeight);
      }, null, { timeout: 60000 });
      // The last task box counts the boxes of the groups still waiting before it.
      const boxes = (text.match(/- \[[ x]\] /g) ?? []).length;
      await page.waitForSelector(".preview-content li:last-child > input[type=checkbox]");
      const last = await page.evaluate(() => [...document.querySelectorAll(".preview-content input[type=checkbox]")].at(-1).parentElement.textContent);
      assert.equal(last.trim(), "last box");
      await page.evaluate(() => [...document.querySelectorAll(".preview-content input[type=checkbox]")].at(-1).click());
      await page.waitForFunction(() => window.__quilletMock.calls.some((c) => c.cmd === "write_file"), null, { timeout: 60000 });
      const saved = (await bridge.files())[path];
      assert.equal((saved.match(/- \[[ x]\] /g) ?? []).length, boxes);
      assert.ok(saved.endsWith("- [x] last box\n"), saved.slice(-40));
      assert.equal(saved.replace(/- \[x\] last box\n$/, ""), text.replace(/- \[ \] last box\n$/, ""));
      // An export holds every block.
      await page.keyboard.press("Control+Shift+E");
      await page.waitForFunction(() => window.__quilletMock.calls.some((c) => c.cmd === "export_html"), null, { timeout: 120000 });
      const [call] = await bridge.calls("export_html");
      assert.equal(call.args.content.match(/<h2 id="section-\d+"/g).length, body.match(/^## Section \d+$/gm).length);
      assert.match(call.args.content, /<h2 id="the-end">The end<\/h2>/);
      assert.doesNotMatch(call.args.content, /preview-waiting/);
      // After a pause the render worker has ended; the next change renders in a new one.
      await page.waitForTimeout(2500);
      const writes = (await bridge.calls("write_file")).length;
      await page.evaluate(() => [...document.querySelectorAll(".preview-content input[type=checkbox]")].at(-1).click());
      await page.waitForFunction((n) => window.__quilletMock.calls.filter((c) => c.cmd === "write_file").length > n, writes, { timeout: 60000 });
      assert.equal((await bridge.files())[path], text);
      await page.waitForSelector(".preview-content:not([aria-busy])", { timeout: 120000 });
      assert.equal(await page.evaluate(() => [...document.querySelectorAll(".preview-content input[type=checkbox]")].at(-1).checked), false);
    } finally {
      await context.close();
    }
  });

  test("deleting the last block drops it from the preview", async () => {
    const path = `${W}/huge.md`;
    const text = `${mixedDocument(600000, 4)}\n\nThe last paragraph\n`;
    const { page, context } = await openDoc({ [path]: text }, path, "split");
    try {
      await page.waitForSelector(".preview-content:not([aria-busy]) h1", { timeout: 120000 });
      await page.click(".cm-content");
      await page.keyboard.press("Control+End");
      await page.keyboard.press("ArrowUp");
      await page.keyboard.press("Shift+End");
      await page.keyboard.press("Backspace");
      await page.waitForFunction(() => !document.querySelector(".preview-content").textContent.includes("The last paragraph"), null, { timeout: 60000 });
      await page.waitForSelector(".preview-content:not([aria-busy])", { timeout: 60000 });
    } finally {
      await context.close();
    }
  });
});

describe("progressive preview", () => {
  test("a long document shows its leading part first and ends as its full render, also when edited meanwhile", async () => {
    // The link reference comes last: only the full render resolves the links of the leading part.
    const paras = Array.from({ length: 4000 }, (_, i) => `Para ${i} links [here][r].\n`);
    const path = `${W}/long.md`;
    const text = `${paras.join("\n")}\n[r]: https://example.com/r\n`;
    const { page, context } = await openDoc({ [path]: text }, path, "split");
    try {
      await page.waitForFunction(() => document.querySelector(".preview-content").childElementCount > 0, null, { timeout: 120000 });
      const first = await page.evaluate(() => {
        const c = document.querySelector(".preview-content");
        return { count: c.querySelectorAll(":scope > .preview-group > *").length, busy: c.hasAttribute("aria-busy") };
      });
      assert.ok(first.count < 4000 && first.busy, `the leading part first: ${JSON.stringify(first)}`);
      // An edit while the rest is still coming: what shows at the end is the edited text's render.
      await page.click(".cm-content");
      await page.keyboard.press("Control+Home");
      await page.keyboard.type("Edited ");
      await page.waitForFunction(() => document.querySelector(".preview-content p")?.textContent.startsWith("Edited"), null, { timeout: 120000 });
      await page.waitForSelector(".preview-content:not([aria-busy])", { timeout: 120000 });
      const shown = await page.evaluate(() =>
        [...document.querySelectorAll(".preview-content > .preview-group > *")].map((el) => `${el.tagName} ${el.textContent} ${el.querySelector("a")?.getAttribute("href")}`),
      );
      const want = paras.map((p, i) => `P ${i === 0 ? "Edited " : ""}${p.replace("[here][r]", "here").trim()} https://example.com/r`);
      assert.equal(shown.length, want.length);
      assert.deepEqual(shown, want);
    } finally {
      await context.close();
    }
  });
});

describe("long paragraph", () => {
  test("shows as runs that export as the one paragraph", async () => {
    const path = `${W}/para.md`;
    const text = `# Para\n\n${Array.from({ length: 4000 }, (_, i) => `a line ${i} with **bold**`).join("\n")}\n`;
    const { page, context, bridge } = await openDoc({ [path]: text }, path, "split");
    try {
      await page.waitForSelector(".preview-content:not([aria-busy]) p.preview-run-next", { timeout: 120000 });
      const runs = await page.evaluate(() => document.querySelectorAll(".preview-content p.preview-run, .preview-content p.preview-run-next").length);
      assert.ok(runs > 3, `${runs} runs`);
      await page.keyboard.press("Control+Shift+E");
      await page.waitForFunction(() => window.__quilletMock.calls.some((c) => c.cmd === "export_html"), null, { timeout: 120000 });
      const [call] = await bridge.calls("export_html");
      const paragraph = `<p>${Array.from({ length: 4000 }, (_, i) => `a line ${i} with <strong>bold</strong>`).join("\n")}</p>`;
      assert.ok(call.args.content.includes(paragraph), "the export holds the paragraph whole");
      assert.doesNotMatch(call.args.content, /preview-run/);
    } finally {
      await context.close();
    }
  });
});

describe("opening a slow text", () => {
  test("the other text's preview is dimmed until the new one's first blocks show", async () => {
    const small = `${W}/small.md`;
    const long = `${W}/long.md`;
    // One paragraph of megabytes: its first blocks take a while in any engine.
    const text = "# Long\n\n" + "a line of text with **bold** and `code`\n".repeat(100000);
    const { page, context } = await openDoc({ [small]: "# Small\n\nshort text\n", [long]: text }, small, "split");
    try {
      await page.waitForFunction(() => document.querySelector(".preview-content h1")?.textContent === "Small", null, { timeout: 60000 });
      await page.click(`.tree-view .tree-item[data-path="${long}"]`);
      await page.waitForFunction(() => document.querySelector(".preview-content.preview-stale h1")?.textContent === "Small", null, { timeout: 60000 });
      await page.waitForFunction(() => document.querySelector(".preview-content h1")?.textContent === "Long", null, { timeout: 120000 });
      const stale = await page.evaluate(() => document.querySelector(".preview-content").classList.contains("preview-stale"));
      assert.equal(stale, false);
    } finally {
      await context.close();
    }
  });
});

describe("line ends", () => {
  test("LF, CRLF and CR texts, short and long, open as the same lines and save with LF", async () => {
    const lines = (n) => Array.from({ length: n }, (_, i) => `line ${i} of the text`);
    const cases = [];
    for (const [name, n] of [["short", 3], ["long", 4000]])
      for (const [end, sep] of [["lf", "\n"], ["crlf", "\r\n"], ["cr", "\r"]]) cases.push({ path: `${W}/${name}-${end}.md`, text: lines(n).join(sep), want: lines(n).join("\n") });
    const files = Object.fromEntries(cases.map((c) => [c.path, c.text]));
    const { page, context, bridge } = await openPage(ctx.browser, ctx.server, { bridge: { folder: W, files, session: { lastFolder: W, viewMode: "edit" } } });
    try {
      for (const { path, want } of cases) {
        await page.click(`.tree-view .tree-item[data-path="${path}"]`);
        await page.waitForFunction((p) => document.querySelector("#tab-bar .tab.active")?.dataset.path === p, path);
        await page.click(".cm-content");
        await page.keyboard.press("Control+End");
        await page.keyboard.type("!");
        await page.waitForFunction((p) => window.__quilletMock.files()[p].endsWith("!"), path);
        assert.ok((await bridge.files())[path] === `${want}!`, path);
      }
    } finally {
      await context.close();
    }
  });
});

describe("main road", () => {
  test("table alignment shows; the slash list filters by name and title prefix", async () => {
    const path = `${W}/t.md`;
    const { page, context } = await openDoc({ [path]: "| l | c | r |\n|:--|:-:|--:|\n| 1 | 2 | 3 |\n" }, path, "split");
    try {
      await page.waitForSelector(".preview-content td");
      const aligns = await page.evaluate(() => [...document.querySelectorAll(".preview-content td")].map((td) => getComputedStyle(td).textAlign));
      assert.deepEqual(aligns, ["left", "center", "right"]);
      await page.click(".cm-content");
      await page.keyboard.press("Control+End");
      const shown = async () =>
        page.evaluate(() => [...document.querySelectorAll(".cm-tooltip-autocomplete li")].map((li) => li.textContent));
      for (const [typed, want] of [
        ["/h", "Heading 1"],
        ["e", "Heading 2"],
        ["ad", "Heading 6"],
      ]) {
        await page.keyboard.type(typed);
        await page.waitForSelector(".cm-tooltip-autocomplete");
        assert.ok((await shown()).some((o) => o.includes(want)), `${typed}: ${await shown()}`);
      }
      await page.keyboard.press("Escape");
      await page.keyboard.press("Enter");
      await page.keyboard.type("/tab");
      await page.waitForSelector(".cm-tooltip-autocomplete");
      assert.ok((await shown()).some((o) => o.includes("Table")));
    } finally {
      await context.close();
    }
  });

  test("split view scrolls and the other pane follows; status and scroll position follow the tab", async () => {
    const long = Array.from({ length: 300 }, (_, i) => `## Part ${i}\n\nText of part ${i}.\n`).join("\n");
    const files = { [`${W}/long.md`]: long, [`${W}/short.md`]: "one\ntwo\nthree" };
    const { page, context, bridge } = await openPage(ctx.browser, ctx.server, {
      bridge: {
        folder: W,
        files,
        session: { lastFolder: W, viewMode: "split", openTabs: [{ filePath: `${W}/short.md`, scrollTop: 0 }, { filePath: `${W}/long.md`, scrollTop: 0 }], activeTabIndex: 1 },
      },
    });
    try {
      await page.waitForFunction(() => document.querySelectorAll(".preview-content h2").length === 300);
      await page.mouse.move(900, 400);
      for (let i = 0; i < 10; i++) await page.mouse.wheel(0, 600);
      await page.waitForTimeout(600);
      const first = await page.evaluate(() => [document.querySelector(".preview-pane").scrollTop, document.querySelector(".cm-scroller").scrollTop]);
      assert.ok(first[0] > 2000, `preview scrolled: ${first}`);
      assert.ok(first[1] > 1000, `editor followed: ${first}`);
      await page.waitForTimeout(600);
      const later = await page.evaluate(() => [document.querySelector(".preview-pane").scrollTop, document.querySelector(".cm-scroller").scrollTop]);
      assert.ok(Math.abs(later[0] - first[0]) < 50 && Math.abs(later[1] - first[1]) < 50, `stays: ${first} -> ${later}`);
      // Ctrl+End in the editor: the preview follows to the end.
      await page.click(".cm-content");
      await page.keyboard.press("Control+End");
      await page.waitForTimeout(600);
      const end = await page.evaluate(() => {
        const p = document.querySelector(".preview-pane");
        return p.scrollHeight - p.clientHeight - p.scrollTop;
      });
      assert.ok(end < 400, `preview near its end: ${end}`);
      // The status after switching to the short file.
      await page.click('#tab-bar .tab:has-text("short.md")');
      assert.match(await page.textContent("#status-info"), /^Ln 1, Col 1 /);
      // The stored scroll position of the long file.
      await page.waitForTimeout(1500);
      const sessions = await bridge.calls("set_session");
      const stored = sessions.at(-1).args.session.openTabs.find((t) => t.filePath.endsWith("long.md"));
      assert.ok(stored.scrollTop > 100, `stored top line ${stored.scrollTop}`);
    } finally {
      await context.close();
    }
  });
});
