// The page's one state object and its document records.
import type { AppSettings, AuthStatus, FileEntry, GistListEntry, SidebarSource, ViewMode } from "../shared/schemas";

export interface TabState {
  filePath: string;
  content: string;
  /** Editor line at the top of the view, from 1; 0 for a tab never scrolled. */
  scrollTop: number;
  dirty: boolean;
  preview?: boolean;
}

export interface UiState {
  currentFolder: string | null;
  tabs: TabState[];
  activeTabIndex: number;
  viewMode: ViewMode;
  settings: AppSettings | null;
  saveTimeout: ReturnType<typeof setTimeout> | null;
  sessionTimeout: ReturnType<typeof setTimeout> | null;
  systemFonts: string[];
  currentTree: FileEntry[];
  cursorLine: number;
  cursorCol: number;
  wordCount: number;
  readTime: number;
  navHistory: string[];
  navIndex: number;
  ipcCleanup: (() => void)[];
  gistAuthState: AuthStatus;
  gistList: GistListEntry[];
  sidebarSource: SidebarSource;
}

export function createUiState(): UiState {
  return {
    currentFolder: null,
    tabs: [],
    activeTabIndex: -1,
    viewMode: "edit",
    settings: null,
    saveTimeout: null,
    sessionTimeout: null,
    systemFonts: [],
    currentTree: [],
    cursorLine: 1,
    cursorCol: 1,
    wordCount: 0,
    readTime: 1,
    navHistory: [],
    navIndex: -1,
    ipcCleanup: [],
    gistAuthState: { signedIn: false, username: null },
    gistList: [],
    sidebarSource: "local",
  };
}

/** The state of this page. */
export const state: UiState = createUiState();

export function activeTab(): TabState | null {
  return state.tabs[state.activeTabIndex] ?? null;
}

export function findTabIndex(path: string): number {
  return state.tabs.findIndex((t) => t.filePath === path);
}
