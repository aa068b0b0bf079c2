import { test } from "node:test";
import assert from "node:assert/strict";
import { createApi, type QuilletApi } from "../../src/bridge/api";
import type { BridgeClient, EventHandler, Unlisten } from "../../src/bridge/client";
import { DEFAULT_SETTINGS } from "../../src/shared/constants";

/** A client that records invocations and lets the test complete subscriptions by hand. */
class FakeClient implements BridgeClient {
  invocations: Array<{ cmd: string; args: Record<string, unknown>; promise: Promise<unknown> }> = [];
  handlers = new Map<string, Set<EventHandler>>();
  pending: Array<() => void> = [];
  autoComplete = true;

  invoke<T>(cmd: string, args: Record<string, unknown>): Promise<T> {
    const promise = Promise.resolve(null as T);
    this.invocations.push({ cmd, args, promise });
    return promise;
  }

  listen(event: string, handler: EventHandler): Promise<Unlisten> {
    return new Promise((resolve) => {
      const complete = () => {
        let set = this.handlers.get(event);
        if (!set) this.handlers.set(event, (set = new Set()));
        set.add(handler);
        resolve(() => set!.delete(handler));
      };
      if (this.autoComplete) complete();
      else this.pending.push(complete);
    });
  }

  convertFileSrc(path: string): string {
    return path;
  }

  emit(event: string, payload: unknown): void {
    for (const h of this.handlers.get(event) ?? []) h(payload);
  }

  count(event: string): number {
    return this.handlers.get(event)?.size ?? 0;
  }
}

const settled = () => new Promise((r) => setImmediate(r));
const settings = { ...DEFAULT_SETTINGS };
const session = {
  lastFolder: null,
  lastFile: null,
  viewMode: "edit" as const,
  expandedDirs: [],
  sidebarMode: "tree" as const,
  flatSortOrder: "name" as const,
  openTabs: [],
  activeTabIndex: 0,
  sidebarSource: "local" as const,
  gistExpandedIds: [],
  openGistTabs: [],
  activeGistTabIndex: 0,
  showEmptyFolders: true,
};
const image = { data: "iVBORw0KGgo=", width: 2, height: 3 };

// method, arguments, command, keys sent (in order) with their values
const COMMANDS: Array<[keyof QuilletApi, unknown[], string, Array<[string, unknown]>]> = [
  ["openFolder", [], "open_folder", []],
  ["restoreFolder", ["/w"], "restore_folder", [["folderPath", "/w"]]],
  ["readFile", ["/w/a.md"], "read_file", [["filePath", "/w/a.md"]]],
  ["writeFile", ["/w/a.md", "text"], "write_file", [["filePath", "/w/a.md"], ["content", "text"]]],
  ["createFile", ["/w", "n"], "create_file", [["dirPath", "/w"], ["name", "n"]]],
  ["deleteFile", ["/w/a.md"], "delete_file", [["filePath", "/w/a.md"]]],
  ["renameFile", ["/w/a.md", "b.md"], "rename_file", [["oldPath", "/w/a.md"], ["newName", "b.md"]]],
  ["createFolder", ["/w", "d"], "create_folder", [["dirPath", "/w"], ["name", "d"]]],
  ["deleteFolder", ["/w/d"], "delete_folder", [["dirPath", "/w/d"]]],
  [
    "moveFile",
    ["/w/a.md", "/w/d", false],
    "move_file",
    [["sourcePath", "/w/a.md"], ["destinationDir", "/w/d"], ["overwrite", false]],
  ],
  [
    "repairLinks",
    ["/w/a.md", "/w/d/a.md", ["/w/b.md"]],
    "repair_links",
    [["oldPath", "/w/a.md"], ["newPath", "/w/d/a.md"], ["filePaths", ["/w/b.md"]]],
  ],
  ["getSettings", [], "get_settings", []],
  ["setSettings", [settings], "set_settings", [["settings", settings]]],
  ["getSession", [], "get_session", []],
  ["setSession", [session], "set_session", [["session", session]]],
  ["listFonts", [], "list_fonts", []],
  ["getCurrentFolder", [], "get_current_folder", []],
  ["openExternal", ["https://example.test/"], "open_external", [["url", "https://example.test/"]]],
  ["setZenMode", [true], "set_zen_mode", [["enabled", true]]],
  ["exportHtml", ["<p>x</p>", "a.html"], "export_html", [["content", "<p>x</p>"], ["defaultName", "a.html"]]],
  ["importMarkdown", [], "import_markdown", []],
  ["importDocx", [], "import_docx", []],
  ["importPdf", [], "import_pdf", []],
  ["exportPdf", ["<p>x</p>", "a.pdf"], "export_pdf", [["htmlContent", "<p>x</p>"], ["defaultName", "a.pdf"]]],
  [
    "exportDocx",
    ["# x", "a.docx", [image]],
    "export_docx",
    [["markdownContent", "# x"], ["defaultName", "a.docx"], ["images", [image]]],
  ],
  ["searchFolder", [["/w/a.md"], "q"], "search_folder", [["filePaths", ["/w/a.md"]], ["query", "q"]]],
  ["saveImage", ["/w", "AAAA"], "save_image", [["dirPath", "/w"], ["imageBase64", "AAAA"]]],
  ["gistAuthStatus", [], "gist_auth_status", []],
  ["gistSignIn", [], "gist_sign_in", []],
  ["gistSignOut", [], "gist_sign_out", []],
  ["gistList", [], "gist_list", []],
  ["gistReadFile", ["g1", "f.md"], "gist_read_file", [["gistId", "g1"], ["filename", "f.md"]]],
  [
    "gistWriteFile",
    ["g1", "f.md", "t"],
    "gist_write_file",
    [["gistId", "g1"], ["filename", "f.md"], ["content", "t"]],
  ],
  [
    "gistCreate",
    ["desc", true, "f.md", "t"],
    "gist_create",
    [["description", "desc"], ["public", true], ["filename", "f.md"], ["content", "t"]],
  ],
  ["gistDelete", ["g1"], "gist_delete", [["gistId", "g1"]]],
  ["gistSync", [], "gist_sync", []],
  ["gistResolveConflict", ["g1", true], "gist_resolve_conflict", [["gistId", "g1"], ["keepLocal", true]]],
];

