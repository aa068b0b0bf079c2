// A mock of the native side for page tests in a browser: an in-memory workspace
// behind `window.webkit.messageHandlers.quillet.postMessage`, installed before
// any page script runs. It records every command call and pushes events through
// `window.__quilletEvent(name, payloadJson)` exactly as the program does, so the
// page's real bridge client is exercised end to end.
//
//   const bridge = await installMockBridge(page, {
//     folder: "/work/notes",                       // the folder restore_folder knows
//     files: { "/work/notes/a.md": "# A" },        // file contents by absolute path
//     dirs: ["/work/notes/empty"],                 // extra (empty) folders
//     dialogFolder: "/work/notes",                 // open_folder's answer (null: cancelled)
//     settings: {...}, session: {...}, fonts: [...],
//     gist: { signedIn: false, username: null, gists: [], files: { [id]: { [name]: text } } },
//     errorStyle: "string" | "error",              // how rejections are delivered
//   });
//   await page.goto(url);
//   await bridge.calls("read_file");               // [{cmd, args}, ...]
//   await bridge.emit("menu:view-mode", "split");
//   await bridge.respond("gist_list", []);         // fixed answer for a command
//   await bridge.fail("write_file", "Disk full");  // fixed error text for a command
//   await bridge.hold("write_file");               // answers wait (the call is recorded
//   await bridge.release("write_file");            //   with held: true until released)
//   Files dropped from the desktop: bridge.emit("drag:drop", {paths, position}).
//
// Errors use the native display texts ("No folder is currently open", "Path must
// be absolute", "Path is outside the current workspace", "Only markdown files can
// be read", "A file or folder with that name already exists", ...). The tree
// lists directories first, then files, each by lower-cased name, without entries
// whose name begins with "."; Markdown files only (and plain text while
// `showPlainText` is on).

export const DEFAULT_SETTINGS = Object.freeze({
  editorFont: "Consolas",
  previewFont: "Segoe UI",
  fontSize: 14,
  ligatures: false,
  excludePackageDirs: true,
  showPlainText: false,
  defaultViewMode: "edit",
  theme: "system",
});

export const DEFAULT_SESSION = Object.freeze({
  lastFolder: null,
  lastFile: null,
  viewMode: "edit",
  expandedDirs: [],
  sidebarMode: "tree",
  flatSortOrder: "name",
  openTabs: [],
  activeTabIndex: 0,
  sidebarSource: "local",
  gistExpandedIds: [],
  openGistTabs: [],
  activeGistTabIndex: 0,
  showEmptyFolders: true,
});

/**
 * Runs inside the page, before its scripts. Must stay self-contained. Exported for the
 * contract test, which runs it against a stand-in `window`.
 */
