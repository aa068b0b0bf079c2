"""Helpers of the real-page modules: a seeded workspace and session, and page queries.

The workspace lives in the module's work directory; session.json is written into the
program's data directory before it starts, so the page restores that folder and its tabs.
"""

import json
import os
import time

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


def to_window(app, x, y):
    """A page point (CSS pixels of the viewport) as a point of the native window, below its
    menu bar."""
    _, height = app.geometry()
    inner = app.script("return window.innerHeight")
    return int(x), int(y + height - inner)


def mouse_to(app, x, y):
    """Moves the real pointer to a page point."""
    wx, wy = to_window(app, x, y)
    # Not --sync: it waits for a motion that never comes when the pointer is there already.
    app._xdotool("mousemove", "--window", app.window_id, str(wx), str(wy))
    time.sleep(0.03)


def click_at(app, x, y, button=1):
    app._xdotool("windowactivate", "--sync", app.window_id, check_rc=False)
    mouse_to(app, x, y)
    app._xdotool("click", str(button))


def center_of(app, selector):
    """The centre of the first element matching selector, in page points; None when absent."""
    return app.script("""const el = document.querySelector(arguments[0]);
        if (!el) return null;
        const r = el.getBoundingClientRect();
        return [r.left + r.width / 2, r.top + r.height / 2]""", selector)


def click_element(app, selector):
    point = center_of(app, selector)
    check(point is not None, f"nothing to click: {selector}")
    click_at(app, *point)


def wheel(app, x, y, clicks):
    """Turns the real mouse wheel over a page point: down for clicks > 0, up below 0."""
    mouse_to(app, x, y)
    button = "5" if clicks > 0 else "4"
    for _ in range(abs(clicks)):
        app._xdotool("click", button)


def drag(app, start, end, steps=10):
    """Presses the main button at start, moves to end in steps and releases."""
    app._xdotool("windowactivate", "--sync", app.window_id, check_rc=False)
    mouse_to(app, *start)
    app._xdotool("mousedown", "1")
    try:
        for i in range(1, steps + 1):
            mouse_to(app, start[0] + (end[0] - start[0]) * i / steps,
                     start[1] + (end[1] - start[1]) * i / steps)
    finally:
        app._xdotool("mouseup", "1")


def sections(title, count):
    """A long document: a title, then `count` sections of two paragraphs each. Section k's
    heading stands on line section_line(k)."""
    parts = [f"# {title}\n"]
    for k in range(1, count + 1):
        parts.append(f"## Section {k}\n\nThe text of section {k}, long enough to fill a line "
                     f"or two of the preview.\n\nMore of section {k}.\n")
    return "\n".join(parts)


def section_line(k):
    return 3 + (k - 1) * 6


def preview_top_heading(app):
    """The text of the heading whose section the preview shows at its top edge: the last
    heading at or above that edge, or the first one when none is."""
    return app.script("""const pane = document.querySelector('#preview-pane .preview-pane');
        const edge = pane.getBoundingClientRect().top + 2;
        const hs = Array.from(pane.querySelectorAll('h1, h2'));
        const above = hs.filter((e) => e.getBoundingClientRect().top <= edge);
        const h = above.length ? above[above.length - 1] : hs[0];
        return h ? h.textContent : null""")


def set_session_tabs(app, names, active=0, view_mode=None):
    """Rewrites the seeded session to open the workspace files `names` (with scroll 0),
    showing names[active]."""
    path = os.path.join(app.data_dir(), "session.json")
    with open(path, encoding="utf-8") as f:
        session = json.load(f)
    files = [os.path.join(app.ws, n) for n in names]
    session["openTabs"] = [{"filePath": p, "scrollTop": 0} for p in files]
    session["activeTabIndex"] = active
    session["lastFile"] = files[active]
    if view_mode:
        session["viewMode"] = view_mode
    with open(path, "w", encoding="utf-8") as f:
        json.dump(session, f, indent=2)


def editor_top_line(app):
    """The text of the editor line at the top edge of its scroller."""
    return app.script("""const s = document.querySelector('#editor-pane .cm-scroller');
        const r = s.getBoundingClientRect();
        const line = Array.from(s.querySelectorAll('.cm-line'))
            .find((l) => l.getBoundingClientRect().bottom > r.top + 2);
        return line ? line.textContent : null""")



def pick(app, keys, query, label):
    """Opens the quick picker with `keys`, types `query`, waits until `label` is the only
    entry and confirms it with Return."""
    app.press(keys)
    wait_until(lambda: app.script(
        "return !document.querySelector('.quick-picker-overlay').classList.contains('hidden')"),
        timeout=5, what="the quick picker")
    app.type_text(query)
    wait_until(lambda: app.script("return Array.from(document.querySelectorAll('.quick-picker-label'))"
                                  ".map((e) => e.textContent)") == [label],
               timeout=5, what=f"{label!r} alone in the picker")
    app.press("Return")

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