const SUBSCRIPTIONS = [
  "onTreeUpdate",
  "onFileModified",
  "onSettingsChanged",
  "onMenuAction",
  "onGistDeviceCode",
  "onGistAuthChanged",
  "onGistSynced",
];

test("window.api holds the 37 command methods, then the 7 subscriptions, in order", () => {
  const api = createApi(new FakeClient());
  assert.equal(COMMANDS.length, 37);
  assert.deepEqual(Object.keys(api), [...COMMANDS.map(([m]) => m), ...SUBSCRIPTIONS]);
});

test("every command method sends its command with its keys in order and passes the promise through", () => {
  const client = new FakeClient();
  const api = createApi(client);
  for (const [method, args, cmd, sent] of COMMANDS) {
    const result = (api[method] as (...a: unknown[]) => unknown)(...args);
    const last = client.invocations.at(-1)!;
    assert.equal(last.cmd, cmd, method);
    assert.deepEqual(Object.entries(last.args), sent, `${method} arguments`);
    assert.equal(result, last.promise, `${method} returns the client's promise unchanged`);
  }
  assert.equal(client.invocations.length, COMMANDS.length);
});

test("a rejection reaches the caller untouched", async () => {
  const client = new FakeClient();
  client.invoke = () => Promise.reject("Path is outside the current workspace");
  const api = createApi(client);
  await assert.rejects(api.readFile("/etc/passwd"), (e) => e === "Path is outside the current workspace");
});

test("menu payloads: a list is spread, null and absent give no argument, anything else one argument", async () => {
  const client = new FakeClient();
  const api = createApi(client);
  const seen: unknown[][] = [];
  api.onMenuAction("open-folder", (...args) => seen.push(args));
  api.onMenuAction("view-mode", (...args) => seen.push(["view-mode", ...args]));
  api.onMenuAction("constructor", (...args) => seen.push(["constructor", ...args]));
  await settled();

  client.emit("menu:open-folder", null);
  client.emit("menu:open-folder", undefined);
  client.emit("menu:open-folder", ["a", "b"]);
  client.emit("menu:open-folder", { x: 1 });
  client.emit("menu:open-folder", 0);
  client.emit("menu:view-mode", "split");
  client.emit("menu:constructor", null);
  assert.deepEqual(seen, [[], [], ["a", "b"], [{ x: 1 }], [0], ["view-mode", "split"], ["constructor"]]);
});

