"""The split handle dragged with the real mouse sets the editor's width in the split view
only: the edit view (Ctrl+1) fills the content area, and the split view gets the dragged
width back."""

import real_page
from harness import check, wait_until

BINARY = "real"


def PREPARE(app):
    real_page.seed(app, view_mode="split")


def widths(app):
    return app.script("""const w = (id) => document.getElementById(id).getBoundingClientRect().width;
        return [w('editor-pane'), w('content-panes')]""")


def view_is(app, mode):
    return app.script("return document.getElementById('content').dataset.view") == mode


def test_the_dragged_split_width_stays_out_of_the_edit_view(app):
    real_page.wait_restored(app, app.ws)
    editor, panes = widths(app)
    x, y = real_page.center_of(app, "#split-resize")
    real_page.drag(app, (x, y), (x - 200, y))
    dragged = wait_until(lambda: (lambda e: e if abs(e - (editor - 200)) <= 3 else None)(
        widths(app)[0]), timeout=5, what=f"the editor {editor - 200}px wide after the drag")

    app.press("ctrl+1")
    wait_until(lambda: view_is(app, "edit"), timeout=5, what="the edit view")
    editor, panes = widths(app)
    check(abs(editor - panes) <= 1, f"edit view: editor {editor}px of {panes}px")

    app.press("ctrl+3")
    wait_until(lambda: view_is(app, "split"), timeout=5, what="the split view")
    check(abs(widths(app)[0] - dragged) <= 1, f"split view: editor {widths(app)[0]}px, dragged {dragged}px")
