// Headless Chromium (Debian's /usr/bin/chromium) for page tests, and a helper
// that opens the built page with the mock native side and watchers installed.
import { after, before } from "node:test";
import { chromium } from "playwright-core";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { startStaticServer } from "./static-server.js";
import { installMockBridge } from "./mock-bridge.js";

const here = path.dirname(fileURLToPath(import.meta.url));
export const RENDERER_DIR = path.resolve(here, "..", "..");
export const DIST_DIR = process.env.QUILLET_PAGE_DIR
  ? path.resolve(process.env.QUILLET_PAGE_DIR)
  : path.resolve(RENDERER_DIR, "..", "dist", "renderer");
export const ARTIFACTS_DIR = path.resolve(RENDERER_DIR, "..", "test-artifacts");

export const CHROMIUM_ARGS = [
  "--headless",
  "--no-sandbox",
  "--disable-gpu",
  "--disable-background-networking",
  "--no-first-run",
  "--disable-component-update",
  "--disable-sync",
];

export function launchBrowser() {
  if (!fs.existsSync(path.join(DIST_DIR, "index.html"))) {
    throw new Error(`no built page in ${DIST_DIR}: run "npm run build" first`);
  }
  return chromium.launch({ executablePath: "/usr/bin/chromium", headless: true, args: CHROMIUM_ARGS });
}

/** One browser and one page server for a test file: `ctx.browser`, `ctx.server` once started. */
export function useBrowserAndServer() {
  const ctx = { browser: null, server: null };
  before(async () => {
    ctx.browser = await launchBrowser();
    ctx.server = await serveDist();
  });
  after(async () => {
    await ctx.browser?.close();
    await ctx.server?.close();
  });
  return ctx;
}

/** Starts a static server for the built page; close it with `server.close()`. */
export function serveDist(options = {}) {
  return startStaticServer({ root: DIST_DIR, ...options });
}

/** Runs in the page before its scripts: records policy violations, errors and
 * the theme attribute at the moment the body's first element is parsed. */
function watchers(storage) {
  window.__pageWatch = { violations: [], errors: [], themeAtBody: undefined };
  document.addEventListener("securitypolicyviolation", (e) => {
    window.__pageWatch.violations.push(`${e.violatedDirective} ${e.blockedURI}`);
  });
  window.addEventListener("error", (e) => window.__pageWatch.errors.push(String(e.message)));
  window.addEventListener("unhandledrejection", (e) => window.__pageWatch.errors.push(String(e.reason)));
  const observer = new MutationObserver(() => {
    if (document.getElementById("app")) {
      window.__pageWatch.themeAtBody = document.documentElement.getAttribute("data-theme");
      observer.disconnect();
    }
  });
  observer.observe(document, { childList: true, subtree: true });

  if (storage.mode === "throws") {
    Storage.prototype.getItem = () => {
      throw new Error("storage unavailable");
    };
  } else if (storage.mode === "value") {
    localStorage.setItem("quillet-theme", storage.value);
  } else {
    localStorage.removeItem("quillet-theme");
  }
}

/**
 * Opens the page in a fresh context. Options: theme (stored "quillet-theme" value;
 * undefined leaves storage empty), storageThrows, colorScheme ("light" | "dark"),
 * bridge (mock options), route (page.route hook run before loading), wait
 * (default true: until #app has the class "ready").
 * Returns { context, page, bridge, outsideRequests, watch() }.
 */
export async function openPage(browser, server, options = {}) {
  const context = await browser.newContext({
    viewport: { width: 1200, height: 800 },
    colorScheme: options.colorScheme ?? "light",
  });
  // Waits are for conditions, not speed: a loaded machine may take long to get there.
  context.setDefaultTimeout(90_000);
  const page = await context.newPage();
  const outsideRequests = [];
  page.on("request", (req) => {
    const url = req.url();
    if (!url.startsWith(server.url) && !url.startsWith("data:")) outsideRequests.push(url);
  });
  const storage = options.storageThrows
    ? { mode: "throws" }
    : options.theme === undefined
      ? { mode: "empty" }
      : { mode: "value", value: options.theme };
  await page.addInitScript(watchers, storage);
  const bridge = await installMockBridge(page, options.bridge ?? {});
  if (options.route) await options.route(page);
  await page.goto(server.url, { waitUntil: options.wait === false ? "commit" : "load" });
  if (options.wait !== false) await page.waitForSelector("#app.ready");
  return {
    context,
    page,
    bridge,
    outsideRequests,
    watch: () => page.evaluate(() => window.__pageWatch),
  };
}

export function artifactPath(name) {
  fs.mkdirSync(ARTIFACTS_DIR, { recursive: true });
  return path.join(ARTIFACTS_DIR, name);
}
