/**
 * `window.api`: one method per native command and one subscription per native
 * event. No other page code names a command or an event.
 *
 * Command methods send one object whose keys are the method's parameters, in
 * order, and return the client's promise unchanged (it rejects with the command's
 * error text). Subscription methods return an unsubscribe function at once; it
 * works even before the subscription has completed.
 *
 * Event payloads are checked against their record's schema; a payload that fails
 * is dropped with a console warning, so a malformed event never reaches a handler.
 */
import type { ZodType } from "zod";
import type { BridgeClient, Unlisten } from "./client";
import { TreeFeed } from "./tree-feed";
import {
  AuthStatusSchema,
  DeviceCodePayloadSchema,
  AppSettingsSchema,
  FileTreeSchema,
  PathListSchema,
  ViewModeSchema,
  type AppSettings,
  type AuthStatus,
  type DeviceCodePayload,
  type ExportImage,
  type FileEntry,
  type FolderResult,
  type ImportAnswer,
  type GistListEntry,
  type ReadFileResult,
  type SearchMatch,
  type SessionState,
  type SyncConflict,
} from "../shared/schemas";

export interface QuilletApi {
  openFolder(): Promise<FolderResult | null>;
  restoreFolder(folderPath: string): Promise<FolderResult | null>;
  readFile(filePath: string): Promise<ReadFileResult>;
  writeFile(filePath: string, content: string): Promise<null>;
  createFile(dirPath: string, name: string): Promise<string>;
  deleteFile(filePath: string): Promise<null>;
  renameFile(oldPath: string, newName: string): Promise<string>;
  createFolder(dirPath: string, name: string): Promise<string>;
  deleteFolder(dirPath: string): Promise<null>;
  moveFile(sourcePath: string, destinationDir: string, overwrite: boolean): Promise<string>;
  repairLinks(oldPath: string, newPath: string, filePaths: string[]): Promise<number>;
  getSettings(): Promise<AppSettings>;
  setSettings(settings: AppSettings): Promise<null>;
  getSession(): Promise<SessionState>;
  setSession(session: SessionState): Promise<null>;
  listFonts(): Promise<string[]>;
  getCurrentFolder(): Promise<string | null>;
  openExternal(url: string): Promise<null>;
  setZenMode(enabled: boolean): Promise<null>;
  exportHtml(content: string, defaultName: string): Promise<string | null>;
  importMarkdown(): Promise<ImportAnswer | null>;
  importDocx(): Promise<ImportAnswer | null>;
  importPdf(): Promise<ImportAnswer | null>;
  exportPdf(htmlContent: string, defaultName: string): Promise<null>;
  exportDocx(markdownContent: string, defaultName: string, images: ExportImage[]): Promise<string | null>;
  searchFolder(filePaths: string[], query: string): Promise<SearchMatch[]>;
  saveImage(dirPath: string, imageBase64: string): Promise<string>;
  gistAuthStatus(): Promise<AuthStatus>;
  gistSignIn(): Promise<AuthStatus>;
  gistSignOut(): Promise<null>;
  gistList(): Promise<GistListEntry[]>;
  gistReadFile(gistId: string, filename: string): Promise<string>;
  gistWriteFile(gistId: string, filename: string, content: string): Promise<null>;
  gistCreate(description: string, isPublic: boolean, filename: string, content: string): Promise<GistListEntry>;
  gistDelete(gistId: string): Promise<null>;
  gistSync(): Promise<SyncConflict[]>;
  gistResolveConflict(gistId: string, keepLocal: boolean): Promise<null>;

  onTreeUpdate(cb: (tree: FileEntry[]) => void): Unlisten;
  onFileModified(cb: (paths: string[]) => void): Unlisten;
  onSettingsChanged(cb: (settings: AppSettings) => void): Unlisten;
  onMenuAction(name: string, cb: (...args: unknown[]) => void): Unlisten;
  onGistDeviceCode(cb: (payload: DeviceCodePayload) => void): Unlisten;
  onGistAuthChanged(cb: (status: AuthStatus) => void): Unlisten;
  onGistSynced(cb: () => void): Unlisten;
}

/** Schemas of "menu:" payloads that carry a value, by menu action name. */
const MENU_PAYLOAD_SCHEMAS: ReadonlyMap<string, ZodType> = new Map([["view-mode", ViewModeSchema]]);

function accepts(schema: ZodType | undefined, event: string, payload: unknown): boolean {
  if (!schema || schema.safeParse(payload).success) return true;
  console.warn(`Ignored event ${event}: unexpected payload`, payload);
  return false;
}

