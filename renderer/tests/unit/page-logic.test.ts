import { test } from "node:test";
import assert from "node:assert/strict";
import { matchKeys, type KeyPress } from "../../src/components/key-table";
import { activeAfterMove, dropIndex, hitIndex } from "../../src/components/tab-drag";
import { readFontSize } from "../../src/dialogs/font-size";
import { darken, lighten } from "../../src/preview/colors";
import { escapeHtml } from "../../src/shared/html";
import { buildSession, restoredActiveIndex } from "../../src/app/session";
import type { TabState } from "../../src/app/state";
import type { SessionState } from "../../src/shared/schemas";

test("drop index of a dragged tab", () => {
  // from, target, after, final index (four tabs)
  const cases: Array<[number, number, boolean, number]> = [
    [0, 2, false, 1],
    [0, 2, true, 2],
    [3, 1, true, 2],
    [3, 1, false, 1],
    [1, 0, false, 0],
    [0, 3, true, 3],
  ];
  for (const [from, target, after, index] of cases) assert.equal(dropIndex(from, target, after), index, `${from}->${target} ${after}`);
  const rects = [0, 100, 200].map((left) => ({ left, right: left + 100, top: 0, bottom: 30 }));
  assert.equal(hitIndex(rects, 100, 30), 0, "edges included; first rectangle wins");
  assert.equal(hitIndex(rects, 250, 10), 2);
  assert.equal(hitIndex(rects, 350, 10), -1);
  assert.equal(activeAfterMove(1, 0, 2), 0, "tab 0 to 2 while 1 is shown");
  assert.equal(activeAfterMove(1, 1, 3), 3);
  assert.equal(activeAfterMove(1, 3, 0), 2);
  assert.equal(activeAfterMove(0, 2, 3), 0);
});

test("readFontSize", () => {
  const cases: Array<[string | number, number]> = [["", 14], ["abc", 14], ["100", 72], ["3", 8], ["13.6", 14], ["12.4", 12], [NaN, 14], [20, 20]];
  for (const [value, size] of cases) assert.equal(readFontSize(value), size, String(value));
});

test("key table", () => {
  const press = (key: string, mods: Partial<KeyPress> = {}): KeyPress => ({ key, ctrlKey: false, shiftKey: false, altKey: false, ...mods });
  const kinds = (p: KeyPress, zenMode = false, pickerVisible = false) => matchKeys(p, { zenMode, pickerVisible }).map((m) => m.action.kind);
  const cases: Array<[KeyPress, string[], boolean?, boolean?]> = [
    [press("w", { ctrlKey: true }), ["closeTab"]],
    [press("W", { ctrlKey: true, shiftKey: true }), []],
    [press("p", { ctrlKey: true }), ["filePicker"]],
    [press("P", { ctrlKey: true }), []],
    [press("p", { ctrlKey: true, shiftKey: true }), []],
    [press("O", { ctrlKey: true, shiftKey: true }), ["outlinePicker"]],
    [press("l", { ctrlKey: true, shiftKey: true }), ["toggleOutline"]],
    [press("Enter", { ctrlKey: true, shiftKey: true }), ["toggleZen"]],
    [press("Escape"), [], false],
    [press("Escape"), ["leaveZen"], true],
    [press("Escape"), [], true, true],
    [press("ArrowLeft", { altKey: true }), ["back"]],
    [press("ArrowRight", { altKey: true }), ["forward"]],
    [press("E", { ctrlKey: true, shiftKey: true }), ["exportHtml"]],
    [press("f", { ctrlKey: true, shiftKey: true }), ["folderSearch"]],
    [press("C", { ctrlKey: true, shiftKey: true }), ["copyHtml"]],
    [press("C", { ctrlKey: true, shiftKey: true, altKey: true }), []],
    [press("1", { ctrlKey: true }), ["viewMode"]],
    [press("3", { ctrlKey: true, altKey: true }), []],
    [press("b", { ctrlKey: true }), []],
  ];
  for (const [p, expected, zen, picker] of cases) assert.deepEqual(kinds(p, zen, picker), expected, JSON.stringify(p));
  const view = matchKeys(press("2", { ctrlKey: true }), { zenMode: false, pickerVisible: false })[0];
  assert.deepEqual(view, { action: { kind: "viewMode", mode: "preview" }, preventDefault: true });
  assert.equal(matchKeys(press("Escape"), { zenMode: true, pickerVisible: false })[0]?.preventDefault, false);
});

test("diagram colours", () => {
  assert.equal(lighten("#5b6abf", 0.7), "#ffffff");
  assert.equal(darken("#5b6abf", 0.15), "#354499");
  assert.equal(lighten("#1f2129", 0.08), "#33353d");
  assert.equal(lighten("#8b9cf7", 0.15), "#b1c2ff");
  assert.equal(lighten("#1f2129", 0.12), "#3e4048");
});

test("escapeHtml escapes quotes for attributes", () => {
  assert.equal(escapeHtml(`a&b<c>"d"'e'`), "a&amp;b&lt;c&gt;&quot;d&quot;&#39;e&#39;");
});

const tab = (filePath: string, scrollTop = 0): TabState => ({ filePath, content: "", scrollTop, dirty: false });
const view = { expandedDirs: ["/w/d"], sidebarMode: "tree" as const, flatSortOrder: "name" as const, gistExpandedIds: [], showEmptyFolders: true };

test("the session built from the tabs", () => {
  const tabs = [tab("gist://g1/a.md", 3), tab("/w/a.md", 5), tab("gist://bad"), tab("gist://g2/dir/b.md"), tab("/w/b.md")];
  const s = buildSession({ currentFolder: "/w", tabs, activeTabIndex: 3, viewMode: "split", sidebarSource: "gists" }, view);
  assert.deepEqual(s.openTabs, [
    { filePath: "/w/a.md", scrollTop: 5 },
    { filePath: "/w/b.md", scrollTop: 0 },
  ]);
  assert.deepEqual(s.openGistTabs, [
    { gistId: "g1", filename: "a.md", scrollTop: 3 },
    { gistId: "g2", filename: "dir/b.md", scrollTop: 0 },
  ]);
  assert.equal(s.activeTabIndex, 0);
  assert.equal(s.activeGistTabIndex, 1);
  assert.equal(s.lastFile, "gist://g2/dir/b.md");
  assert.equal(s.lastFolder, "/w");
  const none = buildSession({ currentFolder: null, tabs: [], activeTabIndex: -1, viewMode: "edit", sidebarSource: "local" }, view);
  assert.deepEqual([none.lastFile, none.activeTabIndex, none.activeGistTabIndex], [null, 0, 0]);
});

test("which restored tab is shown", () => {
  const base = { activeTabIndex: 1, activeGistTabIndex: 0, lastFile: "/w/b.md" } as SessionState;
  assert.equal(restoredActiveIndex(0, 3, base), 1, "the saved local tab");
  assert.equal(restoredActiveIndex(0, 2, { ...base, activeTabIndex: 2 }), 1, "fewer restored: the last");
  assert.equal(restoredActiveIndex(2, 3, base), 3, "local tab shown, after the gist tabs");
  assert.equal(restoredActiveIndex(2, 3, { ...base, lastFile: "gist://g/x.md", activeGistTabIndex: 1 }), 1);
  assert.equal(restoredActiveIndex(2, 0, { ...base, activeGistTabIndex: 5 }), 1);
});
