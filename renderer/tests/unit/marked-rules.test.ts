import { test } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { Lexer, Marked, type Token } from "marked";
import markedAlert from "marked-alert";
import markedFootnote from "marked-footnote";
import {
  jitFriendly,
  lineWiseLazyParagraph,
  linearWalkTokens,
  rewrittenRules,
  unrollRepeatedGroups,
} from "../../src/preview/marked-rules";
import { markdownToHtml, renderMarkdown } from "../../src/preview/markdown";
import { MAX_QUOTE_DEPTH } from "../../src/shared/constants";
// @ts-expect-error plain JavaScript helper shared with the browser tests and the benchmark
import { mixedDocument, nestedQuotes, wideTable } from "../support/big-docs.js";

test("unrolling keeps capture numbering and leaves what the JIT accepts", () => {
  const cases: [string, string][] = [
    ["(?:-[\\t ]*){3,}", "(?:-[\\t ]*)(?:-[\\t ]*)(?:-[\\t ]*)(?:-[\\t ]*)*"],
    ["(?:a|bc)+?x", "(?:a|bc)(?:a|bc)*?x"],
    ["(a(b)c)+", "(?:a(?:b)c)*(a(b)c)"],
    ["(?:[)(]+\\)){2,}", "(?:[)(]+\\))(?:[)(]+\\))(?:[)(]+\\))*"],
    ["(?:ab){2}(?:c)?(?!x)+", "(?:ab){2}(?:c)?(?!x)+"],
    ["(\\w)\\1+(x)+", "(\\w)\\1+(?:x)*(x)"],
  ];
  for (const [input, want] of cases) {
    assert.equal(unrollRepeatedGroups(input), want, input);
    new RegExp(want);
  }
  const lazy = "^((?:.|\\n(?!\\s*?\\n|#))+?)\\n=+";
  const line = new RegExp(lineWiseLazyParagraph(lazy));
  assert.notEqual(line.source, lazy);
  for (const s of ["a\nb\n==", "a\n#b\n==", "\nx\n==", "a\u2028b\n==", "a\r\nb\n==", "a\n\nb\n=="]) {
    assert.deepEqual(line.exec(s), new RegExp(lazy).exec(s), JSON.stringify(s));
  }
});

/** Texts to try each rule on: every line start of a few documents, and a few odd strings. */
function corpus(): string[] {
  const docs = [
    mixedDocument(24000, 3),
    wideTable(6, 4),
    nestedQuotes(5),
    "<div>\n\n</div>\n<!-- c -->\n<pre>\nx\n</pre>\n<?php ?>\n<![CDATA[x]]>\n<a href=\"x\">\n  \n\n",
    "- - -\n_ _  _\n**  *\n--\nA\n===\nB\n---\n| a |\n|:-:|\n> q\n>\n> - l\nwww.a.b.c/x ftp://x.y https://a-b.c. me@x.y.z\n[a][b] [c] ![d]",
  ];
  const out: string[] = [];
  for (const doc of docs) {
    for (let i = 0; i < doc.length; i = doc.indexOf("\n", i) + 1 || doc.length) {
      out.push(doc.slice(i));
      const sp = doc.indexOf(" ", i);
      if (sp > 0) out.push(doc.slice(sp + 1));
    }
  }
  return out;
}

function results(rule: RegExp, text: string): unknown {
  if (!rule.global) return rule.exec(text);
  rule.lastIndex = 0;
  return [...text.matchAll(rule)].map((m) => [m.index, ...m]);
}

test("every rewritten rule matches exactly what marked's own matches", () => {
  const names = [...rewrittenRules.keys()];
  for (const name of ["block.gfm.hr", "block.gfm.html", "block.gfm.paragraph", "block.gfm.blockquote", "block.gfm.table", "block.gfm.lheading", "inline.gfm.url"]) {
    assert.ok(names.includes(name), `${name} was not rewritten`);
  }
  const texts = corpus();
  for (const [name, { before, after }] of rewrittenRules) {
    for (const text of texts) assert.deepEqual(results(after, text), results(before, text), `${name} on ${JSON.stringify(text.slice(0, 60))}`);
  }
});

