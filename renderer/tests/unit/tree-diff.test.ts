import { test } from "node:test";
import assert from "node:assert/strict";
import { applyChanges, diffTrees } from "../../src/shared/tree-diff";
import type { FileEntry } from "../../src/shared/schemas";
import { TreeFeed } from "../../src/bridge/tree-feed";
import { hasFilesCache, treeRows, type TreeRow } from "../../src/shared/file-tree";

const ROOT = "/w";

// A model folder: path below ROOT -> modification time (files) or null (folders).
type Disk = Map<string, number | null>;

/** The tree a scan of `disk` gives: folders first, then by name (code points here). */
function scan(disk: Disk, dir = ""): FileEntry[] {
  const names = new Set<string>();
  const prefix = dir === "" ? "" : dir + "/";
  for (const p of disk.keys()) if (p.startsWith(prefix) && p.length > prefix.length) names.add(p.slice(prefix.length).split("/")[0]!);
  const entries = [...names].map((name): FileEntry => {
    const rel = prefix + name;
    const path = `${ROOT}/${rel}`;
    const time = disk.get(rel);
    if (time === null || time === undefined) return { name, path, type: "directory", children: scan(disk, rel) };
    return { name, path, type: "file", modifiedAt: time };
  });
  return entries.sort((a, b) => (a.type !== b.type ? (a.type === "directory" ? -1 : 1) : a.name < b.name ? -1 : a.name > b.name ? 1 : 0));
}

function random(seed: number): () => number {
  let s = seed;
  return () => ((s = (s * 1103515245 + 12345) % 2147483648) / 2147483648);
}

test("applying the difference of two scans gives the second scan", () => {
  const base: Disk = new Map<string, number | null>([
    ["a", null], ["a/x.md", 1], ["a/y.md", 2], ["b", null], ["b/c", null], ["b/c/z.md", 3], ["top.md", 4], ["Zed.md", 5],
  ]);
  const steps: Array<[string, (d: Disk) => void]> = [
    ["nothing", () => {}],
    ["add a file in the middle of a level", (d) => d.set("a/xx.md", 6)],
    ["remove a file", (d) => d.delete("a/x.md")],
    ["rename a file", (d) => { d.delete("a/y.md"); d.set("a/0.md", 2); }],
    ["touch a file", (d) => d.set("top.md", 9)],
    ["remove a folder with all below", (d) => { d.delete("b"); d.delete("b/c"); d.delete("b/c/z.md"); }],
    ["add a folder with a file", (d) => { d.set("n", null); d.set("n/new.md", 7); }],
    ["a file becomes a folder of the same name", (d) => { d.delete("top.md"); d.set("top.md", null); d.set("top.md/in.md", 8); }],
    ["everything goes", (d) => d.clear()],
  ];
  for (const [what, change] of steps) {
    const disk = new Map(base);
    const before = scan(disk);
    change(disk);
    const after = scan(disk);
    const changes = diffTrees(before, after);
    const result = applyChanges(before, changes);
    assert.deepEqual(result, after, what);
    assert.deepEqual(before, scan(base), `${what}: the tree before is left unchanged`);
    if (what === "nothing") assert.deepEqual(changes, []);
  }
});

test("a long random sequence of outside changes, applied one by one, ends equal to a fresh scan", () => {
  const rnd = random(42);
  const disk: Disk = new Map();
  let held: FileEntry[] = [];
  const folders = () => ["", ...[...disk].filter(([, t]) => t === null).map(([p]) => p)];
  const files = () => [...disk].filter(([, t]) => t !== null).map(([p]) => p);
  for (let i = 0; i < 600; i++) {
    const op = rnd();
    const dirs = folders();
    const dir = dirs[Math.floor(rnd() * dirs.length)]!;
    const at = (name: string) => (dir === "" ? name : `${dir}/${name}`);
    if (op < 0.4) disk.set(at(`n${Math.floor(rnd() * 50)}.md`), i);
    else if (op < 0.5) disk.set(at(`d${Math.floor(rnd() * 5)}`), null);
    else {
      const list = files();
      if (list.length === 0) continue;
      const victim = list[Math.floor(rnd() * list.length)]!;
      const time = disk.get(victim)!;
      disk.delete(victim);
      if (op < 0.8) disk.set(at(`r${i}.md`), time); // rename or move
    }
    // Several changes between scans now and then, as a burst does.
    if (rnd() < 0.7) continue;
    const next = scan(disk);
    held = applyChanges(held, diffTrees(held, next));
    assert.deepEqual(held, next, `after step ${i}`);
  }
  const fresh = scan(disk);
  held = applyChanges(held, diffTrees(held, fresh));
  assert.deepEqual(held, fresh);
});

