// The page skeleton: element tree, empty state, hidden-until-ready, policy,
// bundled fonts and the style sheet's state hooks.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { openPage, useBrowserAndServer } from "../support/browser.js";

const env = useBrowserAndServer();

// id, parent id, tag
const TREE = [
  ["app", null, "DIV"],
  ["toolbar", "app", "DIV"],
  ["main", "app", "DIV"],
  ["sidebar", "main", "DIV"],
  ["sidebar-resize", "main", "DIV"],
  ["content", "main", "DIV"],
  ["empty-state", "content", "DIV"],
  ["empty-no-folder", "empty-state", "DIV"],
  ["empty-open-btn", "empty-no-folder", "BUTTON"],
  ["empty-folder-open", "empty-state", "DIV"],
  ["empty-shortcut-key", null, "KBD"],
  ["tab-bar", "content", "DIV"],
  ["content-panes", "content", "DIV"],
  ["editor-pane", "content-panes", "DIV"],
  ["split-resize", "content-panes", "DIV"],
  ["preview-pane", "content-panes", "DIV"],
  ["outline-resize", "main", "DIV"],
  ["outline-pane", "main", "DIV"],
  ["status-bar", "app", "DIV"],
  ["status-message", "status-bar", "SPAN"],
  ["view-mode-switcher", "status-bar", "DIV"],
  ["status-info", "status-bar", "SPAN"],
  ["settings-dialog", null, "DIV"],
  ["quick-picker", null, "DIV"],
];

