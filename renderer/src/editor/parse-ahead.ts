// Carries the syntax parse of a long text to its end in short tasks. The
// library's own background parse stops for up to 30 s once it has used 3 s,
// and until the parse reaches the viewport every edit spends 20 ms on it: in
// WebKit a 1 MB text takes seconds to parse, so typing at its end lagged.
import { ensureSyntaxTree, syntaxTree } from "@codemirror/language";
import { ViewPlugin, type EditorView, type ViewUpdate } from "@codemirror/view";

const SLICE_MS = 10;
/** A text just loaded waits this long, so its first screen and preview go first. */
const LOADED_DELAY_MS = 1000;

export const parseAhead = ViewPlugin.fromClass(
  class {
    private timer: ReturnType<typeof setTimeout> | null = null;

    constructor(private readonly view: EditorView) {
      this.timer = setTimeout(this.step, LOADED_DELAY_MS);
    }

    update(update: ViewUpdate): void {
      if (update.docChanged) this.schedule();
    }

    private schedule(): void {
      if (this.timer !== null) clearTimeout(this.timer);
      this.timer = setTimeout(this.step, 0);
    }

    private readonly step = (): void => {
      this.timer = null;
      const state = this.view.state;
      const tree = ensureSyntaxTree(state, state.doc.length, SLICE_MS);
      if (!tree) {
        this.schedule();
        return;
      }
      // The finished tree reaches the editor's state (and its highlighting) through a transaction.
      if (tree !== syntaxTree(state)) this.view.dispatch({});
    };

    destroy(): void {
      if (this.timer !== null) clearTimeout(this.timer);
    }
  },
);
