// Big tables through the preview's pipeline in JavaScriptCore, by stage:
//     node bench/preview/jsc.mjs jsc-table.ts
import { loadAllRenderParts, renderBlocks, markdownRenderer } from "../../renderer/src/preview/markdown";
import { wideTable } from "../../renderer/tests/support/big-docs.js";
declare const print: (s: string) => void;
const g = globalThis as any;
const median = (xs: number[]) => xs.sort((a, b) => a - b)[xs.length >> 1]!;
g.runBench = async () => {
  await loadAllRenderParts();
  for (const rows of [400, 2000]) {
    const text = wideTable(300, rows);
    const lex: number[] = [];
    const parse: number[] = [];
    const whole: number[] = [];
    for (let k = 0; k < 3; k++) {
      let t = Date.now();
      const tokens = markdownRenderer.lexer(text);
      lex.push(Date.now() - t);
      t = Date.now();
      markdownRenderer.parser(tokens);
      parse.push(Date.now() - t);
      t = Date.now();
      renderBlocks(text);
      whole.push(Date.now() - t);
    }
    print(`table 300x${rows}: lexer ${median(lex)} ms, parser ${median(parse)} ms, renderBlocks ${median(whole)} ms (medians of 3)`);
  }
};
