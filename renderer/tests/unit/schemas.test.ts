import { test } from "node:test";
import assert from "node:assert/strict";
import {
  AppSettingsSchema,
  AuthStatusSchema,
  DeviceCodePayloadSchema,
  FileTreeSchema,
  GistListEntrySchema,
  GistSyncStatusSchema,
  SessionStateSchema,
  SyncConflictSchema,
  TabInfoSchema,
  ThemeSchema,
  ViewModeSchema,
} from "../../src/shared/schemas";
import { DEFAULT_SETTINGS } from "../../src/shared/constants";
import { readContract } from "../support/contract";

const ok = (schema: { safeParse(v: unknown): { success: boolean } }, value: unknown) =>
  schema.safeParse(value).success;

test("enumerations", () => {
  for (const mode of ["edit", "preview", "split"]) assert.ok(ok(ViewModeSchema, mode), mode);
  for (const bad of ["Edit", "", "splits", null, 1]) assert.ok(!ok(ViewModeSchema, bad), String(bad));
  for (const theme of ["system", "light", "dark", "tavenor-dark", "tavenor-light"]) assert.ok(ok(ThemeSchema, theme));
  assert.ok(!ok(ThemeSchema, "sepia"));
  assert.deepEqual(GistSyncStatusSchema.options, [
    "synced",
    "local-modified",
    "remote-modified",
    "conflict",
    "syncing",
    "error",
    "new",
  ]);
});

test("AppSettingsSchema accepts the defaults and enforces the ranges", () => {
  assert.ok(ok(AppSettingsSchema, DEFAULT_SETTINGS));
  const bad: Array<[string, Partial<Record<keyof typeof DEFAULT_SETTINGS, unknown>>]> = [
    ["empty editor font", { editorFont: "" }],
    ["empty preview font", { previewFont: "" }],
    ["size below 8", { fontSize: 7 }],
    ["size above 72", { fontSize: 73 }],
    ["fractional size", { fontSize: 13.5 }],
    ["size as text", { fontSize: "14" }],
    ["ligatures as text", { ligatures: "false" }],
    ["unknown view mode", { defaultViewMode: "read" }],
    ["unknown theme", { theme: "blue" }],
  ];
  for (const [label, change] of bad) {
    assert.ok(!ok(AppSettingsSchema, { ...DEFAULT_SETTINGS, ...change }), label);
  }
  assert.ok(ok(AppSettingsSchema, { ...DEFAULT_SETTINGS, fontSize: 8 }));
  assert.ok(ok(AppSettingsSchema, { ...DEFAULT_SETTINGS, fontSize: 72 }));
  const { showPlainText: _dropped, ...missing } = DEFAULT_SETTINGS;
  assert.ok(!ok(AppSettingsSchema, missing), "a missing key fails");
});

test("the page's settings defaults are the program's", () => {
  assert.deepEqual(DEFAULT_SETTINGS, readContract("settings.json"));
});

test("SessionStateSchema fills the later fields with their defaults", () => {
  const minimal = {
    lastFolder: null,
    lastFile: null,
    viewMode: "split",
    expandedDirs: [],
    sidebarMode: "tree",
    flatSortOrder: "name",
  };
  // The program's defaults, shared with its tests.
  assert.deepEqual(SessionStateSchema.parse(minimal), { ...(readContract("session.json") as object), ...minimal });
  assert.ok(!ok(SessionStateSchema, { ...minimal, activeTabIndex: -1 }));
  assert.ok(!ok(SessionStateSchema, { ...minimal, sidebarSource: "cloud" }));
  assert.ok(!ok(SessionStateSchema, { ...minimal, openGistTabs: [{ gistId: "a", filename: "f", scrollTop: -1 }] }));
  assert.ok(!ok(SessionStateSchema, { ...minimal, lastFolder: undefined }));
  assert.ok(ok(TabInfoSchema, { filePath: "/a.md", scrollTop: 0 }));
  assert.ok(!ok(TabInfoSchema, { filePath: "", scrollTop: 0 }));
});

test("gist and tree records", () => {
  const gist = {
    id: "abc",
    description: "",
    public: false,
    fileCount: 1,
    files: [{ filename: "a.md", size: 10 }],
    updatedAt: 1700000000000,
    syncedAt: null,
  };
  assert.ok(ok(GistListEntrySchema, gist));
  assert.ok(!ok(GistListEntrySchema, { ...gist, id: "" }));
  assert.ok(!ok(GistListEntrySchema, { ...gist, files: [{ filename: "", size: 1 }] }));
  assert.ok(ok(AuthStatusSchema, { signedIn: false, username: null }));
  assert.ok(!ok(AuthStatusSchema, { signedIn: "yes", username: null }));
  assert.ok(ok(DeviceCodePayloadSchema, { userCode: "AB-12", verificationUrl: "https://example.test/device", expiresIn: 900 }));
  assert.ok(!ok(DeviceCodePayloadSchema, { userCode: "AB-12", verificationUrl: "not a url", expiresIn: 900 }));
  assert.ok(ok(SyncConflictSchema, { gistId: "a", filename: "f", localUpdatedAt: 1, remoteUpdatedAt: 2 }));
  assert.ok(
    ok(FileTreeSchema, [
      { name: "d", path: "/w/d", type: "directory", children: [{ name: "a.md", path: "/w/d/a.md", type: "file", modifiedAt: 1 }] },
    ]),
  );
  assert.ok(!ok(FileTreeSchema, [{ name: "d", path: "/w/d", type: "folder" }]));
  assert.ok(!ok(FileTreeSchema, [{ name: "d", path: "/w/d", type: "directory", children: [{ name: 1 }] }]));
  assert.ok(!ok(FileTreeSchema, { name: "a" }));
});
