// The status bar's texts and the empty state.
import { readingMinutes } from "../editor/text-helpers";
import { state } from "./state";

const numberFormat = new Intl.NumberFormat();

export function setStatus(text: string): void {
  const el = document.getElementById("status-message");
  if (el) el.textContent = text;
}

export function statusInfoText(): string {
  if (state.activeTabIndex < 0) return "";
  return `Ln ${state.cursorLine}, Col ${state.cursorCol} \u00B7 ${numberFormat.format(state.wordCount)} words \u00B7 ${state.readTime} min read`;
}

export function updateStatusInfo(): void {
  const el = document.getElementById("status-info");
  if (el) el.textContent = statusInfoText();
}

/** Shows a word count; null (still counting) shows 0. */
export function showWordCount(words: number | null): void {
  state.wordCount = words ?? 0;
  state.readTime = readingMinutes(state.wordCount);
  updateStatusInfo();
}

export function updateEmptyState(): void {
  const noFolder = document.getElementById("empty-no-folder");
  const folderOpen = document.getElementById("empty-folder-open");
  if (!noFolder || !folderOpen) return;
  const open = state.currentFolder !== null;
  noFolder.style.display = open ? "none" : "";
  folderOpen.style.display = open ? "" : "none";
  const key = document.getElementById("empty-shortcut-key");
  if (key) key.textContent = navigator.platform.toUpperCase().includes("MAC") ? "\u2318P" : "Ctrl+P";
}

export function setContentState(value: "empty" | "active"): void {
  const content = document.getElementById("content");
  if (content) content.dataset.state = value;
}