test("payloads that fail their schema are ignored", async () => {
  const client = new FakeClient();
  const api = createApi(client);
  const seen: string[] = [];
  api.onMenuAction("view-mode", (mode) => seen.push(`view:${String(mode)}`));
  api.onSettingsChanged((s) => seen.push(`settings:${s.fontSize}`));
  api.onTreeUpdate((t) => seen.push(`tree:${t.length}`));
  api.onFileModified((p) => seen.push(`modified:${p.join(",")}`));
  api.onGistAuthChanged((s) => seen.push(`auth:${s.signedIn}`));
  api.onGistDeviceCode((p) => seen.push(`code:${p.userCode}`));
  api.onGistSynced(() => seen.push("synced"));
  await settled();

  const warn = console.warn;
  console.warn = () => {};
  try {
    const bad: Array<[string, unknown]> = [
      ["menu:view-mode", "reading"],
      ["menu:view-mode", ["edit", "split"]],
      ["menu:view-mode", null],
      ["settings:changed", { ...DEFAULT_SETTINGS, theme: "blue" }],
      ["settings:changed", null],
      ["tree:update", { name: "not a list" }],
      ["tree:update", [{ name: "a.md", path: "/w/a.md", type: "link" }]],
      ["file:modified", "/w/a.md"],
      ["file:modified", [1, 2]],
      ["gist:auth-changed", { signedIn: 1 }],
      ["gist:device-code", { userCode: "", verificationUrl: "https://example.test/", expiresIn: 1 }],
    ];
    for (const [event, payload] of bad) client.emit(event, payload);
  } finally {
    console.warn = warn;
  }
  assert.deepEqual(seen, []);

  client.emit("menu:view-mode", "preview");
  client.emit("settings:changed", { ...DEFAULT_SETTINGS, fontSize: 16 });
  client.emit("tree:update", [{ name: "a.md", path: "/w/a.md", type: "file", modifiedAt: 5 }]);
  client.emit("file:modified", ["/w/a.md", "/w/b.md"]);
  client.emit("gist:auth-changed", { signedIn: true, username: "octo" });
  client.emit("gist:device-code", { userCode: "AB-CD", verificationUrl: "https://example.test/d", expiresIn: 900 });
  client.emit("gist:synced", { ignored: true });
  assert.deepEqual(seen, [
    "view:preview",
    "settings:16",
    "tree:1",
    "modified:/w/a.md,/w/b.md",
    "auth:true",
    "code:AB-CD",
    "synced",
  ]);
});

test("gist:synced calls back with no argument", async () => {
  const client = new FakeClient();
  const api = createApi(client);
  const seen: number[] = [];
  api.onGistSynced((...args: unknown[]) => seen.push(args.length));
  await settled();
  client.emit("gist:synced", null);
  assert.deepEqual(seen, [0]);
});

test("unsubscribing before the subscription completes still removes it", async () => {
  const client = new FakeClient();
  client.autoComplete = false;
  const api = createApi(client);
  const seen: unknown[] = [];
  const unsubscribe = api.onFileModified((p) => seen.push(p));
  const keep = api.onMenuAction("save", () => seen.push("save"));
  unsubscribe();
  for (const complete of client.pending.splice(0)) complete();
  await settled();

  assert.equal(client.count("file:modified"), 0, "the late subscription is removed once it completes");
  assert.equal(client.count("menu:save"), 1);
  client.emit("file:modified", ["/w/a.md"]);
  client.emit("menu:save", null);
  assert.deepEqual(seen, ["save"]);

  keep();
  keep();
  assert.equal(client.count("menu:save"), 0);
});

test("an unsubscribed callback is not called even if the transport removes it late", async () => {
  const client = new FakeClient();
  const lateClient: BridgeClient = {
    invoke: client.invoke.bind(client),
    convertFileSrc: client.convertFileSrc.bind(client),
    listen: async (event, handler) => {
      await client.listen(event, handler);
      return () => {}; // removal has not happened yet
    },
  };
  const api = createApi(lateClient);
  const seen: unknown[] = [];
  const unsubscribe = api.onFileModified((p) => seen.push(p));
  await settled();
  unsubscribe();
  client.emit("file:modified", ["/w/a.md"]);
  assert.deepEqual(seen, []);
});
