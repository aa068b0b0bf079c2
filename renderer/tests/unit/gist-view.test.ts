import { test } from "node:test";
import assert from "node:assert/strict";
import {
  conflictsByGist,
  gistWebUrl,
  isConnected,
  newGistContent,
  sortGistsNewestFirst,
  syncStatusText,
} from "../../src/shared/gist-view";
import type { GistListEntry } from "../../src/shared/schemas";

test("a new gist's text is a heading from its file name, never empty", () => {
  const cases: Array<[string, string]> = [
    ["untitled.md", "# untitled\n"],
    ["notes.v2.md", "# notes.v2\n"],
    ["README", "# README\n"],
    [".md", "# .md\n"],
    ["", "# Untitled\n"],
  ];
  for (const [name, text] of cases) assert.equal(newGistContent(name), text, name);
});

test("web address, connection and status texts", () => {
  assert.equal(gistWebUrl("aa5a315d61ae9438b18d"), "https://gist.github.com/aa5a315d61ae9438b18d");
  assert.equal(gistWebUrl("../x?y#z"), "https://gist.github.com/..%2Fx%3Fy%23z");
  assert.equal(isConnected({ signedIn: true, username: "u" }), true);
  assert.equal(isConnected({ signedIn: true, username: null }), false);
  assert.equal(isConnected({ signedIn: false, username: null }), false);
  assert.equal(syncStatusText(0), "Gists synced");
  assert.equal(syncStatusText(2), "Sync complete \u2014 2 conflict(s) need resolution");
});

test("gists sort newest first and keep the list's order on equal times", () => {
  const g = (id: string, updatedAt: number): GistListEntry => ({
    id,
    description: "",
    public: false,
    fileCount: 0,
    files: [],
    updatedAt,
    syncedAt: updatedAt,
  });
  const list = [g("a", 1), g("b", 5), g("c", 1), g("d", 9), g("e", 1)];
  assert.deepEqual(sortGistsNewestFirst(list).map((x) => x.id), ["d", "b", "a", "c", "e"]);
  assert.deepEqual(list.map((x) => x.id), ["a", "b", "c", "d", "e"], "the list itself is left alone");
});

test("conflicts group by gist in order of first appearance", () => {
  const c = (gistId: string, filename: string) => ({ gistId, filename, localUpdatedAt: 2, remoteUpdatedAt: 1 });
  assert.deepEqual(conflictsByGist([c("g2", "x.md"), c("g1", "a.md"), c("g2", "y.md"), c("g2", "x.md")]), [
    { gistId: "g2", filenames: ["x.md", "y.md"] },
    { gistId: "g1", filenames: ["a.md"] },
  ]);
  assert.deepEqual(conflictsByGist([]), []);
});
