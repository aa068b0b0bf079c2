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
//     gist: {                                      // the offline cache and GitHub (see below)
//       signedIn: false, username: null,           //   a token held; the login learned at sign-in
//       gists: [GistListEntry + {dirty}], files: { [id]: { [name]: text } },
//       remote: [{id, description, public, updatedAt, files: {name: text}}],  // GitHub, if it differs
//       signIn: {userCode, verificationUrl, expiresIn, outcome: {username} | {error} | null},
//     },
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
// Gists behave as the program's commands do: gist_list, gist_read_file and
// gist_write_file work on the cache without a sign-in ("Gist not found in cache",
// "File not found in gist"); the others need the token ("GitHub authentication
// required"). gist_sign_in sends "gist:device-code" at once and then waits for
// `bridge.finishSignIn({username} | {error})` unless `signIn.outcome` is set;
// success sends "gist:auth-changed" before it answers. gist_sync classifies like
// the program (times within 1 ms, dirty or clean, listed or not), pulls, pushes,
// drops, reports conflicts and sends "gist:synced"; a gist whose push fails
// (`setGist("pushErrors", {id: text})`) is skipped and stays dirty. A new gist takes GitHub's
// time for both of its times; GitHub refuses empty content (422).
//
// Errors use the native display texts ("No folder is currently open", "Path must
// be absolute", "Path is outside the current workspace", "Only markdown files can
// be read", "A file or folder with that name already exists", ...). The tree
// lists directories first, then files, each by lower-cased name, without entries
// whose name begins with "."; Markdown files only (and plain text while
// `showPlainText` is on).

import fs from "node:fs";

// The program's defaults, from the contract files its tests read too.
const contract = (name) =>
  JSON.parse(fs.readFileSync(new URL(`../../../tests/contract/${name}`, import.meta.url), "utf8"));
