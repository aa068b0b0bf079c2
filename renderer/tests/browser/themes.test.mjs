// Themes and the pre-paint theme script. One screenshot per theme goes to
// test-artifacts/ for a person to look at; nothing compares pixels.
import { describe, test } from "node:test";
import assert from "node:assert/strict";
import { artifactPath, openPage, useBrowserAndServer } from "../support/browser.js";

const ctx = useBrowserAndServer();

const rootColours = (page) =>
  page.evaluate(() => {
    const s = getComputedStyle(document.documentElement);
    const v = (name) => s.getPropertyValue(name).trim();
    return {
      bg: v("--color-bg"),
      text: v("--color-text"),
      accent: v("--color-accent"),
      keyword: v("--hljs-keyword"),
      sans: v("--font-sans"),
      body: getComputedStyle(document.body).backgroundColor,
    };
  });

const waitVisible = (page) =>
  page.waitForFunction(() => getComputedStyle(document.getElementById("app")).opacity === "1");

// stored value, attribute, --color-bg, --color-text, --color-accent, --hljs-keyword, body background
const THEMES = [
  ["light", null, "#fafaf8", "#24292f", "#5b6abf", "#a626a4", "rgb(250, 250, 248)"],
  ["dark", "dark", "#191b22", "#e6e4df", "#8b9cf7", "#ff7b72", "rgb(25, 27, 34)"],
  ["tavenor-dark", "tavenor-dark", "#111115", "#ededf2", "#e5a328", "#f0b040", "rgb(17, 17, 21)"],
  ["tavenor-light", "tavenor-light", "#faf8f4", "#1c1810", "#9a6208", "#8b4c00", "rgb(250, 248, 244)"],
];

describe("themes", () => {
  for (const [stored, attribute, bg, text, accent, keyword, body] of THEMES) {
    test(`"${stored}" is applied before the first paint and shows its colours`, async () => {
      // A dark desktop preference must not leak into an explicit light choice.
      const { page, context, watch } = await openPage(ctx.browser, ctx.server, {
        theme: stored,
        colorScheme: "dark",
        bridge: { settings: { theme: stored } },
      });
      try {
        const seen = await watch();
        assert.equal(seen.themeAtBody, attribute, "set before the body is parsed");
        // Start-up applies the settings' theme and writes the resolved value, "light" included.
        assert.equal(await page.evaluate(() => document.documentElement.getAttribute("data-theme")), stored);
        const colours = await rootColours(page);
        assert.deepEqual(colours, {
          bg,
          text,
          accent,
          keyword,
          sans: '"Outfit", system-ui, sans-serif',
          body,
        });
        await page.evaluate(() => document.fonts.ready);
        await waitVisible(page);
        await page.screenshot({ path: artifactPath(`theme-${stored}.png`) });
        assert.deepEqual(seen.violations, []);
      } finally {
        await context.close();
      }
    });
  }

  test("themes override only colours; the other variables keep the light values", async () => {
    const { page, context } = await openPage(ctx.browser, ctx.server, { theme: "tavenor-dark", bridge: { settings: { theme: "tavenor-dark" } } });
    try {
      const vars = await page.evaluate(() => {
        const s = getComputedStyle(document.documentElement);
        return ["--font-mono", "--font-display", "--sidebar-width", "--radius", "--transition-fast"].map((n) =>
          s.getPropertyValue(n).trim(),
        );
      });
      // --font-mono carries the settings' editor font once start-up has applied them.
      assert.deepEqual(vars, ['"Consolas", monospace', '"Sora", system-ui, sans-serif', "17rem", ".45rem", ".12s ease"]);
    } finally {
      await context.close();
    }
  });
});

describe("pre-paint theme script", () => {
  // storage (undefined: empty, THROWS: unreadable, else the stored text), desktop scheme, attribute
  const THROWS = Symbol("throws");
  const CASES = [
    [undefined, "light", null],
    [undefined, "dark", "dark"],
    ["system", "light", null],
    ["system", "dark", "dark"],
    [THROWS, "dark", "dark"],
    [THROWS, "light", null],
    ["light", "dark", null],
    ["tavenor-light", "dark", "tavenor-light"],
    ["sepia", "light", "sepia"],
  ];
  for (const [storage, scheme, attribute] of CASES) {
    const label = storage === THROWS ? "unreadable storage" : storage === undefined ? "nothing stored" : `"${storage}" stored`;
    test(`${label} with a ${scheme} desktop gives ${attribute === null ? "no attribute" : `"${attribute}"`}`, async () => {
      const { page, context, watch } = await openPage(ctx.browser, ctx.server, {
        theme: storage === THROWS ? undefined : storage,
        storageThrows: storage === THROWS,
        colorScheme: scheme,
      });
      try {
        const seen = await watch();
        assert.equal(seen.themeAtBody, attribute);
        assert.deepEqual(seen.errors, []);
        if (attribute === "sepia") {
          await page.evaluate(() => document.documentElement.setAttribute("data-theme", "sepia"));
          assert.equal((await rootColours(page)).bg, "#fafaf8", "an unknown theme shows the light colours");
        }
      } finally {
        await context.close();
      }
    });
  }
});