describe("skeleton", () => {
  test("holds the fixed element tree in order, with the empty state showing", async () => {
    const { page, context } = await openPage(env.browser, env.server);
    try {
      const layout = await page.evaluate((tree) => {
        const info = {};
        for (const [id] of tree) {
          const el = document.getElementById(id);
          info[id] = el && { tag: el.tagName, parent: el.parentElement?.id || null };
        }
        const ids = (el) => [...el.children].map((c) => c.id);
        return {
          info,
          lang: document.documentElement.lang,
          title: document.title,
          charset: document.characterSet,
          appChildren: ids(document.getElementById("app")),
          mainChildren: ids(document.getElementById("main")),
          contentChildren: ids(document.getElementById("content")),
          panes: ids(document.getElementById("content-panes")),
          bodyEnd: [...document.body.children].filter((c) => c.id || c.tagName === "SCRIPT").map((c) => c.id || `${c.tagName}:${c.getAttribute("src")}:${c.type}`),
        };
      }, TREE);
      for (const [id, parent, tag] of TREE) {
        assert.ok(layout.info[id], `#${id} exists`);
        assert.equal(layout.info[id].tag, tag, `#${id} tag`);
        if (parent !== null) assert.equal(layout.info[id].parent, parent, `#${id} parent`);
      }
      assert.equal(layout.lang, "en");
      assert.equal(layout.title, "Quillet");
      assert.equal(layout.charset, "UTF-8");
      assert.deepEqual(layout.appChildren, ["toolbar", "main", "status-bar"]);
      assert.deepEqual(layout.mainChildren, ["sidebar", "sidebar-resize", "content", "outline-resize", "outline-pane"]);
      assert.deepEqual(layout.contentChildren, ["empty-state", "tab-bar", "content-panes"]);
      assert.deepEqual(layout.panes, ["editor-pane", "split-resize", "preview-pane"]);
      assert.deepEqual(layout.bodyEnd, [
        "app",
        "settings-dialog",
        "quick-picker",
        "SCRIPT:index.js:module",
      ]);

      const texts = await page.evaluate(() => {
        const text = (sel) => document.querySelector(sel)?.textContent.replace(/\s+/g, " ").trim();
        const shown = (id) => {
          const el = document.getElementById(id);
          return getComputedStyle(el).display !== "none" && el.getBoundingClientRect().width > 0;
        };
        const content = document.getElementById("content");
        return {
          noFolder: [text("#empty-no-folder h2"), text("#empty-no-folder p"), text("#empty-open-btn")],
          folderOpen: [text("#empty-folder-open h2"), text("#empty-folder-open p"), text("#empty-shortcut-key")],
          openBtnClass: document.getElementById("empty-open-btn").className,
          emptyStateClass: document.getElementById("empty-state").className,
          noFolderShown: shown("empty-no-folder"),
          folderOpenShown: shown("empty-folder-open"),
          folderOpenInline: document.getElementById("empty-folder-open").style.display,
          status: text("#status-message"),
          info: text("#status-info"),
          views: [...document.querySelectorAll("#view-mode-switcher .view-mode-btn")].map(
            (b) => `${b.dataset.mode}:${b.textContent}:${b.classList.contains("active")}`,
          ),
          state: content.dataset.state,
          view: content.dataset.view,
          handles: [...document.querySelectorAll(".resize-handle.resize-handle-col")].map((h) => h.id),
          toolbarEmpty: document.getElementById("toolbar").childElementCount,
          toolbarShown: shown("toolbar"),
        };
      });
      assert.deepEqual(texts.noFolder, ["No folder open", "Open a folder to view and edit markdown files", "Open Folder"]);
      assert.deepEqual(texts.folderOpen, [
        "Select a file to start editing",
        "Pick a file from the sidebar, or press Ctrl+P to search",
        "Ctrl+P",
      ]);
      assert.equal(texts.openBtnClass, "btn btn-primary");
      assert.equal(texts.emptyStateClass, "empty-state");
      assert.equal(texts.noFolderShown, true);
      assert.equal(texts.folderOpenShown, false);
      assert.equal(texts.folderOpenInline, "none");
      assert.equal(texts.status, "Ready", "a first start with nothing to restore ends ready");
      assert.equal(texts.info, "");
      assert.deepEqual(texts.views, ["edit:Edit:true", "preview:Preview:false", "split:Split:false"]);
      assert.equal(texts.state, "empty");
      assert.equal(texts.view, "edit");
      assert.deepEqual(texts.handles, ["sidebar-resize", "split-resize", "outline-resize"]);
      assert.equal(texts.toolbarEmpty, 2, "the toolbar's left and right groups");
      assert.equal(texts.toolbarShown, false, "the toolbar shows only in zen mode");
    } finally {
      await context.close();
    }
  });

  test("stays invisible until start-up marks it ready, while already laid out", async () => {
    let release;
    const gate = new Promise((r) => (release = r));
    const { page, context } = await openPage(env.browser, env.server, {
      wait: false,
      route: (p) =>
        p.route("**/index.js", async (route) => {
          await gate;
          await route.continue();
        }),
    });
    try {
      await page.waitForSelector("#status-bar", { state: "attached" });
      const before = await page.evaluate(() => ({
        opacity: getComputedStyle(document.getElementById("app")).opacity,
        ready: document.getElementById("app").classList.contains("ready"),
        buttonWidth: document.getElementById("empty-open-btn").getBoundingClientRect().width,
      }));
      assert.deepEqual({ ...before, buttonWidth: before.buttonWidth > 0 }, { opacity: "0", ready: false, buttonWidth: true });
      release();
      await page.waitForSelector("#app.ready");
      await page.waitForFunction(() => getComputedStyle(document.getElementById("app")).opacity === "1");
      const transition = await page.evaluate(() => {
        const s = getComputedStyle(document.getElementById("app"));
        return [s.transitionProperty, s.transitionDuration];
      });
      assert.deepEqual(transition, ["opacity", "0.12s"]);
    } finally {
      release();
      await context.close();
    }
  });

  test("loads under the page's policy with no violation, error or outside request, fonts bundled", async () => {
    const { page, context, watch, outsideRequests } = await openPage(env.browser, env.server);
    try {
      await page.evaluate(() => document.fonts.ready);
      const fonts = await page.evaluate(async () => {
        const faces = ["400 16px Outfit", "600 16px Sora", "400 16px 'JetBrains Mono'"];
        await Promise.all(faces.map((f) => document.fonts.load(f)));
        return faces.map((f) => document.fonts.check(f));
      });
      assert.deepEqual(fonts, [true, true, true]);
      const seen = await watch();
      assert.deepEqual(seen.violations, []);
      assert.deepEqual(seen.errors, []);
      assert.deepEqual(outsideRequests, []);
      // The diagram renderer loads with the first diagram, not at start-up.
      assert.equal(await page.evaluate(() => typeof window.mermaid), "undefined");
      assert.equal(await page.evaluate(() => document.querySelectorAll('script[src*="mermaid"]').length), 0);
    } finally {
      await context.close();
    }
  });
});

