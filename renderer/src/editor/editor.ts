// The source editor: CodeMirror 6 with GitHub-flavoured Markdown, the four
// completion sources, the formatting keys, scroll helpers and image paste.
import { autocompletion, closeBrackets, closeBracketsKeymap, completionKeymap } from "@codemirror/autocomplete";
import { defaultKeymap, history, historyKeymap, indentLess, indentMore } from "@codemirror/commands";
import {
  bracketMatching,
  defaultHighlightStyle,
  foldGutter,
  foldKeymap,
  indentOnInput,
  syntaxHighlighting,
} from "@codemirror/language";
import { highlightSelectionMatches, searchKeymap } from "@codemirror/search";
import { Compartment, EditorState, Text, type Extension } from "@codemirror/state";
import {
  crosshairCursor,
  drawSelection,
  dropCursor,
  EditorView,
  highlightActiveLine,
  highlightActiveLineGutter,
  highlightSpecialChars,
  keymap,
  lineNumbers,
  rectangularSelection,
} from "@codemirror/view";
import type { AppSettings } from "../shared/schemas";
import { COMPLETION_SOURCES, slashInputHandler } from "./completions";
import { countedStats, docStats, docStatsField } from "./doc-stats";
import { formattingKeymap } from "./formatting";
import { markdownHighlightStyle } from "./highlight-style";
import { markdownSupport } from "./markdown-language";
import { parseAhead } from "./parse-ahead";
import { blobBase64, choosePaste, readClipboardPaste } from "./paste";
import type { Heading } from "./text-helpers";

export function buildFontTheme(settings: AppSettings): Extension {
  const family = `"${settings.editorFont}", monospace`;
  const lig = settings.ligatures;
  return EditorView.theme({
    "&": {
      height: "100%",
      fontSize: `${settings.fontSize}px`,
      backgroundColor: "var(--color-bg)",
      color: "var(--color-text)",
    },
    ".cm-scroller, .cm-content, .cm-line, .cm-line span": { fontFamily: family },
    ".cm-scroller": { overflow: "auto" },
    ".cm-content": { caretColor: "var(--color-accent)", padding: "4px 0" },
    ".cm-content, .cm-line, .cm-line span": {
      fontVariantLigatures: lig ? "common-ligatures" : "none",
      fontFeatureSettings: lig ? '"liga" 1, "calt" 1' : '"liga" 0, "calt" 0',
      textRendering: lig ? "optimizeLegibility" : "auto",
    },
    ".cm-cursor, .cm-dropCursor": { borderLeftColor: "var(--color-accent)", borderLeftWidth: "2px" },
    "&.cm-focused .cm-selectionBackground, .cm-selectionBackground": { background: "var(--color-accent-subtle)" },
    ".cm-gutters": {
      backgroundColor: "var(--color-bg-secondary)",
      borderRight: "1px solid var(--color-border)",
      color: "var(--color-text-muted)",
      fontSize: "12px",
    },
    ".cm-activeLineGutter": { backgroundColor: "var(--color-bg-hover)", color: "var(--color-text-secondary)" },
    ".cm-activeLine": { backgroundColor: "var(--color-bg-hover)" },
    ".cm-foldGutter": { color: "var(--color-text-muted)" },
    "&.cm-focused": { outline: "none" },
  });
}

export class Editor {
  readonly view: EditorView;
  readonly fontCompartment = new Compartment();
  private changeCallback: (() => void) | null = null;
  private countedCallback: (() => void) | null = null;
  private cursorCallback: ((line: number, col: number) => void) | null = null;
  private suppressChanges = false;
  /** The scroll position scrollToLine set, until the view scrolls elsewhere. */
  private placedTop: number | null = null;
  private fontTheme: Extension;
  /** A state made ahead by prepare() for the text setContent shows next. */
  private prepared: { text: string; state: EditorState } | null = null;

