// A big table opened in the editor's state, in WebKit's engine: the state's
// creation (with its first parse) and the longest single step of the syntax
// parse while it is carried to the end in short slices.
//     node bench/preview/jsc.mjs jsc-open-table.ts
import { EditorState, Text } from "@codemirror/state";
import { ensureSyntaxTree } from "@codemirror/language";
import { parser as plain } from "@lezer/markdown";
import { markdownSupport } from "../../renderer/src/editor/markdown-language";
import { wideTable } from "../../renderer/tests/support/big-docs.js";
declare const print: (s: string) => void;
const median = (xs: number[]) => xs.sort((a, b) => a - b)[xs.length >> 1]!;

// Every step of the block parser, timed.
let longest = 0;
const proto = Object.getPrototypeOf(plain.startParse("x")) as { advance(): unknown };
const advance = proto.advance;
proto.advance = function (this: unknown) {
  const t = Date.now();
  try {
    return advance.call(this);
  } finally {
    longest = Math.max(longest, Date.now() - t);
  }
};

(globalThis as any).runBench = async () => {
  const md = markdownSupport();
  for (const rows of [400, 2000]) {
    const text = wideTable(300, rows);
    const create: number[] = [];
    const step: number[] = [];
    const whole: number[] = [];
    for (let k = 0; k < 5; k++) {
      longest = 0;
      let t = Date.now();
      const state = EditorState.create({ doc: Text.of(text.split("\n")), extensions: [md] });
      create.push(Date.now() - t);
      t = Date.now();
      while (!ensureSyntaxTree(state, state.doc.length, 1));
      whole.push(Date.now() - t);
      step.push(longest);
    }
    print(`table 300x${rows} (${text.length} chars): create ${median(create)} ms, longest parse step ${median(step)} ms, parse to the end ${median(whole)} ms (medians of 5)`);
  }
};