describe("state hooks", () => {
  let ctx;
  before(async () => {
    ctx = await openPage(env.browser, env.server);
    // Stand-ins for the side-bar panels that later components mount.
    await ctx.page.evaluate(() => {
      document.getElementById("sidebar").innerHTML =
        '<div class="sidebar-source-tabs"></div>' +
        '<div class="sidebar-local-panel"><div class="sidebar-header">h</div><div class="tree-view">t</div>' +
        '<div class="search-panel">s</div></div><div class="sidebar-gist-panel">g</div>';
    });
  });
  after(() => ctx?.context.close());

  /**
   * Applies a setup ({state, view, app: [classes], outline, handle, mode, source};
   * anything left out is reset), then reports which elements are visible.
   */
  const probe = (setup) =>
    ctx.page.evaluate((setup) => {
      const app = document.getElementById("app");
      const content = document.getElementById("content");
      const sidebar = document.getElementById("sidebar");
      app.className = ["ready", ...(setup.app ?? [])].join(" ");
      content.dataset.state = setup.state ?? "empty";
      content.dataset.view = setup.view ?? "edit";
      document.getElementById("outline-pane").className = setup.outline ? "outline-visible" : "";
      document.getElementById("outline-resize").style.display = setup.handle ? "block" : "";
      if (setup.mode) sidebar.dataset.mode = setup.mode;
      else delete sidebar.dataset.mode;
      if (setup.source) sidebar.dataset.source = setup.source;
      else delete sidebar.dataset.source;
      const visible = (el) => {
        if (!el) return false;
        const r = el.getBoundingClientRect();
        return getComputedStyle(el).display !== "none" && r.width > 0 && r.height > 0;
      };
      const ids = [
        "empty-state",
        "tab-bar",
        "editor-pane",
        "preview-pane",
        "split-resize",
        "outline-pane",
        "outline-resize",
        "status-bar",
        "sidebar-resize",
      ];
      const out = {};
      for (const id of ids) out[id] = visible(document.getElementById(id));
      for (const cls of ["sidebar-header", "tree-view", "search-panel", "sidebar-local-panel", "sidebar-gist-panel"]) {
        out[cls] = visible(document.querySelector(`.${cls}`));
      }
      out.editorWidth = document.getElementById("editor-pane").getBoundingClientRect().width;
      out.previewWidth = document.getElementById("preview-pane").getBoundingClientRect().width;
      return out;
    }, setup);

  test("content state and view decide which panes show", async () => {
    const cases = [
      // setup, visible, hidden
      [{ view: "split" }, ["empty-state"], ["tab-bar", "editor-pane", "preview-pane", "split-resize"]],
      [
        { state: "active", view: "edit" },
        ["tab-bar", "editor-pane"],
        ["empty-state", "preview-pane", "split-resize"],
      ],
      [
        { state: "active", view: "preview" },
        ["tab-bar", "preview-pane"],
        ["empty-state", "editor-pane", "split-resize"],
      ],
      [
        { state: "active", view: "split" },
        ["tab-bar", "editor-pane", "preview-pane", "split-resize"],
        ["empty-state"],
      ],
    ];
    for (const [setup, shown, hidden] of cases) {
      const seen = await probe(setup);
      const label = JSON.stringify(setup);
      for (const id of shown) assert.equal(seen[id], true, `${label} shows ${id}`);
      for (const id of hidden) assert.equal(seen[id], false, `${label} hides ${id}`);
    }
    const split = await probe({ state: "active", view: "split" });
    assert.ok(Math.abs(split.editorWidth - split.previewWidth) <= 1, "split panes share the width");
  });

  test("outline, zen mode and the side-bar hooks", async () => {
    const cases = [
      [{}, { "outline-pane": false, "outline-resize": false, "status-bar": true, "sidebar-resize": true }],
      [{ outline: true, handle: true }, { "outline-pane": true, "outline-resize": true }],
      [
        { app: ["zen"], outline: true, handle: true },
        { "outline-pane": false, "outline-resize": false, "status-bar": false, "sidebar-resize": false },
      ],
      [{}, { "sidebar-local-panel": true, "sidebar-header": true, "tree-view": true, "search-panel": false, "sidebar-gist-panel": false }],
      [{ mode: "search" }, { "sidebar-header": false, "tree-view": false, "search-panel": true }],
      [{ source: "gists" }, { "sidebar-local-panel": false, "sidebar-gist-panel": true }],
      [{ source: "local" }, { "sidebar-local-panel": true, "sidebar-gist-panel": false }],
    ];
    for (const [setup, expected] of cases) {
      const seen = await probe(setup);
      for (const [key, value] of Object.entries(expected)) assert.equal(seen[key], value, `${JSON.stringify(setup)}: ${key}`);
    }
    const outlineWidth = await ctx.page.evaluate(() => {
      document.getElementById("outline-pane").className = "outline-visible";
      return document.getElementById("outline-pane").getBoundingClientRect().width;
    });
    assert.equal(outlineWidth, 14 * 14);
  });

  test("zen mode slides the toolbar and side bar out of view until revealed", async () => {
    const page = ctx.page;
    await probe({ app: ["zen"] });
    // The panels slide with a transition: wait for where they end, however slow the machine.
    const placed = (shown) =>
      page.waitForFunction((s) => {
        const toolbar = document.getElementById("toolbar").getBoundingClientRect();
        const sidebar = document.getElementById("sidebar").getBoundingClientRect();
        return s ? toolbar.top === 0 && sidebar.left === 0 : toolbar.bottom <= 0 && sidebar.right <= 0;
      }, shown);
    /** Whether the toolbar and the side bar are what the pointer meets at the top and left edges. */
    const underPointer = () =>
      page.evaluate(() => [
        document.getElementById("toolbar").contains(document.elementFromPoint(600, 2)),
        document.getElementById("sidebar").contains(document.elementFromPoint(2, 400)),
      ]);
    await placed(false);
    assert.deepEqual(await underPointer(), [false, false], "out of view");
    await page.evaluate(() => {
      document.getElementById("toolbar").classList.add("zen-toolbar-visible");
      document.getElementById("sidebar").classList.add("zen-sidebar-visible");
    });
    await placed(true);
    assert.deepEqual(await underPointer(), [true, true], "revealed");
    await page.evaluate(() => {
      document.getElementById("toolbar").classList.remove("zen-toolbar-visible");
      document.getElementById("sidebar").classList.remove("zen-sidebar-visible");
    });
    // Without the classes both slide out of view again.
    await placed(false);
    assert.deepEqual(await underPointer(), [false, false], "out of view again");
  });

  test("drop overlay, resizing cursor and interface scaling with the font size", async () => {
    const page = ctx.page;
    await probe({ app: ["drag-over"] });
    const overlay = await page.evaluate(() => {
      const s = getComputedStyle(document.getElementById("content"), "::after");
      return [s.content, s.pointerEvents, s.borderStyle];
    });
    assert.deepEqual(overlay, ['"Drop to open"', "none", "dashed"]);

    const resizing = await page.evaluate(() => {
      document.body.classList.add("resizing");
      const s = getComputedStyle(document.getElementById("editor-pane"));
      const out = [s.cursor, s.userSelect];
      document.body.classList.remove("resizing");
      return out;
    });
    assert.deepEqual(resizing, ["col-resize", "none"]);

    const sizes = await page.evaluate(() => {
      const measure = () => [
        document.getElementById("sidebar").getBoundingClientRect().width,
        document.getElementById("status-bar").getBoundingClientRect().height,
      ];
      const base = measure();
      document.documentElement.style.setProperty("--font-size-editor", "20px");
      const large = measure();
      document.documentElement.style.removeProperty("--font-size-editor");
      return { base, large };
    });
    assert.deepEqual(sizes, { base: [17 * 14, 2 * 14], large: [17 * 20, 2 * 20] });
  });
});

