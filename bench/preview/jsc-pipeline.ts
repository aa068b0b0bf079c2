import { loadAllRenderParts, renderBlocks, markdownRenderer } from "../../renderer/src/preview/markdown";
import { mixedDocument, wideTable, nestedQuotes } from "../../renderer/tests/support/big-docs.js";
declare const print: (s: string) => void;
const g = globalThis as any;
g.runBench = async () => {
  await loadAllRenderParts();
  const big = mixedDocument(1 << 20);
  for (let k = 0; k < 3; k++) { const t = Date.now(); const r = renderBlocks(big); print(`renderBlocks 1M: ${Date.now() - t} ms, ${r.blocks.length} blocks`); }
  { const t = Date.now(); markdownRenderer.lexer(big); print(`lexer only 1M: ${Date.now() - t} ms`); }
  for (const [name, text] of [["table 300x400", wideTable(300, 400)], ["table 300x2000", wideTable(300, 2000)], ["quotes 10000", nestedQuotes(10000)]] as const) {
    const t = Date.now(); renderBlocks(text); print(`${name}: ${Date.now() - t} ms`);
  }
};