  constructor(parent: HTMLElement, settings: AppSettings) {
    this.fontTheme = buildFontTheme(settings);
    this.view = new EditorView({ parent, state: this.createState("") });
  }

  private extensions(): Extension[] {
    return [
      lineNumbers(),
      highlightActiveLineGutter(),
      highlightSpecialChars(),
      history(),
      foldGutter(),
      drawSelection(),
      dropCursor(),
      EditorState.allowMultipleSelections.of(true),
      indentOnInput(),
      syntaxHighlighting(markdownHighlightStyle),
      syntaxHighlighting(defaultHighlightStyle, { fallback: true }),
      bracketMatching(),
      closeBrackets(),
      autocompletion({ override: COMPLETION_SOURCES, icons: false }),
      rectangularSelection(),
      crosshairCursor(),
      highlightActiveLine(),
      highlightSelectionMatches(),
      formattingKeymap,
      keymap.of([
        ...closeBracketsKeymap,
        ...defaultKeymap,
        ...searchKeymap,
        ...historyKeymap,
        ...foldKeymap,
        ...completionKeymap,
        { key: "Tab", run: indentMore, shift: indentLess },
      ]),
      markdownSupport(),
      parseAhead,
      this.fontCompartment.of(this.fontTheme),
      slashInputHandler,
      EditorView.lineWrapping,
      docStats,
      EditorView.updateListener.of((update) => {
        // No copy of the text per key: listeners read what they need when they need it.
        if (update.docChanged && !this.suppressChanges) this.changeCallback?.();
        if (update.transactions.some((tr) => tr.effects.some((e) => e.is(countedStats)))) this.countedCallback?.();
        if ((update.selectionSet || update.docChanged) && this.cursorCallback) {
          const head = update.state.selection.main.head;
          const line = update.state.doc.lineAt(head);
          this.cursorCallback(line.number, head - line.from + 1);
        }
      }),
    ];
  }

  private createState(doc: string): EditorState {
    // Splitting on a plain "\n" is several times cheaper than the library's pattern.
    return EditorState.create({ doc: doc.includes("\r") ? doc : Text.of(doc.split("\n")), extensions: this.extensions() });
  }

  /**
   * Creates the state for a text that setContent shows next, so that a long
   * text's state is made in one task and shown in another.
   */
  prepare(text: string): void {
    this.prepared = { text, state: this.createState(text) };
  }

  /** Replaces the whole text without a change notification; undo history starts empty. */
  setContent(text: string): void {
    const ready = this.prepared?.text === text ? this.prepared.state : null;
    this.prepared = null;
    this.suppressChanges = true;
    try {
      this.view.setState(ready ?? this.createState(text));
    } finally {
      this.suppressChanges = false;
    }
    const head = this.view.state.selection.main.head;
    const line = this.view.state.doc.lineAt(head);
    this.cursorCallback?.(line.number, head - line.from + 1);
  }

  getContent(): string {
    return this.view.state.doc.toString();
  }

  /** Called after each edit of the user (not after setContent). */
  onContentChange(cb: () => void): void {
    this.changeCallback = cb;
  }

  /** Called when a long text loaded by setContent has been counted. */
  onCounted(cb: () => void): void {
    this.countedCallback = cb;
  }

  /** Words of the text, kept up to date edit by edit; null while a long text is being counted. */
  wordCount(): number | null {
    return this.view.state.field(docStatsField)?.words ?? null;
  }

  /** The ATX headings of the text, kept up to date edit by edit; null while a long text is being counted. */
  headings(): readonly Heading[] | null {
    return this.view.state.field(docStatsField)?.headings ?? null;
  }

  onCursorChange(cb: (line: number, col: number) => void): void {
    this.cursorCallback = cb;
  }

  updateSettings(settings: AppSettings): void {
    this.prepared = null;
    this.fontTheme = buildFontTheme(settings);
    this.view.dispatch({ effects: this.fontCompartment.reconfigure(this.fontTheme) });
  }

