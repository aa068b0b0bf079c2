// Schemas of the records shared with the native side, and their types.
//
// zod 3 on purpose: it validates without generating code, so it runs under a
// script-src policy that forbids eval and new Function.
import { z } from "zod";

export const ViewModeSchema = z.enum(["edit", "preview", "split"]);
export type ViewMode = z.infer<typeof ViewModeSchema>;

export const ThemeSchema = z.enum(["system", "light", "dark", "tavenor-dark", "tavenor-light"]);
export type Theme = z.infer<typeof ThemeSchema>;

export const SidebarModeSchema = z.enum(["tree", "flat"]);
export type SidebarMode = z.infer<typeof SidebarModeSchema>;

export const FlatSortOrderSchema = z.enum(["name", "date"]);
export type FlatSortOrder = z.infer<typeof FlatSortOrderSchema>;

export const AppSettingsSchema = z.object({
  editorFont: z.string().min(1),
  previewFont: z.string().min(1),
  fontSize: z.number().int().min(8).max(72),
  ligatures: z.boolean(),
  excludePackageDirs: z.boolean(),
  showPlainText: z.boolean(),
  defaultViewMode: ViewModeSchema,
  theme: ThemeSchema,
});
export type AppSettings = z.infer<typeof AppSettingsSchema>;

export const TabInfoSchema = z.object({
  filePath: z.string().min(1),
  scrollTop: z.number().min(0),
  preview: z.boolean().optional(),
});
export type TabInfo = z.infer<typeof TabInfoSchema>;

export const GistTabInfoSchema = z.object({
  gistId: z.string(),
  filename: z.string(),
  scrollTop: z.number().min(0),
});
export type GistTabInfo = z.infer<typeof GistTabInfoSchema>;

export const SidebarSourceSchema = z.enum(["local", "gists"]);
export type SidebarSource = z.infer<typeof SidebarSourceSchema>;

export const SessionStateSchema = z.object({
  lastFolder: z.string().nullable(),
  lastFile: z.string().nullable(),
  viewMode: ViewModeSchema,
  expandedDirs: z.array(z.string()),
  sidebarMode: SidebarModeSchema,
  flatSortOrder: FlatSortOrderSchema,
  openTabs: z.array(TabInfoSchema).default([]),
  activeTabIndex: z.number().int().min(0).default(0),
  sidebarSource: SidebarSourceSchema.default("local"),
  gistExpandedIds: z.array(z.string()).default([]),
  openGistTabs: z.array(GistTabInfoSchema).default([]),
  activeGistTabIndex: z.number().int().min(0).default(0),
  showEmptyFolders: z.boolean().default(true),
});
export type SessionState = z.infer<typeof SessionStateSchema>;

export const GistSyncStatusSchema = z.enum([
  "synced",
  "local-modified",
  "remote-modified",
  "conflict",
  "syncing",
  "error",
  "new",
]);
export type GistSyncStatus = z.infer<typeof GistSyncStatusSchema>;

export const GistFileInfoSchema = z.object({
  filename: z.string().min(1),
  size: z.number().int().min(0),
});
export type GistFileInfo = z.infer<typeof GistFileInfoSchema>;

export const GistListEntrySchema = z.object({
  id: z.string().min(1),
  description: z.string(),
  public: z.boolean(),
  fileCount: z.number().int().min(0),
  files: z.array(GistFileInfoSchema),
  updatedAt: z.number(),
  syncedAt: z.number().nullable(),
});
export type GistListEntry = z.infer<typeof GistListEntrySchema>;

export const AuthStatusSchema = z.object({
  signedIn: z.boolean(),
  username: z.string().nullable(),
});
export type AuthStatus = z.infer<typeof AuthStatusSchema>;

export const DeviceCodePayloadSchema = z.object({
  userCode: z.string().min(1),
  verificationUrl: z.string().url(),
  expiresIn: z.number().int().min(0),
});
export type DeviceCodePayload = z.infer<typeof DeviceCodePayloadSchema>;

export const SyncConflictSchema = z.object({
  gistId: z.string().min(1),
  filename: z.string().min(1),
  localUpdatedAt: z.number(),
  remoteUpdatedAt: z.number(),
});
export type SyncConflict = z.infer<typeof SyncConflictSchema>;

/** One node of the folder tree; fields that do not apply are absent. */
export interface FileEntry {
  name: string;
  path: string;
  type: "file" | "directory";
  children?: FileEntry[];
  modifiedAt?: number;
}

export const FileEntrySchema: z.ZodType<FileEntry> = z.lazy(() =>
  z.object({
    name: z.string(),
    path: z.string(),
    type: z.enum(["file", "directory"]),
    children: z.array(FileEntrySchema).optional(),
    modifiedAt: z.number().optional(),
  }),
);

/**
 * A whole folder tree, checked by one loop instead of a schema per node: a tree of
 * 10,000 notes arrives with every outside change and must be checked in a few
 * milliseconds. It accepts exactly what `FileEntrySchema` accepts, unknown keys too.
 */
export function isFileTree(value: unknown): value is FileEntry[] {
  if (!Array.isArray(value)) return false;
  const stack: unknown[][] = [value];
  while (stack.length > 0) {
    const level = stack.pop()!;
    for (let i = 0; i < level.length; i++) {
      const e = level[i] as Partial<Record<keyof FileEntry, unknown>> | null;
      if (typeof e !== "object" || e === null || Array.isArray(e)) return false;
      if (typeof e.name !== "string" || typeof e.path !== "string") return false;
      if (e.type !== "file" && e.type !== "directory") return false;
      if (e.modifiedAt !== undefined && typeof e.modifiedAt !== "number") return false;
      if (e.children !== undefined) {
        if (!Array.isArray(e.children)) return false;
        stack.push(e.children);
      }
    }
  }
  return true;
}

export const FileTreeSchema = z.custom<FileEntry[]>(isFileTree);
export const PathListSchema = z.array(z.string());

export interface FolderResult {
  folder: string;
  tree: FileEntry[];
}

/** An import's answer: the new file's path, or {path, warning} when the conversion was cut short. */
export const ImportAnswerSchema = z.union([z.string().min(1), z.object({ path: z.string().min(1), warning: z.string() })]);
export type ImportAnswer = z.infer<typeof ImportAnswerSchema>;

export interface ReadFileResult {
  content: string;
  warning: string | null;
}

export interface SearchMatch {
  filePath: string;
  line: number;
  text: string;
}

export interface ExportImage {
  data: string;
  width: number;
  height: number;
}
