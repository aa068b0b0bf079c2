// The component registry: eight slots filled once by initComponents and read
// through one getter each, and the controller hooks set at start-up.
import type { Editor } from "../editor/editor";
import type { Preview } from "../preview/preview";
import type { TabBar } from "../components/tab-bar";
import type { Toolbar } from "../components/toolbar";
import type { GistAuthBar, GistTreeView } from "../components/gist-sidebar";
import type { TreeView } from "../components/tree-view";
import type { OutlinePanel } from "../find/outline-panel";

export interface Components {
  editor: Editor;
  preview: Preview;
  tabBar: TabBar;
  treeView: TreeView;
  toolbar: Toolbar;
  outlinePanel: OutlinePanel;
  gistAuthBar: GistAuthBar;
  gistTreeView: GistTreeView;
}

const slots: Partial<Components> = {};

export function initComponents(components: Components): void {
  Object.assign(slots, components);
}

function get<K extends keyof Components>(key: K): Components[K] {
  const c = slots[key];
  if (!c) throw new Error(`${key} accessed before initComponents()`);
  return c;
}

export const getEditor = () => get("editor");
export const getPreview = () => get("preview");
export const getTabBar = () => get("tabBar");
export const getTreeView = () => get("treeView");
export const getToolbar = () => get("toolbar");
export const getOutlinePanel = () => get("outlinePanel");
export const getGistAuthBar = () => get("gistAuthBar");
export const getGistTreeView = () => get("gistTreeView");

export interface ControllerHooks {
  onContentLoaded: () => void;
  onStatusMessage: (text: string) => void;
  onStatusInfoClear: () => void;
  onSessionSave: () => void;
  promptDialog: (title: string, defaultValue: string, message?: string) => Promise<string | null>;
  confirmDialog: (title: string, message: string, confirmLabel?: string, danger?: boolean) => Promise<boolean>;
  fileChangedDialog: (name: string) => Promise<"reload" | "keep" | null>;
}

export const hooks: ControllerHooks = {
  onContentLoaded: () => {},
  onStatusMessage: () => {},
  onStatusInfoClear: () => {},
  onSessionSave: () => {},
  promptDialog: async () => null,
  confirmDialog: async () => false,
  fileChangedDialog: async () => null,
};

export function setHooks(next: Partial<ControllerHooks>): void {
  Object.assign(hooks, next);
}