export function nativeSide(config) {
  const MODIFIED_AT = 1700000000000;
  const MD = [".md", ".markdown", ".mdown", ".mkd", ".mdx"];
  const TXT = [".txt", ".text"];
  const state = {
    folder: null,
    knownFolder: config.folder ?? null,
    files: new Map(Object.entries(config.files ?? {})),
    dirs: new Set(config.dirs ?? []),
    settings: { ...config.settings },
    session: { ...config.session },
    fonts: [...(config.fonts ?? ["DejaVu Sans", "DejaVu Sans Mono"])],
    gist: {
      signedIn: Boolean(config.gist?.signedIn),
      username: config.gist?.username ?? null,
      gists: [...(config.gist?.gists ?? [])],
      files: { ...(config.gist?.files ?? {}) },
    },
    savedImages: 0,
  };
  const calls = [];
  const overrides = new Map();
  // Commands held back: their answers wait until released (one waiter list per command).
  const held = new Map();

  class NativeError {
    constructor(text) {
      this.text = text;
    }
  }
  const fail = (text) => {
    throw new NativeError(text);
  };
  const endsWithAny = (name, list) => list.some((ext) => name.toLowerCase().endsWith(ext));
  const isMarkdown = (p) => endsWithAny(p, MD);
  const isPlain = (p) => endsWithAny(p, TXT);
  const baseName = (p) => p.slice(p.lastIndexOf("/") + 1);
  const parentOf = (p) => p.slice(0, Math.max(p.lastIndexOf("/"), 0)) || "/";
  const normalise = (p) => {
    const out = [];
    for (const part of p.split("/")) {
      if (part === "..") out.pop();
      else if (part !== "." && part !== "") out.push(part);
    }
    return "/" + out.join("/");
  };
  const inside = (p, dir) => p === dir || p.startsWith(dir === "/" ? "/" : dir + "/");
  const guard = (p) => {
    if (state.folder === null) fail("No folder is currently open");
    if (typeof p !== "string" || !p.startsWith("/")) fail("Path must be absolute");
    const resolved = normalise(p);
    if (!inside(resolved, state.folder)) fail("Path is outside the current workspace");
    return resolved;
  };
  const exists = (p) => state.files.has(p) || state.dirs.has(p) || p === state.folder;
  const isDir = (p) => state.dirs.has(p) || p === state.folder || [...state.files.keys()].some((f) => f.startsWith(p + "/"));
  const shown = (name) => !name.startsWith(".") && (isMarkdown(name) || (state.settings.showPlainText && isPlain(name)));

  const tree = (dir) => {
    const childDirs = new Set();
    const childFiles = [];
    const consider = (p, isFile) => {
      if (!p.startsWith(dir + "/")) return;
      const rest = p.slice(dir.length + 1);
      const slash = rest.indexOf("/");
      if (slash >= 0) childDirs.add(dir + "/" + rest.slice(0, slash));
      else if (isFile) childFiles.push(p);
      else childDirs.add(p);
    };
    for (const f of state.files.keys()) consider(f, true);
    for (const d of state.dirs) consider(d, false);
    const byName = (a, b) => baseName(a).toLowerCase().localeCompare(baseName(b).toLowerCase());
    const entries = [];
    for (const d of [...childDirs].sort(byName)) {
      if (baseName(d).startsWith(".")) continue;
      entries.push({ name: baseName(d), path: d, type: "directory", children: tree(d) });
    }
    for (const f of childFiles.sort(byName)) {
      if (shown(baseName(f))) entries.push({ name: baseName(f), path: f, type: "file", modifiedAt: MODIFIED_AT });
    }
    return entries;
  };
  const folderResult = () => ({ folder: state.folder, tree: tree(state.folder) });
  const emit = (name, payload) => window.__quilletEvent?.(name, JSON.stringify(payload ?? null));

  const commands = {
    open_folder() {
      if (config.dialogFolder == null) return null;
      state.folder = config.dialogFolder;
      return folderResult();
    },
    restore_folder({ folderPath }) {
      if (folderPath !== state.knownFolder && folderPath !== config.dialogFolder) return null;
      state.folder = folderPath;
      return folderResult();
    },
    read_file({ filePath }) {
      const p = guard(filePath);
      if (!isMarkdown(p) && !(state.settings.showPlainText && isPlain(p))) fail("Only markdown files can be read");
      if (!state.files.has(p)) fail("No such file or directory (os error 2)");
      return { content: state.files.get(p), warning: null };
    },
    write_file({ filePath, content }) {
      state.files.set(guard(filePath), String(content));
      return null;
    },
    create_file({ dirPath, name }) {
      const dir = guard(dirPath);
      const fileName = String(name).endsWith(".md") ? String(name) : `${name}.md`;
      const p = guard(`${dir}/${fileName}`);
      if (exists(p)) fail("A file or folder with that name already exists");
      state.files.set(p, "");
      return p;
    },
    delete_file({ filePath }) {
      const p = guard(filePath);
      if (!state.files.delete(p)) fail("No such file or directory (os error 2)");
      return null;
    },
    rename_file({ oldPath, newName }) {
      const from = guard(oldPath);
      const to = guard(`${parentOf(from)}/${newName}`);
      if (exists(to)) fail("A file or folder with that name already exists");
      if (!state.files.has(from)) fail("No such file or directory (os error 2)");
      state.files.set(to, state.files.get(from));
      state.files.delete(from);
      return to;
    },
    create_folder({ dirPath, name }) {
      const p = guard(`${guard(dirPath)}/${name}`);
      if (exists(p)) fail("A file or folder with that name already exists");
      state.dirs.add(p);
      return p;
    },
    delete_folder({ dirPath }) {
      const p = guard(dirPath);
      if (p === state.folder) fail("Cannot delete the workspace root");
      for (const f of [...state.files.keys()]) if (inside(f, p)) state.files.delete(f);
      for (const d of [...state.dirs]) if (inside(d, p)) state.dirs.delete(d);
      return null;
    },
    move_file({ sourcePath, destinationDir, overwrite }) {
      const from = guard(sourcePath);
      const dir = guard(destinationDir);
      if (!isDir(dir)) fail("Destination is not a directory");
      const to = `${dir}/${baseName(from)}`;
      if (to === from) return to;
      if (state.files.has(to) && !overwrite) fail("A file with that name already exists in the destination");
      if (!state.files.has(from)) fail("No such file or directory (os error 2)");
      state.files.set(to, state.files.get(from));
      state.files.delete(from);
      return to;
    },
    repair_links() {
      return 0;
    },
    get_settings: () => ({ ...state.settings }),
    set_settings({ settings }) {
      state.settings = { ...settings };
      emit("settings:changed", state.settings);
      return null;
    },
    get_session: () => ({ ...state.session }),
    set_session({ session }) {
      state.session = { ...session };
      return null;
    },
    list_fonts: () => [...state.fonts],
    get_current_folder: () => state.folder,
    open_external: () => null,
    set_zen_mode: () => null,
    export_html: () => null,
    import_markdown: () => null,
    import_docx: () => null,
    import_pdf: () => null,
    export_pdf: () => null,
    export_docx: () => null,
    search_folder({ filePaths, query }) {
      const q = String(query).toLowerCase();
      const out = [];
      if (q === "") return out;
      for (const fp of filePaths) {
        const text = state.files.get(fp);
        if (text === undefined) continue;
        text.split("\n").forEach((line, i) => {
          if (line.toLowerCase().includes(q)) out.push({ filePath: fp, line: i + 1, text: line.trim().slice(0, 200) });
        });
      }
      return out;
    },
    save_image({ dirPath }) {
      const dir = guard(dirPath);
      const name = `pasted-image-${++state.savedImages}.png`;
      state.files.set(`${dir}/${name}`, "");
      return name;
    },
    gist_auth_status: () => ({ signedIn: state.gist.signedIn, username: state.gist.username }),
    gist_sign_in: () => fail("GitHub API error: sign-in is not available in tests"),
    gist_sign_out() {
      state.gist.signedIn = false;
      state.gist.username = null;
      emit("gist:auth-changed", { signedIn: false, username: null });
      return null;
    },
    gist_list() {
      if (!state.gist.signedIn) fail("GitHub authentication required");
      return state.gist.gists.map((g) => ({ ...g }));
    },
    gist_read_file({ gistId, filename }) {
      const text = state.gist.files[gistId]?.[filename];
      if (text === undefined) fail(`GitHub API error: file ${filename} not found in gist ${gistId}`);
      return text;
    },
    gist_write_file({ gistId, filename, content }) {
      if (!state.gist.files[gistId]) fail(`GitHub API error: gist ${gistId} not found`);
      state.gist.files[gistId][filename] = String(content);
      return null;
    },
    gist_create() {
      fail("GitHub authentication required");
    },
    gist_delete({ gistId }) {
      state.gist.gists = state.gist.gists.filter((g) => g.id !== gistId);
      delete state.gist.files[gistId];
      return null;
    },
    gist_sync() {
      emit("gist:synced", null);
      return [];
    },
    gist_resolve_conflict: () => null,
  };

  const answer = (message) => {
    const cmd = message?.cmd;
    const args = message?.args ?? {};
    calls.push({ cmd, args: JSON.parse(JSON.stringify(args)) });
    // Only commands the program has are answered, fixed answers included.
    const handler = Object.prototype.hasOwnProperty.call(commands, cmd) ? commands[cmd] : null;
    if (!handler) fail(`command ${cmd} not found`);
    const override = overrides.get(cmd);
    if (override) {
      if ("error" in override) throw new NativeError(override.error);
      return JSON.parse(JSON.stringify(override.value));
    }
    const value = handler(args);
    return value === undefined ? null : JSON.parse(JSON.stringify(value));
  };

  const reject = (text) => Promise.reject(config.errorStyle === "error" ? new Error(text) : text);
  window.webkit = {
    messageHandlers: {
      quillet: {
        postMessage(message) {
          // Answers arrive asynchronously but without a timer, so a test's fake clock
          // does not hold them back.
          const run = () => {
            try {
              const value = answer(message);
              return Promise.resolve().then(() => value);
            } catch (err) {
              return reject(err instanceof NativeError ? err.text : String(err));
            }
          };
          const waiters = held.get(message?.cmd);
          if (!waiters) return run();
          calls.push({ cmd: message?.cmd, args: JSON.parse(JSON.stringify(message?.args ?? {})), held: true });
          return new Promise((resolve) => waiters.push(resolve)).then(() => {
            calls.splice(calls.findIndex((c) => c.held && c.cmd === message?.cmd), 1);
            return run();
          });
        },
      },
    },
  };
  window.__quilletMock = {
    calls,
    state,
    emit,
    emitRaw: (name, text) => window.__quilletEvent?.(name, text),
    respond: (cmd, value) => overrides.set(cmd, { value }),
    fail: (cmd, error) => overrides.set(cmd, { error }),
    reset: (cmd) => overrides.delete(cmd),
    hold: (cmd) => held.has(cmd) || held.set(cmd, []),
    release: (cmd) => {
      const waiters = held.get(cmd) ?? [];
      held.delete(cmd);
      for (const w of waiters) w();
      return waiters.length;
    },
    files: () => Object.fromEntries(state.files),
    commandNames: () => Object.keys(commands),
  };
}

