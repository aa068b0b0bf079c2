// The page-wide key table: which action a key press asks for. Pure; the
// document listener lives in shortcuts.ts.
import type { ViewMode } from "../shared/schemas";

export interface KeyPress {
  key: string;
  ctrlKey: boolean;
  shiftKey: boolean;
  altKey: boolean;
}

export type KeyAction =
  | { kind: "closeTab" }
  | { kind: "filePicker" }
  | { kind: "outlinePicker" }
  | { kind: "toggleOutline" }
  | { kind: "toggleZen" }
  | { kind: "leaveZen" }
  | { kind: "back" }
  | { kind: "forward" }
  | { kind: "exportHtml" }
  | { kind: "folderSearch" }
  | { kind: "copyHtml" }
  | { kind: "viewMode"; mode: ViewMode };

export interface KeyContext {
  zenMode: boolean;
  pickerVisible: boolean;
}

interface Row {
  test: (k: KeyPress, c: KeyContext) => boolean;
  action: KeyAction;
  preventDefault: boolean;
}

const letter = (k: KeyPress, l: string) => k.key === l || k.key === l.toUpperCase();

const ROWS: readonly Row[] = [
  { test: (k) => k.ctrlKey && k.key === "w", action: { kind: "closeTab" }, preventDefault: true },
  { test: (k) => k.ctrlKey && k.key === "p" && !k.shiftKey, action: { kind: "filePicker" }, preventDefault: true },
  { test: (k) => k.ctrlKey && k.shiftKey && letter(k, "o"), action: { kind: "outlinePicker" }, preventDefault: true },
  { test: (k) => k.ctrlKey && k.shiftKey && letter(k, "l"), action: { kind: "toggleOutline" }, preventDefault: true },
  { test: (k) => k.ctrlKey && k.shiftKey && k.key === "Enter", action: { kind: "toggleZen" }, preventDefault: true },
  {
    test: (k, c) => k.key === "Escape" && c.zenMode && !c.pickerVisible,
    action: { kind: "leaveZen" },
    preventDefault: false,
  },
  { test: (k) => k.altKey && k.key === "ArrowLeft", action: { kind: "back" }, preventDefault: true },
  { test: (k) => k.altKey && k.key === "ArrowRight", action: { kind: "forward" }, preventDefault: true },
  { test: (k) => k.ctrlKey && k.shiftKey && letter(k, "e"), action: { kind: "exportHtml" }, preventDefault: true },
  { test: (k) => k.ctrlKey && k.shiftKey && letter(k, "f"), action: { kind: "folderSearch" }, preventDefault: true },
  {
    test: (k) => k.ctrlKey && k.shiftKey && !k.altKey && letter(k, "c"),
    action: { kind: "copyHtml" },
    preventDefault: true,
  },
  ...(["edit", "preview", "split"] as const).map((mode, i) => ({
    test: (k: KeyPress) => k.ctrlKey && k.key === String(i + 1) && !k.shiftKey && !k.altKey,
    action: { kind: "viewMode", mode } as KeyAction,
    preventDefault: true,
  })),
];

/** Every row whose test passes, in table order. */
export function matchKeys(press: KeyPress, context: KeyContext): { action: KeyAction; preventDefault: boolean }[] {
  return ROWS.filter((r) => r.test(press, context)).map((r) => ({ action: r.action, preventDefault: r.preventDefault }));
}
