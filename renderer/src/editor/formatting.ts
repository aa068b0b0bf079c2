// Formatting keys: wrap or unwrap the selection in a marker, and insert a link.
import { EditorSelection, type StateCommand } from "@codemirror/state";
import { keymap } from "@codemirror/view";
import { Prec } from "@codemirror/state";

export function toggleWrap(marker: string): StateCommand {
  return ({ state, dispatch }) => {
    const { from, to } = state.selection.main;
    const m = marker.length;
    if (from === to) {
      dispatch(state.update({ changes: { from, insert: marker + marker }, selection: { anchor: from + m }, userEvent: "input" }));
      return true;
    }
    const doc = state.doc;
    if (from >= m && to + m <= doc.length && doc.sliceString(from - m, from) === marker && doc.sliceString(to, to + m) === marker) {
      dispatch(
        state.update({
          changes: [
            { from: from - m, to: from },
            { from: to, to: to + m },
          ],
          selection: EditorSelection.single(from - m, to - m),
          userEvent: "input",
        }),
      );
      return true;
    }
    dispatch(
      state.update({
        changes: [
          { from, insert: marker },
          { from: to, insert: marker },
        ],
        selection: EditorSelection.single(from + m, to + m),
        userEvent: "input",
      }),
    );
    return true;
  };
}

export const insertLink: StateCommand = ({ state, dispatch }) => {
  const { from, to } = state.selection.main;
  if (from === to) {
    dispatch(state.update({ changes: { from, insert: "[](url)" }, selection: { anchor: from + 1 }, userEvent: "input" }));
    return true;
  }
  const text = state.sliceDoc(from, to);
  const insert = `[${text}](url)`;
  const urlStart = from + text.length + 3;
  dispatch(state.update({ changes: { from, to, insert }, selection: EditorSelection.single(urlStart, urlStart + 3), userEvent: "input" }));
  return true;
};

export const formattingKeymap = Prec.highest(
  keymap.of([
    { key: "Mod-b", run: toggleWrap("**") },
    { key: "Mod-i", run: toggleWrap("*") },
    { key: "Mod-`", run: toggleWrap("`") },
    { key: "Mod-k", run: insertLink },
  ]),
);
