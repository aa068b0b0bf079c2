import { test } from "node:test";
import assert from "node:assert/strict";
import { holdFolderEvents } from "../../src/app/held-events";
import { startRestoreReads } from "../../src/app/session";
import type { FileEntry, SessionState } from "../../src/shared/schemas";

/** A command answered when the test says so. */
function deferred<T>() {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

const tick = () => new Promise((r) => setTimeout(r, 0));

const session: SessionState = {
  lastFolder: "/w",
  lastFile: "/w/b.md",
  viewMode: "split",
  expandedDirs: [],
  sidebarMode: "tree",
  flatSortOrder: "name",
  openTabs: [
    { filePath: "/w/a.md", scrollTop: 0 },
    { filePath: "/w/gone.md", scrollTop: 0 },
    { filePath: "/w/b.md", scrollTop: 3 },
  ],
  activeTabIndex: 2,
  sidebarSource: "local",
  gistExpandedIds: [],
  openGistTabs: [],
  activeGistTabIndex: 0,
  showEmptyFolders: false,
};

test("restore reads: the folder does not wait for the gist part; files are read once it is open", async () => {
  const calls: string[] = [];
  const auth = deferred<{ signedIn: boolean }>();
  const folder = deferred<{ folder: string; tree: FileEntry[] } | null>();
  (globalThis as { window?: unknown }).window = {
    api: {
      gistAuthStatus: () => (calls.push("auth"), auth.promise),
      gistList: () => (calls.push("list"), Promise.resolve([])),
      restoreFolder: (p: string) => (calls.push(`folder ${p}`), folder.promise),
      readFile: (p: string) => {
        calls.push(`read ${p}`);
        return p.endsWith("gone.md") ? Promise.reject(new Error("gone")) : Promise.resolve({ content: p, warning: null });
      },
    },
  };
  const reads = startRestoreReads(session);
  await tick();
  assert.deepEqual(calls, ["auth", "folder /w"]);
  folder.resolve({ folder: "/w", tree: [] });
  const files = await reads.files;
  assert.deepEqual(calls, ["auth", "folder /w", "read /w/a.md", "read /w/gone.md", "read /w/b.md"]);
  assert.deepEqual(
    files.map((f) => f?.content ?? null),
    ["/w/a.md", null, "/w/b.md"],
  );
  auth.resolve({ signedIn: false });
  assert.equal(await reads.gistList, null);
  assert.deepEqual(await reads.gistFiles, []);

  // A missing folder reads no file; a failed folder command rejects where it is awaited.
  calls.length = 0;
  (window.api as { restoreFolder: unknown }).restoreFolder = () => Promise.resolve(null);
  assert.deepEqual(await startRestoreReads(session).files, []);
  assert.deepEqual(calls, ["auth"]);
  (window.api as { restoreFolder: unknown }).restoreFolder = () => Promise.reject(new Error("io"));
  const failed = startRestoreReads(session);
  await tick();
  await assert.rejects(failed.folder!, /io/);
});

test("folder events held during the restore: the last tree and every change, then passed on", () => {
  const listeners: { tree?: (t: FileEntry[]) => void; modified?: (p: string[]) => void } = {};
  const cleanup: (() => void)[] = [];
  const held = holdFolderEvents(
    {
      onTreeUpdate: (cb) => ((listeners.tree = cb), () => undefined),
      onFileModified: (cb) => ((listeners.modified = cb), () => undefined),
    },
    cleanup,
  );
  assert.equal(cleanup.length, 2);
  const tree = (name: string): FileEntry[] => [{ name, path: `/w/${name}`, type: "file", modifiedAt: 1 }];
  listeners.tree!(tree("old.md"));
  listeners.modified!(["/w/a.md"]);
  listeners.tree!(tree("new.md"));
  listeners.modified!(["/w/b.md"]);
  const seen: string[] = [];
  held.release(
    (t) => seen.push(`tree ${t[0]!.name}`),
    (p) => seen.push(`modified ${p.join()}`),
  );
  assert.deepEqual(seen, ["tree new.md", "modified /w/a.md", "modified /w/b.md"]);
  listeners.modified!(["/w/c.md"]);
  listeners.tree!(tree("later.md"));
  assert.deepEqual(seen.slice(3), ["modified /w/c.md", "tree later.md"]);
});