test("unchanged folders keep their objects; only the path to a change is new", () => {
  const disk: Disk = new Map<string, number | null>([["a", null], ["a/x.md", 1], ["b", null], ["b/y.md", 2]]);
  const before = scan(disk);
  disk.set("b/z.md", 3);
  const after = applyChanges(before, diffTrees(before, scan(disk)));
  assert.equal(after[0], before[0], "folder a is shared");
  assert.notEqual(after[1], before[1], "folder b is new");
  assert.equal(after[1]!.children![0], before[1]!.children![0], "b/y.md is shared");
});

test("1,000 new files in a folder of 10,000 are one change of one level", () => {
  const level: FileEntry[] = [];
  for (let i = 0; i < 10000; i++) level.push({ name: `n${String(i).padStart(5, "0")}.md`, path: `/w/d/n${i}`, type: "file", modifiedAt: i });
  const before: FileEntry[] = [{ name: "d", path: "/w/d", type: "directory", children: level }];
  const grown = [...level];
  for (let i = 0; i < 1000; i++) grown.splice(i * 11, 0, { name: `n${String(i * 10).padStart(5, "0")}a.md`, path: `/w/d/a${i}`, type: "file", modifiedAt: 0 });
  const after: FileEntry[] = [{ name: "d", path: "/w/d", type: "directory", children: grown }];
  const changes = diffTrees(before, after);
  assert.equal(changes.length, 1);
  assert.equal(changes[0]!.added.length, 1000);
  assert.deepEqual(applyChanges(before, changes), after);
});

test("the tree feed without a worker: updates reach listeners as changed trees only", () => {
  const feed = new TreeFeed(null);
  const seen: FileEntry[][] = [];
  feed.listen((t) => seen.push(t));
  const a: FileEntry = { name: "a.md", path: "/w/a.md", type: "file", modifiedAt: 1 };
  const b: FileEntry = { name: "b.md", path: "/w/b.md", type: "file", modifiedAt: 2 };
  feed.setBase([a], JSON.stringify({ folder: "/w", tree: [a] }));
  const warn = console.warn;
  console.warn = () => {};
  try {
    feed.update(JSON.stringify([a]));
    feed.update(JSON.stringify([a, b]));
    feed.update('[{"name":"x","path":"/w/x","type":"link"}]');
    feed.update("not json");
    feed.update(JSON.stringify([b]));
  } finally {
    console.warn = warn;
  }
  assert.deepEqual(seen, [[a, b], [b]]);

});

test("tree rows kept across an update equal rows built afresh", () => {
  const disk: Disk = new Map<string, number | null>([
    ["a", null], ["a/b", null], ["a/b/x.md", 1], ["c", null], ["c/y.md", 2], ["c/e", null], ["top.md", 3],
  ]);
  const before = scan(disk);
  const opts = { expanded: new Set(["/w/a/b", "/w/c", "/w/c/e"]), showEmptyFolders: false, pinnedFolders: new Set(["/w/c/e"]) };
  const rowCache = new WeakMap<FileEntry, TreeRow[]>();
  const hasFiles = hasFilesCache();
  treeRows(before, { ...opts, rowCache, hasFiles });
  let held = before;
  for (const change of [(d: Disk) => d.set("c/z.md", 4), (d: Disk) => d.delete("a/b/x.md"), (d: Disk) => d.set("a/b/n.md", 5)]) {
    change(disk);
    held = applyChanges(held, diffTrees(held, scan(disk)));
    assert.deepEqual(treeRows(held, { ...opts, rowCache, hasFiles }), treeRows(held, opts));
  }
});
