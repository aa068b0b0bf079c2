// Opens an exported HTML file alone in headless Chromium (no server, no network) and
// prints what it shows as JSON: math shown once, the code colours, the diagram, the pictures.
//   node check_export_html.mjs FILE.html [SCREENSHOT.png]
import path from "node:path";
import { createRequire } from "node:module";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
const require = createRequire(path.join(here, "..", "..", "renderer", "package.json"));
const { chromium } = require("playwright-core");

const [file, shot] = process.argv.slice(2);
const browser = await chromium.launch({ executablePath: "/usr/bin/chromium", headless: true, args: ["--no-sandbox", "--disable-gpu"] });
try {
  const page = await browser.newPage({ viewport: { width: 1000, height: 1400 } });
  const requests = [];
  page.on("request", (r) => {
    if (!r.url().startsWith("file:") && !r.url().startsWith("data:")) requests.push(r.url());
  });
  await page.goto("file://" + path.resolve(file));
  const seen = await page.evaluate(() => {
    const visible = (el) => !!el && el.getClientRects().length > 0 && getComputedStyle(el).visibility !== "hidden";
    const katex = [...document.querySelectorAll(".katex")];
    const keyword = document.querySelector(".hljs-keyword");
    const svg = document.querySelector(".mermaid-block svg");
    const box = svg?.getBoundingClientRect();
    return {
      formulas: katex.length,
      mathmlShown: katex.filter((k) => visible(k.querySelector("math"))).length,
      htmlFormShown: katex.filter((k) => visible(k.querySelector(".katex-html"))).length,
      keywordColour: keyword ? getComputedStyle(keyword).color : null,
      diagram: box ? [Math.round(box.width), Math.round(box.height)] : null,
      diagramText: svg?.textContent.replace(/\s+/g, " ").trim() ?? null,
      pictures: [...document.images].map((img) => ({ alt: img.alt, width: img.naturalWidth })),
      text: document.body.innerText,
      scripts: document.scripts.length,
      stylesheets: document.querySelectorAll('link[rel="stylesheet"]').length,
    };
  });
  if (shot) await page.screenshot({ path: shot, fullPage: true });
  console.log(JSON.stringify({ ...seen, requests }));
} finally {
  await browser.close();
}
