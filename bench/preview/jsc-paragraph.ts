// One long paragraph (lines with emphasis, code and no blank line between them)
// through the preview's pipeline in JavaScriptCore: `node bench/preview/jsc.mjs jsc-paragraph.ts`.
import { loadAllRenderParts, renderBlocks } from "../../renderer/src/preview/markdown";
declare const print: (s: string) => void;
const g = globalThis as any;
g.runBench = async () => {
  await loadAllRenderParts();
  const line = "é€😀 some text with **bold** and `code` ünïcödé line {}\n";
  for (const n of [1000, 4000, 16000, 64000]) {
    const text = "# H\n\n" + Array.from({ length: n }, (_, i) => line.replace("{}", String(i))).join("");
    const t = Date.now();
    renderBlocks(text);
    print(`paragraph of ${n} lines, ${text.length} characters: ${Date.now() - t} ms`);
  }
};
