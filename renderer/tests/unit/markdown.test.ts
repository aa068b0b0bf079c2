import { test } from "node:test";
import assert from "node:assert/strict";
import { blockLines, leadingPart, loadAllRenderParts, markdownReady, markdownToHtml, prepareMarkdown, renderBlocks } from "../../src/preview/markdown";
import { renderMath } from "../../src/preview/math";

// Runs first: nothing on demand is loaded yet.
test("highlighter, math and emoji data load only for texts that need them", async () => {
  for (const plain of ["# Plain $5", "```\nno language\n```", "```mermaid\ngraph TD\n```", "`$x$` and a: colon", "time 10:30"]) {
    assert.ok(markdownReady(plain), plain);
  }
  assert.equal(renderMath("$x$"), "$x$", "math stays text until KaTeX loads");
  assert.match(markdownToHtml("I :heart: it"), /I :heart: it/, "short codes stay until the emoji data loads");
  assert.doesNotMatch(markdownToHtml("```js\nconst a = 1;\n```"), /hljs-keyword/);
  const needy = ["I :heart: it", "> ```js\n> const a = 1;\n> ```", "Cost $x^2$.", "$$\nx\n$$"];
  for (const text of needy) assert.equal(markdownReady(text), false, text);
  await Promise.all(needy.map((text) => prepareMarkdown(text)));
  for (const text of needy) assert.ok(markdownReady(text), text);
  assert.match(markdownToHtml("Cost $x^2$ :heart:"), /class="katex"[\s\S]*❤️/);
});

test("heading ids", async () => {
  await loadAllRenderParts();
  const html = markdownToHtml("# Setup\n## Setup\n## Setup 1\n# Hello <em>World</em>!\n# A -- B");
  assert.deepEqual([...html.matchAll(/<h(\d) id="([^"]*)">/g)].map((m) => `${m[1]}:${m[2]}`), [
    "1:setup",
    "2:setup-1",
    "2:setup-1",
    "1:hello-world",
    "1:a----b",
  ]);
});

test("code blocks, diagrams and languages", async () => {
  await loadAllRenderParts();
  const js = markdownToHtml("```js\nconst a = 1;\n```");
  assert.match(js, /^<div class="code-block"><div class="code-block-lang">js<\/div><pre><code class="hljs language-js">.*hljs-keyword/s);
  const odd = markdownToHtml("```js title=x\n<b>\n```");
  assert.match(odd, /<div class="code-block-lang">js title=x<\/div><pre><code class="hljs language-js title=x">&lt;b&gt;/);
  assert.match(markdownToHtml("    indented <i>"), /<div class="code-block"><pre><code class="hljs">indented &lt;i&gt;/);
  assert.equal(markdownToHtml("```mermaid\ngraph TD; A-->B\n```"), '<div class="mermaid-block">graph TD; A--&gt;B</div>');
});

