"""Helpers of the real-page modules: a seeded workspace and session, and page queries.

The workspace lives in the module's work directory; session.json is written into the
program's data directory before it starts, so the page restores that folder and its tabs.
"""

import json
import os

from harness import check, wait_until

DOC_A = """# Notes

Inline math $e^{i\\pi} + 1 = 0$ and a block:

$$
\\int_0^1 x^2\\,dx = \\frac{1}{3}
$$

```mermaid
graph TD
  A[Start] --> B[End]
```

```python
def greet(name):
    return f"hello {name}"
```
"""

DOC_B = "# Second\n\nPlain text.\n"


def seed(app, view_mode="split"):
    """Creates ws/ (a.md, b.md, notes/c.md) and a session that opens it with a.md and b.md;
    returns the workspace path. Stored on app as app.ws."""
    ws = os.path.join(app.workdir, "ws")
    os.makedirs(os.path.join(ws, "notes"), exist_ok=True)
    for name, text in (("a.md", DOC_A), ("b.md", DOC_B), ("notes/c.md", "# Third\n")):
        with open(os.path.join(ws, name), "w", encoding="utf-8") as f:
            f.write(text)
    a, b = os.path.join(ws, "a.md"), os.path.join(ws, "b.md")
    session = {
        "lastFolder": ws, "lastFile": a, "viewMode": view_mode, "expandedDirs": [],
        "sidebarMode": "tree", "flatSortOrder": "name",
        "openTabs": [{"filePath": a, "scrollTop": 1.0}, {"filePath": b, "scrollTop": 1.0}],
        "activeTabIndex": 0, "sidebarSource": "local", "gistExpandedIds": [],
        "openGistTabs": [], "activeGistTabIndex": 0, "showEmptyFolders": False,
    }
    with open(os.path.join(app.data_dir(), "session.json"), "w", encoding="utf-8") as f:
        json.dump(session, f, indent=2)
    app.ws = ws
    return ws


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def keysyms(text):
    """The keys of text (letters, digits and spaces) as xdotool key names, so that a
    `key` run can type it and go on with further keys."""
    return ["space" if c == " " else c for c in text]


def type_then(app, key):
    """Types at the end of a.md and sends `key` right after the last typed key, in one
    xdotool run. Returns a.md's path and the text it should then hold."""
    wait_restored(app, app.ws)
    a = os.path.join(app.ws, "a.md")
    typed = " the last words typed before the close"
    expected = read(a) + typed
    focus_editor_end(app)
    app._xdotool("windowactivate", "--sync", app.window_id, check_rc=False)
    app._xdotool("windowfocus", "--sync", app.window_id)
    app._xdotool("key", "--delay", "8", "ctrl+End", *keysyms(typed), key)
    return a, expected


def type_then_close(app, close_key):
    """type_then with a key that closes the window: the program ends with every typed key
    in the file."""
    pid = app.pid()
    a, expected = type_then(app, close_key)
    wait_until(lambda: not os.path.exists(f"/proc/{pid}"), timeout=15, what="the program to end")
    text = read(a)
    check(text == expected, f"the file ends {text[-60:]!r}")


def editor_text(app):
    return app.script("""const c = document.querySelector('#editor-pane .cm-content');
        return c ? Array.from(c.querySelectorAll('.cm-line')).map((l) => l.textContent).join('\\n')
                 : null""")


def active_tab(app):
    return app.script("const t = document.querySelector('#tab-bar .tab.active');"
                      " return t ? t.dataset.path : null")


def focus_editor_end(app):
    """Puts the caret at the end of the editor's text and focuses it."""
    app.script("""const c = document.querySelector('#editor-pane .cm-content');
        c.focus();
        const range = document.createRange();
        range.selectNodeContents(c); range.collapse(false);
        const sel = window.getSelection(); sel.removeAllRanges(); sel.addRange(range);""")


def wait_restored(app, ws):
    """The seeded folder's tree and both tabs are on the page, a.md shown."""
    wait_until(lambda: app.script(
        "return document.querySelectorAll('.tree-view .tree-item[data-path]').length > 0"),
        timeout=15, what="the restored folder's tree")
    a = os.path.join(ws, "a.md")
    wait_until(lambda: active_tab(app) == a, timeout=15, what="a.md shown")
    wait_until(lambda: (editor_text(app) or "").startswith("# Notes"), timeout=10,
               what="a.md in the editor")


def record_file_modified(app):
    """Subscribes through window.api; paths land in window.__fileModified."""
    app.script("""window.__fileModified = [];
        window.api.onFileModified((paths) => window.__fileModified.push(...paths));""")


def file_modified(app):
    return app.script("return window.__fileModified.slice()")


def check_no_page_errors(app):
    check(app.script("return window.__automation.cspViolations") == [],
          f"policy violations: {app.script('return window.__automation.cspViolations')}")
