// The tab list: the open documents in their order and the one shown. The
// transitions are pure: each answers the next list (the same list when nothing
// changes) and leaves the one given as it was; `commitTabs` makes a list the
// page's. The records themselves (text, position, dirty flag) are the
// documents'; of them the list reads only the preview flag, which marks the one
// tab that the next opening as a preview replaces. Pinning clears that flag on
// the record itself: a tab is known by its record (the autosave and the edit
// counts key on it), so no transition copies one.
import { activeAfterMove } from "../components/tab-drag";
import { state, type TabState } from "./state";

export interface TabList {
  readonly tabs: readonly TabState[];
  /** Index of the shown tab; -1 with none. */
  readonly active: number;
}

export const NO_TABS: TabList = { tabs: [], active: -1 };

/** The page's tab list. */
export function currentTabs(): TabList {
  return { tabs: state.tabs, active: state.activeTabIndex };
}

/** Makes `next` the page's tab list: the only writer of the state's tabs. */
export function commitTabs(next: TabList): void {
  state.tabs = [...next.tabs];
  state.activeTabIndex = next.active;
}

/** Shows a new tab: in place of the preview tab when it opens as a preview and there is one, else at the end. */
export function openTab(list: TabList, tab: TabState): TabList {
  const previewIndex = tab.preview ? list.tabs.findIndex((t) => t.preview) : -1;
  if (previewIndex >= 0) return { tabs: list.tabs.map((t, i) => (i === previewIndex ? tab : t)), active: previewIndex };
  return { tabs: [...list.tabs, tab], active: list.tabs.length };
}

/** Adds tabs at the end; the shown tab stays. */
export function appendTabs(list: TabList, tabs: readonly TabState[]): TabList {
  return { tabs: [...list.tabs, ...tabs], active: list.active };
}

/** Shows the tab at `index`; the same list when there is none. */
export function switchTab(list: TabList, index: number): TabList {
  if (index < 0 || index >= list.tabs.length) return list;
  return { tabs: list.tabs, active: index };
}

/** Moves the tab at `from` to `to`; the shown tab stays shown. The same list for an index out of range. */
export function moveTab(list: TabList, from: number, to: number): TabList {
  const n = list.tabs.length;
  if (!Number.isInteger(from) || !Number.isInteger(to) || from < 0 || to < 0 || from >= n || to >= n) return list;
  const tabs = [...list.tabs];
  const [moved] = tabs.splice(from, 1);
  tabs.splice(to, 0, moved!);
  return { tabs, active: activeAfterMove(list.active, from, to) };
}

/**
 * Without the tab at `index`. The shown tab stays shown; when it is the one
 * closed, the tab taking its place is, or the new last one. The same list for
 * an index out of range.
 */
export function closeTabAt(list: TabList, index: number): TabList {
  if (index < 0 || index >= list.tabs.length) return list;
  const tabs = list.tabs.filter((_, i) => i !== index);
  let active = list.active;
  if (tabs.length === 0) active = -1;
  else if (index === active) active = Math.min(index, tabs.length - 1);
  else if (index < active) active -= 1;
  return { tabs, active };
}

/** Keeps a preview tab open when the next preview opens; true when it was one. */
export function pinTab(tab: TabState): boolean {
  if (!tab.preview) return false;
  tab.preview = false;
  return true;
}