  /** Offset of the document's top inside the scroller. */
  private docOffset(): number {
    const scroller = this.view.scrollDOM;
    return this.view.documentTop - scroller.getBoundingClientRect().top + scroller.scrollTop;
  }

  onScroll(cb: (line: number) => void): void {
    this.view.scrollDOM.addEventListener(
      "scroll",
      () => {
        // The scroll scrollToLine made is not reported back.
        const top = this.view.scrollDOM.scrollTop;
        if (this.placedTop !== null && Math.abs(top - this.placedTop) < 1) return;
        this.placedTop = null;
        cb(this.getTopLine());
      },
      { passive: true },
    );
  }

  getTopLine(): number {
    const top = this.view.scrollDOM.scrollTop - this.docOffset();
    const block = this.view.lineBlockAtHeight(Math.max(0, top));
    return this.view.state.doc.lineAt(block.from).number;
  }

  /** Scrolls so that line x (fractional for a place inside a line) is at the top; the scroll is not reported. */
  scrollToLine(x: number): void {
    const doc = this.view.state.doc;
    const n = Math.min(Math.max(1, Math.floor(x)), doc.lines);
    const f = x - Math.floor(x);
    const block = this.view.lineBlockAt(doc.line(n).from);
    let top = block.top;
    if (f > 0 && n < doc.lines) {
      const next = this.view.lineBlockAt(doc.line(n + 1).from);
      top = block.top + f * (next.top - block.top);
    }
    this.view.scrollDOM.scrollTop = top + this.docOffset();
    this.placedTop = this.view.scrollDOM.scrollTop;
  }

  /**
   * Puts a line at the top, placed by the view itself, which measures the lines it passes
   * over (far lines have only estimated heights before). The scroll is reported like the user's.
   */
  showLine(line: number): void {
    this.placeLine(line, false);
  }

  /** Puts the cursor at the start of a line and that line at the top. */
  goToLine(line: number): void {
    this.placeLine(line, true);
  }

  private placeLine(line: number, withCursor: boolean): void {
    const doc = this.view.state.doc;
    const at = doc.line(Math.min(Math.max(1, Math.floor(line)), doc.lines)).from;
    this.placedTop = null;
    const effects = EditorView.scrollIntoView(at, { y: "start", yMargin: 0 });
    this.view.dispatch(withCursor ? { selection: { anchor: at }, effects, userEvent: "select" } : { effects });
  }

  insertAtCursor(text: string): void {
    const pos = this.view.state.selection.main.head;
    this.view.dispatch({ changes: { from: pos, insert: text }, selection: { anchor: pos + text.length }, userEvent: "input" });
  }

  /**
   * Hands the base64 of a pasted picture to cb. A paste that holds text is the editor's.
   * A paste event with no items at all (the web view's for a picture from another
   * program, alone or with text) is read from the clipboard: its text is pasted, else
   * its picture goes to cb.
   */
  onImagePaste(cb: (base64: string) => void): void {
    this.view.dom.addEventListener("paste", (e: ClipboardEvent) => {
      const items = e.clipboardData ? [...e.clipboardData.items] : [];
      if (items.length === 0) {
        void readClipboardPaste().then((pasted) => {
          if (pasted && "text" in pasted) this.pasteText(pasted.text);
          else if (pasted) cb(pasted.image);
        });
        return;
      }
      const choice = choosePaste(items.map((i) => [i.type]));
      if (choice?.kind !== "image") return;
      e.preventDefault();
      const file = items[choice.item]!.getAsFile();
      if (file) blobBase64(file).then(cb, (err: unknown) => console.warn("The pasted picture could not be read:", err));
    });
  }

  /** Puts text in place of the selection, as a paste. */
  private pasteText(text: string): void {
    this.view.dispatch(this.view.state.replaceSelection(text), { userEvent: "input.paste", scrollIntoView: true });
  }

  focus(): void {
    this.view.focus();
  }
}