test("JavaScriptCore compiles every rule of marked to machine code", () => {
  const jsc = ["/usr/bin/jsc", "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.0/jsc"].find((p) => fs.existsSync(p));
  assert.ok(jsc, "jsc is missing: install libjavascriptcoregtk-4.0-bin (scripts/install-deps.sh)");
  const all: RegExp[] = [];
  const sets = Lexer.rules as unknown as Record<string, Record<string, Record<string, unknown>>>;
  for (const kind of Object.values(sets)) for (const set of Object.values(kind)) for (const r of Object.values(set)) if (r instanceof RegExp) all.push(r);
  const other = (new Lexer() as unknown as { tokenizer: { rules: { other: { hrRegex: (n: number) => RegExp } } } }).tokenizer.rules.other;
  all.push(other.hrRegex(2));
  const script = all.map((r) => `new RegExp(${JSON.stringify(r.source)}, ${JSON.stringify(r.flags)}).exec("x\\n- - -\\n");`).join("\n");
  const file = path.join(fs.mkdtempSync(path.join(os.tmpdir(), "jsc-")), "rules.js");
  fs.writeFileSync(file, script);
  const run = spawnSync(jsc, ["--dumpCompiledRegExpPatterns=true", file], { encoding: "utf8", maxBuffer: 256 << 20 });
  assert.equal(run.status, 0, run.stderr);
  const refused = (run.stdout + run.stderr).split("\n").filter((l) => l.includes("Can't JIT a pattern"));
  assert.deepEqual(refused, []);
  assert.ok(jitFriendly(/(?:a )+/).source === "(?:a )(?:a )*");
});

test("the linear token walk visits what marked's walk visits, in order", () => {
  const m = new Marked({ gfm: true });
  m.use(markedAlert(), markedFootnote());
  const tokens = m.lexer(mixedDocument(20000, 5) + "\n[^1]\n\n[^1]: note\n");
  const seen: string[][] = [[], []];
  Marked.prototype.walkTokens.call(m, tokens, (t: Token) => void seen[0]!.push(t.type));
  linearWalkTokens.call(m, tokens, (t: Token) => void seen[1]!.push(t.type));
  assert.deepEqual(seen[1], seen[0]);
  assert.ok(seen[0]!.length > 1000);
});

test("deep block quotes stop nesting; wide tables keep their alignment", () => {
  const html = markdownToHtml(nestedQuotes(MAX_QUOTE_DEPTH + 50));
  assert.equal((html.match(/<blockquote>/g) ?? []).length, MAX_QUOTE_DEPTH);
  assert.match(html, /&gt;&gt; deep/);
  const table = markdownToHtml(wideTable(3, 1));
  assert.match(table, /<th align="left">H0<\/th>\s*<th align="right">H1<\/th>\s*<th align="center">H2<\/th>/);
});

test("the source lines come from the same pass as the HTML", () => {
  const text = "# A\n\npara\ngraph\n\n- x\n- y\n\n> q\n";
  assert.deepEqual(renderMarkdown(text).lines, [1, 3, 6, 9]);
});

test("the preview's blocks join to the full render; an open HTML block holds what it encloses", async () => {
  const { loadAllRenderParts, renderBlocks } = await import("../../src/preview/markdown");
  await loadAllRenderParts();
  const texts = [
    mixedDocument(30000, 11),
    "# T\n\nText[^1] and $x^2$ :heart: #12\n\n$$\nx\n$$\n\n[^1]: Note\n\n> [!NOTE]\n> n\n",
    "para\n\n<div>\n\n*inside*\n\n</div>\n\nafter\n\n<details><summary>s</summary>\n\nbody\n\n</details>\n",
    wideTable(4, 3),
    nestedQuotes(3),
  ];
  for (const text of texts) {
    const { blocks, lines } = renderBlocks(text);
    assert.equal(blocks.join(""), markdownToHtml(text));
    assert.equal(blocks.length, lines.length);
  }
  const { blocks, lines } = renderBlocks(texts[2]!);
  assert.deepEqual(blocks.map((b) => b.slice(0, 9)), ["<p>para</", "<div>\n\n<p", "<p>after<", "<details>"]);
  assert.deepEqual(lines, [1, 3, 9, 11]);
});
