import { test } from "node:test";
import assert from "node:assert/strict";
import common from "highlight.js/lib/common";
import { HIGHLIGHT_LANGUAGES, highlighter, languageOf, languagePending, loadHighlightLanguages } from "../../src/preview/highlight-languages";

type Mode = { subLanguage?: string | string[]; contains?: unknown; variants?: unknown; starts?: unknown };

/** The languages a grammar hands parts of its text to. */
function embedded(mode: unknown, seen = new Set<unknown>(), out = new Set<string>()): Set<string> {
  if (!mode || typeof mode !== "object" || seen.has(mode)) return out;
  seen.add(mode);
  const m = mode as Mode;
  if (m.subLanguage) for (const s of ([] as string[]).concat(m.subLanguage)) out.add(s);
  for (const child of [m.contains, m.variants, m.starts]) {
    if (Array.isArray(child)) for (const c of child) embedded(c, seen, out);
    else embedded(child, seen, out);
  }
  return out;
}

// Runs first: no language is loaded yet.
test("a language loaded on its own highlights as the common bundle does", async () => {
  const samples: [string, string][] = [
    ["html", '<p class="x">hi</p>\n<style>a { color: red; }</style>\n<script>const a = `t${1}`;</script>'],
    ["js", "const a = html`<b>${x}</b>`; // sum\nfunction f(a, b) { return a + b; }"],
    ["py", 'def greet(name):\n    return f"hello {name}"'],
    ["console", "$ ls -la | grep x\ntotal 0"],
    ["yml", "key: value\nlist:\n  - 1\n"],
    ["php-template", "<p><?php echo $x; ?></p>"],
  ];
  assert.ok(languagePending("rs"));
  for (const [fence, code] of samples) {
    await loadHighlightLanguages([fence]);
    assert.equal(languagePending(fence), false, fence);
    const ours = highlighter()!.highlight(code, { language: fence, ignoreIllegals: true }).value;
    assert.equal(ours, common.highlight(code, { language: fence, ignoreIllegals: true }).value, fence);
  }
});

test("the on-demand table offers the common bundle's languages, aliases and embedded languages", async () => {
  assert.deepEqual([...HIGHLIGHT_LANGUAGES].sort(), common.listLanguages().sort());
  for (const name of common.listLanguages()) {
    const def = common.getLanguage(name)!;
    for (const alias of [name, ...(def.aliases ?? [])]) assert.equal(languageOf(alias), name, alias);
    assert.equal(languageOf(name.toUpperCase()), name);
  }
  assert.equal(languageOf("mermaid"), null);
  // Loading a language must bring every language its grammar embeds.
  for (const name of common.listLanguages()) {
    await loadHighlightLanguages([name]);
    for (const sub of embedded(common.getLanguage(name))) if (common.getLanguage(sub)) assert.ok(highlighter()?.getLanguage(sub), `${name} embeds ${sub}`);
  }
});