describe("print rules", () => {
  test("print only the rendered document, whole, whatever view is shown", async () => {
    const { page, context } = await openPage(env.browser, env.server);
    try {
      await page.evaluate(() => {
        const content = document.getElementById("content");
        content.dataset.state = "active";
        content.dataset.view = "edit";
        const paragraphs = Array.from({ length: 150 }, (_, i) => `<p>Paragraph ${i + 1}</p>`).join("");
        document.getElementById("preview-pane").innerHTML =
          `<div class="preview-pane"><div class="preview-content markdown-body">${paragraphs}</div></div>`;
      });
      await page.emulateMedia({ media: "print" });
      const printed = await page.evaluate(() => {
        const display = (el) => getComputedStyle(el).display;
        const hidden = ["toolbar", "sidebar", "tab-bar", "editor-pane", "outline-pane", "status-bar", "empty-state"].filter(
          (id) => display(document.getElementById(id)) !== "none",
        );
        const scroller = document.querySelector("#preview-pane .preview-pane");
        return {
          notHidden: hidden,
          preview: display(document.getElementById("preview-pane")),
          clipped: scroller.scrollHeight > scroller.clientHeight + 1,
          tall: scroller.getBoundingClientRect().height > window.innerHeight,
        };
      });
      assert.deepEqual(printed, { notHidden: [], preview: "block", clipped: false, tall: true });
      const pdf = await page.pdf({ format: "A4" });
      const pages = (pdf.toString("latin1").match(/\/Type\s*\/Page[^s]/g) ?? []).length;
      assert.ok(pages > 1, `a long document prints on several pages (got ${pages})`);
    } finally {
      await context.close();
    }
  });
});