export const DEFAULT_SETTINGS = Object.freeze(contract("settings.json"));
export const DEFAULT_SESSION = Object.freeze(contract("session.json"));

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
    savedImages: 0,
  };
  // The gist side: an offline cache as the program keeps it, and "GitHub" (remote).
  // Times come from a counter, so that a page's fake clock changes nothing here.
  const byteLength = (text) => new TextEncoder().encode(text).length;
  let clock = 1700000000000;
  const gistConfig = config.gist ?? {};
  const gist = {
    token: Boolean(gistConfig.signedIn),
    username: gistConfig.username ?? null,
    cache: {},
    remote: {},
    signIn: {
      userCode: "WDJB-MJHT",
      verificationUrl: "https://github.com/login/device",
      expiresIn: 900,
      outcome: null,
      ...(gistConfig.signIn ?? {}),
    },
    pendingSignIns: [],
    signOutError: null,
    listError: null,
    pushErrors: {},
    created: 0,
    syncs: 0,
    tick: () => (clock += 1000),
  };
  for (const entry of gistConfig.gists ?? []) {
    const files = {};
    for (const f of entry.files) {
      const content = gistConfig.files?.[entry.id]?.[f.filename] ?? "";
      files[f.filename] = { filename: f.filename, content, size: f.size };
    }
    gist.cache[entry.id] = {
      id: entry.id,
      description: entry.description,
      public: entry.public,
      files,
      remoteUpdatedAt: entry.updatedAt,
      localUpdatedAt: entry.syncedAt ?? entry.updatedAt,
      dirty: Boolean(entry.dirty),
    };
  }
  // GitHub holds what the cache holds unless a test says otherwise.
  for (const g of Object.values(gist.cache)) {
    const files = {};
    for (const f of Object.values(g.files)) files[f.filename] = f.content;
    gist.remote[g.id] = { id: g.id, description: g.description, public: g.public, updatedAt: g.remoteUpdatedAt, files };
  }
  for (const r of gistConfig.remote ?? []) gist.remote[r.id] = { ...r, files: { ...r.files } };
  const requireToken = () => {
    if (!gist.token) fail("GitHub authentication required");
  };
  const cachedGist = (id) => {
    const g = gist.cache[id];
    if (!g) fail("Gist not found in cache");
    return g;
  };
  const fromRemote = (r) => {
    const files = {};
    for (const [name, content] of Object.entries(r.files)) files[name] = { filename: name, content, size: byteLength(content) };
    return { id: r.id, description: r.description ?? "", public: r.public, files, remoteUpdatedAt: r.updatedAt, localUpdatedAt: r.updatedAt, dirty: false };
  };
  const push = (id) => {
    const g = gist.cache[id];
    const r = gist.remote[id];
    for (const f of Object.values(g.files)) r.files[f.filename] = f.content;
    r.description = g.description;
    r.updatedAt = gist.tick();
    g.remoteUpdatedAt = r.updatedAt;
    g.localUpdatedAt = r.updatedAt;
    g.dirty = false;
  };
  const listEntry = (g) => ({
    id: g.id,
    description: g.description,
    public: g.public,
    fileCount: Object.keys(g.files).length,
    files: Object.values(g.files).map((f) => ({ filename: f.filename, size: f.size })),
    updatedAt: g.remoteUpdatedAt,
    syncedAt: g.localUpdatedAt,
  });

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
    gist_auth_status: () => ({ signedIn: gist.token, username: gist.username }),
    gist_sign_in() {
      const s = gist.signIn;
      emit("gist:device-code", { userCode: s.userCode, verificationUrl: s.verificationUrl, expiresIn: s.expiresIn });
      const finish = (outcome) => {
        if ("error" in outcome) throw new NativeError(outcome.error);
        gist.token = true;
        gist.username = outcome.username;
        emit("gist:auth-changed", { signedIn: true, username: outcome.username });
        return { signedIn: true, username: outcome.username };
      };
      if (s.outcome) return finish(s.outcome);
      return new Promise((resolve) => gist.pendingSignIns.push(resolve)).then(finish);
    },
    gist_sign_out() {
      if (gist.signOutError) fail(gist.signOutError);
      gist.token = false;
      gist.username = null;
      emit("gist:auth-changed", { signedIn: false, username: null });
      return null;
    },
    gist_list: () => Object.values(gist.cache).map(listEntry),
    gist_read_file({ gistId, filename }) {
      const file = cachedGist(gistId).files[filename];
      if (!file) fail("File not found in gist");
      return file.content;
    },
    gist_write_file({ gistId, filename, content }) {
      const g = cachedGist(gistId);
      const old = g.files[filename];
      if (old && byteLength(old.content) < old.size) fail("This file is too large to edit here: GitHub sent only part of it");
      g.files[filename] = { filename, content: String(content), size: byteLength(String(content)) };
      g.dirty = true;
      g.localUpdatedAt = gist.tick();
      return null;
    },
    gist_create({ description, public: isPublic, filename, content }) {
      requireToken();
      if (String(content) === "") fail(`GitHub API error: HTTP 422: {"message":"Validation Failed"}`);
      const id = `new${++gist.created}`;
      const updatedAt = gist.tick();
      gist.remote[id] = { id, description, public: isPublic, updatedAt, files: { [filename]: String(content) } };
      gist.cache[id] = fromRemote(gist.remote[id]);
      return listEntry(gist.cache[id]);
    },
    gist_delete({ gistId }) {
      requireToken();
      if (!gist.remote[gistId]) fail("GitHub API error: Not found");
      delete gist.remote[gistId];
      delete gist.cache[gistId];
      return null;
    },
    gist_sync() {
      requireToken();
      if (gist.listError) fail(gist.listError);
      const conflicts = [];
      for (const [id, g] of Object.entries(gist.cache)) {
        const r = gist.remote[id];
        if (!r) {
          if (!g.dirty) delete gist.cache[id];
          continue;
        }
        const differ = Math.abs(r.updatedAt - g.remoteUpdatedAt) > 1;
        if (g.dirty && differ) {
          for (const filename of Object.keys(g.files)) {
            conflicts.push({ gistId: id, filename, localUpdatedAt: g.localUpdatedAt, remoteUpdatedAt: g.remoteUpdatedAt });
          }
        } else if (g.dirty) {
          if (!gist.pushErrors[id]) push(id);
        } else if (differ) {
          gist.cache[id] = fromRemote(r);
        }
      }
      for (const id of Object.keys(gist.remote)) if (!gist.cache[id]) gist.cache[id] = fromRemote(gist.remote[id]);
      gist.syncs += 1;
      emit("gist:synced", null);
      return conflicts;
    },
    gist_resolve_conflict({ gistId, keepLocal }) {
      requireToken();
      if (keepLocal) {
        if (!gist.cache[gistId]) fail("Gist not found in cache");
        if (!gist.remote[gistId]) fail("GitHub API error: Not found");
        push(gistId);
      } else {
        if (!gist.remote[gistId]) fail("GitHub API error: Not found");
        gist.cache[gistId] = fromRemote(gist.remote[gistId]);
      }
      return null;
    },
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
      return JSON.stringify(override.value);
    }
    // Answers travel as their JSON text, as the program sends them.
    const value = handler(args);
    if (value instanceof Promise) return value.then((v) => JSON.stringify(v === undefined ? null : v));
    return JSON.stringify(value === undefined ? null : value);
  };

  const reject = (text) => Promise.reject(config.errorStyle === "error" ? new Error(text) : text);
  window.webkit = {
    messageHandlers: {
      quillet: {
        postMessage(posted) {
          // The page posts its message as JSON text, as the program reads it.
          const message = typeof posted === "string" ? JSON.parse(posted) : posted;
          // Answers arrive asynchronously but without a timer, so a test's fake clock
          // does not hold them back.
          const rejectWith = (err) => reject(err instanceof NativeError ? err.text : String(err));
          const run = () => {
            let value;
            try {
              value = answer(message);
            } catch (err) {
              return rejectWith(err);
            }
            return Promise.resolve().then(() => value).catch(rejectWith);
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
    gist,
    // Finishes the sign-ins waiting for the user: {username} or {error}.
    finishSignIn: (outcome) => {
      const waiting = gist.pendingSignIns.splice(0);
      for (const resolve of waiting) resolve(outcome);
      return waiting.length;
    },
    // An outside change on GitHub: the file's new text and a later change time.
    editRemote: (id, filename, content) => {
      gist.remote[id].files[filename] = content;
      gist.remote[id].updatedAt = gist.tick();
    },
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
  /** The gist side: {token, username, cache, remote, syncs, ...}. */
  async gist() {
    return this.page.evaluate(() => {
      const { tick, pendingSignIns, ...rest } = window.__quilletMock.gist;
      return JSON.parse(JSON.stringify({ ...rest, pendingSignIns: pendingSignIns.length }));
    });
  }
  /** Sets one scripted gist behaviour: signOutError, listError, pushErrors ({id: text}), signIn. */
  async setGist(key, value) {
    await this.page.evaluate(([k, v]) => (window.__quilletMock.gist[k] = v), [key, value]);
  }
  /** Ends the sign-ins that wait for the user: {username} authorises, {error} fails with that text. */
  async finishSignIn(outcome) {
    return this.page.evaluate((o) => window.__quilletMock.finishSignIn(o), outcome);
  }
  /** Changes a gist file on "GitHub" (a later change time), as an edit elsewhere would. */
  async editRemote(id, filename, content) {
    await this.page.evaluate(([i, f, c]) => window.__quilletMock.editRemote(i, f, c), [id, filename, content]);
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
