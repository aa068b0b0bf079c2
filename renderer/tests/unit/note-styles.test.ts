import { test } from "node:test";
import assert from "node:assert/strict";
import { NOTE_STYLE_SCOPE, scopeSelectors } from "../../src/preview/sanitize";

test("a note's selectors reach the preview's content only", () => {
  const S = NOTE_STYLE_SCOPE;
  const cases: Array<[string, string | null]> = [
    ["p", `${S} :is(p)`],
    ["body, #editor-pane .cm-line", `${S} :is(body), ${S} :is(#editor-pane .cm-line)`],
    [":is(h1, h2) > a", `${S} :is(:is(h1, h2) > a)`],
    ['a[title="x, y::z"]', `${S} :is(a[title="x, y::z"])`],
    ["p::first-line", `${S} :is(p)::first-line`],
    ["::selection", `${S} :is(*)::selection`],
    [":not(.a, .b)::before, li", `${S} :is(:not(.a, .b))::before, ${S} :is(li)`],
    ['#sidebar:has([data-path*="x"]) ~ #content p', null],
    ["div:HAS(img)", null],
  ];
  for (const [selector, want] of cases) assert.equal(scopeSelectors(selector), want, selector);
});