export function createApi(client: BridgeClient): QuilletApi {
  const call = <T>(cmd: string, args: Record<string, unknown> = {}) => client.invoke<T>(cmd, args);

  // Subscribes at once; the returned function waits for the subscription if it is still pending.
  const subscribe = (event: string, schema: ZodType | undefined, deliver: (payload: unknown) => void): Unlisten => {
    let active = true;
    let unlisten: Unlisten | null = null;
    client
      .listen(event, (payload) => {
        if (active && accepts(schema, event, payload)) deliver(payload);
      })
      .then(
        (fn) => {
          if (active) unlisten = fn;
          else fn();
        },
        (err: unknown) => console.error(`Subscribing to ${event} failed:`, err),
      );
    return () => {
      if (!active) return;
      active = false;
      if (unlisten) unlisten();
    };
  };

  // Folder trees: answers set the feed's tree, updates arrive as text for its worker.
  const raw = client.invokeText && client.listenText && typeof document !== "undefined";
  const feed = new TreeFeed(raw ? new URL("tree-worker.js", document.baseURI).href : null);
  if (raw) void client.listenText!("tree:update", (text) => feed.update(text));
  const folderCall = (cmd: string, args: Record<string, unknown> = {}): Promise<FolderResult | null> => {
    if (!raw) return call(cmd, args);
    return client.invokeText!(cmd, args).then((text) => {
      const result = JSON.parse(text) as FolderResult | null;
      if (result) feed.setBase(result.tree, text);
      return result;
    });
  };

  return {
    openFolder: () => folderCall("open_folder"),
    restoreFolder: (folderPath) => folderCall("restore_folder", { folderPath }),
    readFile: (filePath) => call("read_file", { filePath }),
    writeFile: (filePath, content) => call("write_file", { filePath, content }),
    createFile: (dirPath, name) => call("create_file", { dirPath, name }),
    deleteFile: (filePath) => call("delete_file", { filePath }),
    renameFile: (oldPath, newName) => call("rename_file", { oldPath, newName }),
    createFolder: (dirPath, name) => call("create_folder", { dirPath, name }),
    deleteFolder: (dirPath) => call("delete_folder", { dirPath }),
    moveFile: (sourcePath, destinationDir, overwrite) =>
      call("move_file", { sourcePath, destinationDir, overwrite }),
    repairLinks: (oldPath, newPath, filePaths) => call("repair_links", { oldPath, newPath, filePaths }),
    getSettings: () => call("get_settings"),
    setSettings: (settings) => call("set_settings", { settings }),
    getSession: () => call("get_session"),
    setSession: (session) => call("set_session", { session }),
    listFonts: () => call("list_fonts"),
    getCurrentFolder: () => call("get_current_folder"),
    openExternal: (url) => call("open_external", { url }),
    setZenMode: (enabled) => call("set_zen_mode", { enabled }),
    exportHtml: (content, defaultName) => call("export_html", { content, defaultName }),
    importMarkdown: () => call("import_markdown"),
    importDocx: () => call("import_docx"),
    importPdf: () => call("import_pdf"),
    exportPdf: (htmlContent, defaultName) => call("export_pdf", { htmlContent, defaultName }),
    exportDocx: (markdownContent, defaultName, images) =>
      call("export_docx", { markdownContent, defaultName, images }),
    searchFolder: (filePaths, query) => call("search_folder", { filePaths, query }),
    saveImage: (dirPath, imageBase64) => call("save_image", { dirPath, imageBase64 }),
    gistAuthStatus: () => call("gist_auth_status"),
    gistSignIn: () => call("gist_sign_in"),
    gistSignOut: () => call("gist_sign_out"),
    gistList: () => call("gist_list"),
    gistReadFile: (gistId, filename) => call("gist_read_file", { gistId, filename }),
    gistWriteFile: (gistId, filename, content) => call("gist_write_file", { gistId, filename, content }),
    gistCreate: (description, isPublic, filename, content) =>
      call("gist_create", { description, public: isPublic, filename, content }),
    gistDelete: (gistId) => call("gist_delete", { gistId }),
    gistSync: () => call("gist_sync"),
    gistResolveConflict: (gistId, keepLocal) => call("gist_resolve_conflict", { gistId, keepLocal }),

    onTreeUpdate: (cb) =>
      raw ? feed.listen(cb) : subscribe("tree:update", FileTreeSchema, (p) => cb(p as FileEntry[])),
    onFileModified: (cb) => subscribe("file:modified", PathListSchema, (p) => cb(p as string[])),
    onSettingsChanged: (cb) => subscribe("settings:changed", AppSettingsSchema, (p) => cb(p as AppSettings)),
    onMenuAction: (name, cb) =>
      subscribe(`menu:${name}`, MENU_PAYLOAD_SCHEMAS.get(name), (p) => {
        if (Array.isArray(p)) cb(...p);
        else if (p === null || p === undefined) cb();
        else cb(p);
      }),
    onGistDeviceCode: (cb) =>
      subscribe("gist:device-code", DeviceCodePayloadSchema, (p) => cb(p as DeviceCodePayload)),
    onGistAuthChanged: (cb) => subscribe("gist:auth-changed", AuthStatusSchema, (p) => cb(p as AuthStatus)),
    onGistSynced: (cb) => subscribe("gist:synced", undefined, () => cb()),
  };
}

/** Installs the one `window.api`; it is never replaced. */
export function installApi(client: BridgeClient, target: object = globalThis): QuilletApi {
  const existing = (target as { api?: QuilletApi }).api;
  if (existing) return existing;
  const api = Object.freeze(createApi(client));
  Object.defineProperty(target, "api", { value: api, writable: false, configurable: false, enumerable: true });
  return api;
}
