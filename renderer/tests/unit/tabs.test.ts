import { test } from "node:test";
import assert from "node:assert/strict";
import type { TabState } from "../../src/app/state";
import { NO_TABS, appendTabs, closeTabAt, moveTab, openTab, pinTab, switchTab, type TabList } from "../../src/app/tabs";

/**
 * A list written as its tab names: "a [b] c~" is three tabs, b shown, c the
 * preview tab; "" is no tab.
 */
function list(text: string): TabList {
  const names = text.split(" ").filter(Boolean);
  const tabs = names.map((n) => tab(n.replace(/[[\]]/g, "")));
  return { tabs, active: names.findIndex((n) => n.startsWith("[")) };
}

function tab(name: string): TabState {
  const preview = name.endsWith("~");
  return { filePath: preview ? name.slice(0, -1) : name, content: "", scrollTop: 0, dirty: false, preview };
}

function show(l: TabList): string {
  return l.tabs.map((t, i) => (i === l.active ? `[${t.filePath}${t.preview ? "~" : ""}]` : `${t.filePath}${t.preview ? "~" : ""}`)).join(" ");
}

/** Runs a transition, checks it left its input alone, and shows its answer ("same" when it answered its input). */
function run(start: string, step: (l: TabList) => TabList): string {
  const before = list(start);
  const records = [...before.tabs];
  const after = step(before);
  assert.equal(show(before), start, `${start}: the given list is unchanged`);
  assert.deepEqual(before.tabs, records, `${start}: the given records are unchanged`);
  for (const t of after.tabs) if (records.some((r) => r.filePath === t.filePath)) assert.ok(records.includes(t), `${t.filePath} keeps its record`);
  return after === before ? "same" : show(after);
}

test("opening a tab adds it at the end or takes the preview tab's place, and shows it", () => {
  const cases: Array<[string, string, string]> = [
    ["", "a", "[a]"],
    ["[a] b", "c", "a b [c]"],
    ["[a] b", "c~", "a b [c~]"],
    ["a~ [b]", "c~", "[c~] b"],
    ["a [b~] c", "d~", "a [d~] c"],
    ["a~ [b]", "c", "a~ b [c]"],
  ];
  for (const [start, opened, end] of cases) assert.equal(run(start, (l) => openTab(l, tab(opened))), end, `${start} + ${opened}`);
});

test("switching, moving and closing tabs", () => {
  const cases: Array<[string, string, (l: TabList) => TabList, string]> = [
    ["[a] b c", "switch 2", (l) => switchTab(l, 2), "a b [c]"],
    ["[a] b c", "switch -1", (l) => switchTab(l, -1), "same"],
    ["[a] b c", "switch 3", (l) => switchTab(l, 3), "same"],
    ["[a] b c", "move 0 to 2", (l) => moveTab(l, 0, 2), "b c [a]"],
    ["a [b] c", "move 0 to 2", (l) => moveTab(l, 0, 2), "[b] c a"],
    ["a [b] c", "move 2 to 0", (l) => moveTab(l, 2, 0), "c a [b]"],
    ["a [b] c", "move 2 to 2", (l) => moveTab(l, 2, 2), "a [b] c"],
    ["a [b] c", "move 1.5 to 0", (l) => moveTab(l, 1.5, 0), "same"],
    ["a [b] c", "move 0 to 3", (l) => moveTab(l, 0, 3), "same"],
    ["a [b] c", "close 1", (l) => closeTabAt(l, 1), "a [c]"],
    ["a b [c]", "close 2", (l) => closeTabAt(l, 2), "a [b]"],
    ["a b [c]", "close 0", (l) => closeTabAt(l, 0), "b [c]"],
    ["[a] b c", "close 2", (l) => closeTabAt(l, 2), "[a] b"],
    ["[a]", "close 0", (l) => closeTabAt(l, 0), ""],
    ["[a] b", "close 2", (l) => closeTabAt(l, 2), "same"],
    ["a [b]", "append c d", (l) => appendTabs(l, [tab("c"), tab("d~")]), "a [b] c d~"],
  ];
  for (const [start, label, step, end] of cases) assert.equal(run(start, step), end, `${start}: ${label}`);
  assert.equal(closeTabAt(list("[a]"), 0).active, -1, "no tab left: none shown");
  assert.deepEqual(NO_TABS, { tabs: [], active: -1 });
});

test("pinning keeps a preview tab when the next preview opens", () => {
  const l = list("a~ [b]");
  const a = l.tabs[0]!;
  assert.equal(pinTab(l.tabs[1]!), false, "an ordinary tab");
  assert.equal(pinTab(a), true);
  assert.equal(pinTab(a), false, "pinned once");
  assert.equal(show(openTab(l, tab("c~"))), "a b [c~]");
});