test("alerts, footnotes, emoji and references", async () => {
  await loadAllRenderParts();
  assert.match(markdownToHtml("> [!WARNING]\n> Careful"), /class="markdown-alert markdown-alert-warning"[\s\S]*markdown-alert-title[\s\S]*Warning/);
  const fn = markdownToHtml("Text[^1]\n\n[^1]: Note");
  assert.match(fn, /footnote-1/);
  assert.match(fn, /Footnotes/);
  assert.match(markdownToHtml("I :heart: it"), /<span class="emoji" title=":heart:">❤️<\/span>/);
  assert.match(markdownToHtml("a:not_an_emoji_name:b"), /a:not_an_emoji_name:b/);
  const refs = markdownToHtml("#12 and #12a, Mail me @bob or me@bob");
  assert.match(refs, /<span class="autolink-ref autolink-issue">#12<\/span>/);
  assert.doesNotMatch(refs, /#12a<\/span>/);
  assert.match(refs, /<span class="autolink-ref autolink-mention">@bob<\/span>/);
  assert.equal((refs.match(/autolink-mention/g) ?? []).length, 1);
});

test("math pre-pass", async () => {
  await loadAllRenderParts();
  assert.match(renderMath("$5 and $10"), /^<span class="katex">.*<\/span>10$/s);
  assert.equal(renderMath("`$x$`"), "`$x$`");
  assert.equal(renderMath("```\n$x$\n```"), "```\n$x$\n```");
  assert.equal(renderMath("$$x$$"), "$$x$$");
  assert.match(renderMath("$$\nx^2\n$$"), /katex-display/);
  assert.match(renderMath("$\\frac{1$"), /katex-error|ParseError/);
});

test("source map lines", () => {
  assert.deepEqual(blockLines(""), []);
  assert.deepEqual(blockLines("# A\n\npara\nmore\n\n- x\n- y\n\n```\ncode\n```"), [1, 3, 6, 9]);
});

test("the leading part ends at a blank line outside fenced code, before an unindented line, or between table rows", () => {
  const para = "word ".repeat(10) + "\n";
  const fenced = "```\n" + "code\n\n".repeat(5) + "```\n";
  for (const [name, text, bytes, want] of [
    ["short text: all", "one\n\ntwo\n", 100, "one\n\ntwo\n"],
    ["first blank line after the size", `${para}\n${para}\n${para}`, 60, `${para}\n${para}\n`],
    ["not inside a fence", `${para}\n${fenced}\n${para}`, 60, `${para}\n${fenced}\n`],
    ["not inside a longer fence", `${para}\n~~~~\n~~~\n\nx\n~~~~\n\n${para}`, 60, `${para}\n~~~~\n~~~\n\nx\n~~~~\n\n`],
    ["not before indented text", `${para}\n    code\n\n  more\n\nend\n`, 50, `${para}\n    code\n\n  more\n\n`],
    ["no place: all", `${para}${para}${para}`, 20, `${para}${para}${para}`],
    ["between two rows of a long table", "| a | b |\n|---|---|\n| 1 | 2 |\n| 3 | 4 |\n", 20, "| a | b |\n|---|---|\n| 1 | 2 |\n"],
    ["not between a table's header and its delimiter row", `${para}| a |\n|:--|\n`, 55, `${para}| a |\n|:--|\n`],
  ] as const) {
    assert.equal(text.slice(0, leadingPart(text, bytes)), want, name);
  }
});

test("bare links are linked beside emoji short codes", async () => {
  await loadAllRenderParts();
  assert.equal(
    markdownToHtml("see https://example.org/a:b and www.w.org :heart:").trim(),
    '<p>see <a href="https://example.org/a:b">https://example.org/a:b</a> and <a href="http://www.w.org">www.w.org</a> <span class="emoji" title=":heart:">❤️</span></p>',
  );
});

test("a long paragraph renders its references, emoji, links and breaks wherever they fall", async () => {
  await loadAllRenderParts();
  const tails = [
    "see :heart: and #12 by @user at https://e.com/x or a@b.co  \nhard\\\nbreak *em* `c` www.w.org",
    "@start of a line :+1: #3",
    "www.w.org  \nhard https://e.com/y\nnext",
    "plain text  \nnext line",
  ];
  // Plain text before the tail: whole lines, one long line, and a line start followed by
  // a long line, so that the tail falls on every side of the extensions' look-ahead.
  const prefixes = [
    ...[4000, 4090, 4096, 4100, 9000].map((n) => "plain words on a line\n".repeat(Math.ceil(n / 22))),
    "word ".repeat(2000),
    "word ".repeat(2000) + "\n",
    ...Array.from({ length: 48 }, (_, k) => `a\n${"x".repeat(4030 + k)} `),
  ];
  for (const prefix of prefixes) {
    for (const tail of tails) {
      const inner = markdownToHtml(tail).replace(/^<p>/, "").replace(/<\/p>\n$/, "");
      assert.equal(markdownToHtml(prefix + tail), `<p>${prefix}${inner}</p>\n`, `${prefix.length} + ${tail}`);
    }
  }
});

test("a long paragraph renders as runs on their source lines that join into its HTML", async () => {
  await loadAllRenderParts();
  // No code spans: the tests run marked without the build's patch, whose masking is quadratic in them.
  const line = "a line with **bold** and _em_ :heart:\n";
  const unrun = (html: string) =>
    html.replace(/<\/p>\n<p class="(?:preview-run )?preview-run-next">/g, "").replace(/<p class="preview-run">/g, "<p>");
  const cases = [
    `# Head\n\n${line.repeat(3000)}tail\n\nafter\n`,
    // A long line of plain text between short lines, and a long line with no break at all.
    `${line.repeat(5)}${"plain ".repeat(20000)}\n${line.repeat(900)}`,
    `${"x".repeat(100000)}\n`,
  ];
  for (const text of cases) {
    const { blocks, lines } = renderBlocks(text);
    assert.equal(unrun(blocks.join("")), markdownToHtml(text), text.slice(0, 30));
    const source = text.split("\n");
    blocks.forEach((block, i) => {
      if (!block.includes("preview-run")) return;
      // A run starts on the source line of its first words.
      const words = block.replace(/^<p[^>]*>/, "").replace(/<strong>/, "**").slice(0, 10);
      assert.ok(source[lines[i]! - 1]!.startsWith(words), `run ${i} at line ${lines[i]}: ${words}`);
    });
  }
  // Runs of the first case hold about RUN_TEXT characters of source each.
  const { blocks, lines } = renderBlocks(cases[0]!);
  const runs = blocks.map((b, i) => [b, lines[i]!] as const).filter(([b]) => b.includes("preview-run"));
  assert.ok(runs.length > 3, `${runs.length} runs`);
  for (let k = 0; k + 1 < runs.length; k++) assert.ok((runs[k + 1]![1] - runs[k]![1]) * line.length <= 32 * 1024 + line.length);
  assert.equal(renderBlocks(cases[2]!).blocks.length, 1, "a paragraph of one line stays whole");
});
