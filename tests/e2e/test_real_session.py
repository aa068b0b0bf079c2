"""The session across a restart in the real window: a file opened with one click in the tree
comes back as a preview tab (not pinned), in its place among the tabs."""

import json
import os

import real_page
from harness import check, wait_until

BINARY = "real"


def PREPARE(app):
    real_page.seed(app, view_mode="edit")
    with open(os.path.join(app.ws, "d.md"), "w", encoding="utf-8") as f:
        f.write("# Fourth\n")


def tab_classes(app):
    return app.script("return Array.from(document.querySelectorAll('#tab-bar .tab'))"
                      ".map((t) => [t.dataset.path, t.classList.contains('preview')])")


def stored_tabs(app):
    try:
        with open(os.path.join(app.data_dir(), "session.json"), encoding="utf-8") as f:
            return json.load(f)["openTabs"]
    except (OSError, ValueError, KeyError):
        return None


def test_a_preview_tab_comes_back_as_a_preview_tab(app):
    real_page.wait_restored(app, app.ws)
    a, b, d = (os.path.join(app.ws, n) for n in ("a.md", "b.md", "d.md"))
    app.script("document.querySelector(`.tree-view .tree-item[data-path=\"${arguments[0]}\"]`)"
               ".click()", d)
    wait_until(lambda: tab_classes(app) == [[a, False], [b, False], [d, True]], timeout=10,
               what="d.md in a preview tab")
    wait_until(lambda: (stored_tabs(app) or [{}])[-1].get("preview") is True, timeout=10,
               what="the session holding the preview tab")
    app.stop()
    app.start()
    wait_until(lambda: tab_classes(app) == [[a, False], [b, False], [d, True]], timeout=15,
               what="the preview tab after the restart")
