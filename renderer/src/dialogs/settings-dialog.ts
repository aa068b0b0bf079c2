// The settings dialog. It only collects the choices; its save callback stores
// and applies them.
import { DEFAULT_SETTINGS } from "../shared/constants";
import { ThemeSchema, ViewModeSchema, type AppSettings } from "../shared/schemas";
import { createDialogShell, type ConfirmShell } from "./dialog-shell";
import { readFontSize } from "./font-size";

type Row = [label: string, control: HTMLElement];

function select(id: string, options: readonly (readonly [string, string])[] = []): HTMLSelectElement {
  const s = document.createElement("select");
  s.id = id;
  for (const [label, value] of options) s.add(new Option(label, value));
  return s;
}

function checkbox(id: string): HTMLInputElement {
  const c = document.createElement("input");
  c.type = "checkbox";
  c.id = id;
  return c;
}

/** Fills a font list; a current value that is not installed is offered first. */
export function populateSelect(list: HTMLSelectElement, names: readonly string[], current: string): void {
  list.replaceChildren();
  for (const name of names) list.add(new Option(name, name));
  if (names.includes(current)) list.value = current;
  else if (current !== "") {
    list.add(new Option(current, current), 0);
    list.value = current;
  }
}

export class SettingsDialog {
  readonly overlay: HTMLElement;
  readonly editorFontSelect = select("setting-editor-font");
  readonly previewFontSelect = select("setting-preview-font");
  readonly sizeInput = document.createElement("input");
  readonly ligatureCheckbox = checkbox("setting-ligatures");
  readonly themeSelect = select("setting-theme", [
    ["System", "system"],
    ["Warm Paper (Light)", "light"],
    ["Deep Ink (Dark)", "dark"],
    ["Tavenor (Dark)", "tavenor-dark"],
    ["Tavenor (Light)", "tavenor-light"],
  ]);
  readonly viewModeSelect = select("setting-view-mode", [
    ["Edit", "edit"],
    ["Preview", "preview"],
    ["Split", "split"],
  ]);
  readonly excludePkgCheckbox = checkbox("setting-exclude-pkg");
  readonly plainTextCheckbox = checkbox("setting-plain-text");
  readonly saveBtn: HTMLButtonElement;
  private readonly shell: ConfirmShell;
  private saveCallback: ((settings: AppSettings) => Promise<unknown>) | null = null;

  constructor(overlay: HTMLElement) {
    this.overlay = overlay;
    this.sizeInput.type = "number";
    this.sizeInput.id = "setting-size";
    this.sizeInput.min = "8";
    this.sizeInput.max = "72";
    this.sizeInput.step = "1";

    const groups: [string, Row[]][] = [
      [
        "Typography",
        [
          ["Editor Font", this.editorFontSelect],
          ["Preview Font", this.previewFontSelect],
          ["Font Size", this.sizeInput],
          ["Ligatures", this.ligatureCheckbox],
        ],
      ],
      [
        "Appearance",
        [
          ["Theme", this.themeSelect],
          ["Default View Mode", this.viewModeSelect],
        ],
      ],
      [
        "Files",
        [
          ["Exclude dependency/build folders", this.excludePkgCheckbox],
          ["Show plain text files (.txt)", this.plainTextCheckbox],
        ],
      ],
    ];
    const body = groups.map(([name, rows]) => {
      const group = document.createElement("div");
      group.className = "settings-group";
      const t = document.createElement("div");
      t.className = "settings-group-title";
      t.textContent = name;
      group.appendChild(t);
      for (const [label, control] of rows) {
        const row = document.createElement("div");
        row.className = "settings-row";
        const l = document.createElement("label");
        l.htmlFor = control.id;
        l.textContent = label;
        row.append(l, control);
        group.appendChild(row);
      }
      return group;
    });

    this.shell = createDialogShell({
      mount: overlay,
      title: "Settings",
      closeAction: "close",
      body,
      confirm: { label: "Save", action: "save" },
    });
    this.shell.setDismiss(() => this.close());
    this.saveBtn = this.shell.confirmBtn;
    for (const list of [this.editorFontSelect, this.previewFontSelect]) {
      list.addEventListener("change", () => (list.style.fontFamily = `"${list.value}"`));
    }
    this.shell.onConfirm(() => void this.save());
  }

  onSave(cb: (settings: AppSettings) => Promise<unknown>): void {
    this.saveCallback = cb;
  }

  open(settings: AppSettings, fonts: readonly string[]): void {
    populateSelect(this.editorFontSelect, fonts, settings.editorFont);
    populateSelect(this.previewFontSelect, fonts, settings.previewFont);
    this.editorFontSelect.style.fontFamily = `"${this.editorFontSelect.value}"`;
    this.previewFontSelect.style.fontFamily = `"${this.previewFontSelect.value}"`;
    this.sizeInput.value = String(settings.fontSize);
    this.ligatureCheckbox.checked = settings.ligatures;
    this.excludePkgCheckbox.checked = settings.excludePackageDirs;
    this.plainTextCheckbox.checked = settings.showPlainText;
    this.themeSelect.value = settings.theme;
    this.viewModeSelect.value = settings.defaultViewMode;
    this.saveBtn.disabled = false;
    this.shell.show();
  }

  close(): void {
    this.shell.hide();
  }

  collect(): AppSettings {
    const mode = ViewModeSchema.safeParse(this.viewModeSelect.value);
    const theme = ThemeSchema.safeParse(this.themeSelect.value);
    return {
      editorFont: this.editorFontSelect.value || DEFAULT_SETTINGS.editorFont,
      previewFont: this.previewFontSelect.value || DEFAULT_SETTINGS.previewFont,
      fontSize: readFontSize(this.sizeInput.value),
      ligatures: this.ligatureCheckbox.checked,
      excludePackageDirs: this.excludePkgCheckbox.checked,
      showPlainText: this.plainTextCheckbox.checked,
      defaultViewMode: mode.success ? mode.data : DEFAULT_SETTINGS.defaultViewMode,
      theme: theme.success ? theme.data : DEFAULT_SETTINGS.theme,
    };
  }

  private async save(): Promise<void> {
    if (this.saveBtn.disabled) return;
    const settings = this.collect();
    this.saveBtn.disabled = true;
    try {
      await this.saveCallback?.(settings);
      this.close();
    } catch (err) {
      console.error("Failed to save settings:", err);
      this.saveBtn.disabled = false;
    }
  }
}
