// Constants shared by the page's modules.
import type { AppSettings } from "./schemas";

export const MARKDOWN_EXTENSIONS: readonly string[] = [".md", ".markdown", ".mdown", ".mkd", ".mdx"];
export const PLAIN_TEXT_EXTENSIONS: readonly string[] = [".txt", ".text"];

/** The page's copy of the native settings defaults. */
export const DEFAULT_SETTINGS: Readonly<AppSettings> = Object.freeze({
  editorFont: "Consolas",
  previewFont: "Segoe UI",
  fontSize: 14,
  ligatures: false,
  excludePackageDirs: true,
  showPlainText: false,
  defaultViewMode: "edit",
  theme: "system",
});

/** Document autosave delay after the last edit, in milliseconds. */
export const AUTOSAVE_DELAY = 1000;
/** Longest wait (ms) from the first unsaved edit to its autosave, however steady the typing. */
export const AUTOSAVE_MAX_WAIT = 5000;
/** Session save delay after the last session-relevant change, in milliseconds. */
export const SESSION_SAVE_DELAY = 500;

export const GIST_PATH_PREFIX = "gist://";

/** Local-storage key of the chosen theme, read by the pre-paint script in index.html. */
export const THEME_STORAGE_KEY = "quillet-theme";

/**
 * Block quotes nest up to this depth in the preview and the editor; further ">"
 * are text of the innermost quote. Each level costs a pass over its lines, and
 * the preview draws levels past the eighth alike.
 */
export const MAX_QUOTE_DEPTH = 32;
