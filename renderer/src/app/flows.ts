// Actions owned by the export, picker, search and import flows. Start-up
// wires keys and menu events to these slots; each flow installs its own
// implementation with `setFlows` when it is built. Until then they do nothing.
export interface Flows {
  exportHtml: () => void;
  handleExportPdf: () => void;
  handleExportDocx: () => void;
  copyPreviewHtml: () => void;
  showFilePicker: () => void;
  showOutlinePicker: () => void;
  toggleFolderSearch: () => void;
  handleImportMarkdown: () => void;
  handleImportDocx: () => void;
  handleImportPdf: () => void;
  pickerVisible: () => boolean;
  hidePicker: () => void;
}

const noop = () => {};

export const flows: Flows = {
  exportHtml: noop,
  handleExportPdf: noop,
  handleExportDocx: noop,
  copyPreviewHtml: noop,
  showFilePicker: noop,
  showOutlinePicker: noop,
  toggleFolderSearch: noop,
  handleImportMarkdown: noop,
  handleImportDocx: noop,
  handleImportPdf: noop,
  pickerVisible: () => false,
  hidePicker: noop,
};

export function setFlows(next: Partial<Flows>): void {
  Object.assign(flows, next);
}
