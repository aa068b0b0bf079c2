import { test } from "node:test";
import assert from "node:assert/strict";
import { blockLines, markdownToHtml } from "../../src/preview/markdown";
import { renderMath } from "../../src/preview/math";

test("heading ids", () => {
  const html = markdownToHtml("# Setup\n## Setup\n## Setup 1\n# Hello <em>World</em>!\n# A -- B");
  assert.deepEqual([...html.matchAll(/<h(\d) id="([^"]*)">/g)].map((m) => `${m[1]}:${m[2]}`), [
    "1:setup",
    "2:setup-1",
    "2:setup-1",
    "1:hello-world",
    "1:a----b",
  ]);
});

test("code blocks, diagrams and languages", () => {
  const js = markdownToHtml("```js\nconst a = 1;\n```");
  assert.match(js, /^<div class="code-block"><div class="code-block-lang">js<\/div><pre><code class="hljs language-js">.*hljs-keyword/s);
  const odd = markdownToHtml("```js title=x\n<b>\n```");
  assert.match(odd, /<div class="code-block-lang">js title=x<\/div><pre><code class="hljs language-js title=x">&lt;b&gt;/);
  assert.match(markdownToHtml("    indented <i>"), /<div class="code-block"><pre><code class="hljs">indented &lt;i&gt;/);
  assert.equal(markdownToHtml("```mermaid\ngraph TD; A-->B\n```"), '<div class="mermaid-block">graph TD; A--&gt;B</div>');
});

test("alerts, footnotes, emoji and references", () => {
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

test("math pre-pass", () => {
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