/** The node-side handle of a page's mock native side. */
export class MockBridge {
  constructor(page) {
    this.page = page;
  }
  /** Recorded calls, optionally only those of one command. */
  async calls(cmd) {
    const all = await this.page.evaluate(() => window.__quilletMock.calls);
    return cmd ? all.filter((c) => c.cmd === cmd) : all;
  }
  async clearCalls() {
    await this.page.evaluate(() => window.__quilletMock.calls.splice(0));
  }
  /** Sends an event with its payload as JSON text, as the program does. */
  async emit(name, payload = null) {
    await this.page.evaluate(([n, p]) => window.__quilletMock.emit(n, p), [name, payload]);
  }
  /** Sends an event with a raw payload text (for malformed JSON). */
  async emitRaw(name, text) {
    await this.page.evaluate(([n, t]) => window.__quilletMock.emitRaw(n, t), [name, text]);
  }
  async respond(cmd, value) {
    await this.page.evaluate(([c, v]) => window.__quilletMock.respond(c, v), [cmd, value]);
  }
  async fail(cmd, error) {
    await this.page.evaluate(([c, e]) => window.__quilletMock.fail(c, e), [cmd, error]);
  }
  async reset(cmd) {
    await this.page.evaluate((c) => window.__quilletMock.reset(c), cmd);
  }
  /** Holds back the answers of a command until `release`. */
  async hold(cmd) {
    await this.page.evaluate((c) => window.__quilletMock.hold(c), cmd);
  }
  /** Lets held calls of a command run (in order); returns how many were waiting. */
  async release(cmd) {
    return this.page.evaluate((c) => window.__quilletMock.release(c), cmd);
  }
  /** The workspace's files as {path: content}. */
  async files() {
    return this.page.evaluate(() => window.__quilletMock.files());
  }
}

/** Installs the mock native side on a page (call before page.goto). */
export async function installMockBridge(page, options = {}) {
  const config = {
    ...options,
    settings: { ...DEFAULT_SETTINGS, ...(options.settings ?? {}) },
    session: { ...DEFAULT_SESSION, ...(options.session ?? {}) },
  };
  await page.addInitScript(nativeSide, config);
  return new MockBridge(page);
}
