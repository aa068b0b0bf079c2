// The page-wide key handler over the key table.
import type { ViewMode } from "../shared/schemas";
import { matchKeys } from "./key-table";

export interface ShortcutActions {
  closeActiveTab: () => void;
  showFilePicker: () => void;
  showOutlinePicker: () => void;
  toggleOutlinePanel: () => void;
  toggleZenMode: () => void;
  isZenMode: () => boolean;
  navigateBack: () => void;
  navigateForward: () => void;
  exportHtml: () => void;
  toggleFolderSearch: () => void;
  copyPreviewHtml: () => void;
  setViewMode: (mode: ViewMode) => void;
}

export interface Picker {
  isVisible: () => boolean;
  hide: () => void;
}

export function installGlobalShortcuts(actions: ShortcutActions, picker: Picker): void {
  document.addEventListener("keydown", (e) => {
    const pickerVisible = picker.isVisible();
    const matches = matchKeys(e, { zenMode: actions.isZenMode(), pickerVisible });
    for (const { action, preventDefault } of matches) {
      if (preventDefault) e.preventDefault();
      switch (action.kind) {
        case "closeTab": actions.closeActiveTab(); break;
        case "filePicker": if (picker.isVisible()) picker.hide(); else actions.showFilePicker(); break;
        case "outlinePicker": if (picker.isVisible()) picker.hide(); else actions.showOutlinePicker(); break;
        case "toggleOutline": actions.toggleOutlinePanel(); break;
        case "toggleZen":
        case "leaveZen": actions.toggleZenMode(); break;
        case "back": actions.navigateBack(); break;
        case "forward": actions.navigateForward(); break;
        case "exportHtml": actions.exportHtml(); break;
        case "folderSearch": actions.toggleFolderSearch(); break;
        case "copyHtml": actions.copyPreviewHtml(); break;
        case "viewMode": actions.setViewMode(action.mode); break;
      }
    }
  });
}
