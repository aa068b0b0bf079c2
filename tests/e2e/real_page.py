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


def page_origin(app):
    """Screen position of the page's (0, 0), measured by moving the pointer over the page."""
    out = app._xdotool("getwindowgeometry", "--shell", app.window_id)
    geo = dict(line.split("=", 1) for line in out.splitlines() if "=" in line)
    sx, sy = int(geo["X"]) + int(geo["WIDTH"]) // 2, int(geo["Y"]) + int(geo["HEIGHT"]) // 2
    app.script("window.__pointer = null; document.addEventListener('mousemove',"
               " (e) => { window.__pointer = [e.clientX, e.clientY]; }, {once: true});")
    app._xdotool("mousemove", "--sync", str(sx), str(sy))
    app._xdotool("mousemove", "--sync", str(sx + 1), str(sy + 1))
    cx, cy = wait_until(lambda: app.script("return window.__pointer"), timeout=5,
                        what="the pointer over the page")
    return sx + 1 - cx, sy + 1 - cy


def screen_point(app, selector):
    """Screen coordinates of the middle of the first element matching selector."""
    x, y = app.script("""const r = document.querySelector(arguments[0]).getBoundingClientRect();
        return [r.left + r.width / 2, r.top + r.height / 2]""", selector)
    ox, oy = page_origin(app)
    return int(ox + x), int(oy + y)


def open_by_picker(app, letters, name):
    """Opens the workspace file `name` through Ctrl+P and a few letters of it."""
    app.press("ctrl+p")
    app.type_text(letters)
    wait_until(lambda: app.script("return Array.from(document.querySelectorAll('.quick-picker-label'))"
                                  ".map((e) => e.textContent)") == [name],
               timeout=5, what=f"{name} alone in the picker")
    app.press("Return")
    path = os.path.join(app.ws, name)
    wait_until(lambda: active_tab(app) == path, timeout=5, what=f"{name} shown")
