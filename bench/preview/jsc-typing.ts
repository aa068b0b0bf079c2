// Per-key cost of the editor's state (Markdown parse, word count and headings) on
// the 1 MB document, in WebKit's engine: an edit at the end and one in the middle.
import { EditorState } from "@codemirror/state";
import { markdown, markdownLanguage } from "@codemirror/lang-markdown";
import { ensureSyntaxTree } from "@codemirror/language";
import { languages } from "@codemirror/language-data";
import { Emoji, Subscript, Superscript } from "@lezer/markdown";
import { docStats } from "../../renderer/src/editor/doc-stats";
import { nestedStyleOnce } from "../../renderer/src/editor/highlight-style";
import { mixedDocument } from "../../renderer/tests/support/big-docs.js";
declare const print: (s: string) => void;
const KEYS = 40;
(globalThis as any).runBench = async () => {
  await Promise.all(languages.filter((l) => l.name === "JavaScript" || l.name === "HTML").map((l) => l.load()));
  const md = markdown({ base: markdownLanguage, codeLanguages: languages, extensions: [Subscript, Superscript, Emoji, nestedStyleOnce] });
  let state = EditorState.create({ doc: mixedDocument(1 << 20), extensions: [md, docStats] });
  let t = Date.now();
  ensureSyntaxTree(state, state.doc.length, 1e9);
  print(`whole parse of 1 MB: ${Date.now() - t} ms`);
  for (const where of ["end", "middle"]) {
    const ms: number[] = [];
    let pos = where === "end" ? state.doc.length : state.doc.length >> 1;
    for (let i = 0; i < KEYS; i++) {
      t = Date.now();
      state = state.update({ changes: { from: pos, insert: "x" }, selection: { anchor: pos + 1 } }).state;
      // The whole tree again, as the editor needs it with the viewport at the edit.
      ensureSyntaxTree(state, state.doc.length, 1e9);
      ms.push(Date.now() - t);
      pos++;
    }
    ms.sort((a, b) => a - b);
    print(`key at the ${where}: median ${ms[KEYS >> 1]} ms, p90 ${ms[Math.floor(0.9 * (KEYS - 1))]} ms, max ${ms[KEYS - 1]} ms`);
  }
};
