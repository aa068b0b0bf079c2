"""The frame around the documents in the real window, driven with the real mouse and keys: two
tab drags in a row both move their tab (no label text is selected and dragged instead); the
wheel scrolls an overflowing tab bar; a diagram that fails leaves nothing outside the preview;
at font size 72 the settings dialog keeps its buttons in the window and the tree's rows stay
apart. Screenshots go to test-artifacts/."""

import json
import os
import time

import real_page
from harness import check, wait_until

BINARY = "real"
HERE = os.path.dirname(os.path.abspath(__file__))
ARTIFACTS = os.path.join(HERE, "..", "..", "test-artifacts")
EXTRA_TABS = [f"note-with-a-longer-name-{i:02d}.md" for i in range(1, 15)]
BROKEN_DIAGRAM = """# Diagrams

```mermaid
graph TD
  A[Start] --> B[End]
```

```mermaid
graph TD
  A[Start --> ((
```
"""


def PREPARE(app):
    ws = real_page.seed(app, view_mode="split")
    for name in EXTRA_TABS:
        with open(os.path.join(ws, name), "w", encoding="utf-8") as f:
            f.write(f"# {name}\n")
    with open(os.path.join(ws, "diagrams.md"), "w", encoding="utf-8") as f:
        f.write(BROKEN_DIAGRAM)
    session_path = os.path.join(app.data_dir(), "session.json")
    with open(session_path, encoding="utf-8") as f:
        session = json.load(f)
    session["openTabs"] += [{"filePath": os.path.join(ws, n), "scrollTop": 1.0} for n in EXTRA_TABS]
    with open(session_path, "w", encoding="utf-8") as f:
        json.dump(session, f)


def tab_names(app):
    return app.script("return Array.from(document.querySelectorAll('#tab-bar .tab-name'))"
                      ".map((t) => t.textContent)")


def drag(app, start, end):
    """Presses the main button at start, moves to end in steps and releases there."""
    app._xdotool("mousemove", "--sync", str(start[0]), str(start[1]))
    app._xdotool("mousedown", "1")
    for i in range(1, 13):
        app._xdotool("mousemove", "--sync", str(start[0] + (end[0] - start[0]) * i // 12),
                     str(start[1] + (end[1] - start[1]) * i // 12))
        time.sleep(0.03)
    time.sleep(0.1)
    app._xdotool("mouseup", "1")
    time.sleep(0.3)


def tab_point(app, index, fraction):
    """Screen point at `fraction` of the width of tab `index`, at its middle height."""
    x, y = app.script("""const r = document.querySelectorAll('#tab-bar .tab')[arguments[0]]
            .getBoundingClientRect();
        return [r.left + r.width * arguments[1], r.top + r.height / 2]""", index, fraction)
    ox, oy = real_page.page_origin(app)
    return int(ox + x), int(oy + y)


def name_point(app, index):
    """Screen point in the middle of tab `index`'s name."""
    x, y = app.script("""const r = document.querySelectorAll('#tab-bar .tab-name')[arguments[0]]
            .getBoundingClientRect();
        return [r.left + r.width / 2, r.top + r.height / 2]""", index)
    ox, oy = real_page.page_origin(app)
    return int(ox + x), int(oy + y)


def test_chrome_labels_are_not_text(app):
    real_page.wait_restored(app, app.ws)
    wait_until(lambda: len(tab_names(app)) == 2 + len(EXTRA_TABS), timeout=10, what="all tabs")
    for selector in ("#tab-bar .tab-name", ".tree-view .tree-item span", "#status-message",
                     "#view-mode-switcher .view-mode-btn"):
        value = app.script("return getComputedStyle(document.querySelector(arguments[0]))"
                           ".webkitUserSelect", selector)
        check(value == "none", f"{selector} is selectable: {value}")
    check(app.script("return getComputedStyle(document.querySelector('#editor-pane .cm-content'))"
                     ".webkitUserSelect") != "none", "the editor's text is not selectable")


def test_two_tab_drags_in_a_row_both_move_their_tab(app):
    first = tab_names(app)[:3]
    check(first == ["a.md", "b.md", EXTRA_TABS[0]], f"tabs at the start: {first}")
    # a.md onto the right part of the third tab: it ends after it.
    drag(app, name_point(app, 0), tab_point(app, 2, 0.85))
    wait_until(lambda: tab_names(app)[:3] == ["b.md", EXTRA_TABS[0], "a.md"], timeout=5,
               what="a.md moved after the third tab")
    # Again, starting on a label the first drag passed over: b.md after a.md.
    drag(app, name_point(app, 0), tab_point(app, 2, 0.85))
    wait_until(lambda: tab_names(app)[:3] == [EXTRA_TABS[0], "a.md", "b.md"], timeout=5,
               what="b.md moved after a.md by the second drag")
    check(app.script("return String(window.getSelection())") == "", "the drags selected text")


def test_wheel_scrolls_an_overflowing_tab_bar(app):
    def offset():
        return app.script("return document.getElementById('tab-bar').scrollLeft")

    check(app.script("const b = document.getElementById('tab-bar'); return b.scrollWidth > b.clientWidth"),
          "the tab bar does not overflow")
    check(offset() == 0, f"the bar starts scrolled: {offset()}")
    x, y = real_page.screen_point(app, "#tab-bar .tab:nth-child(2)")
    app._xdotool("mousemove", "--sync", str(x), str(y))
    for _ in range(3):
        app._xdotool("click", "5")  # wheel down
    wait_until(lambda: offset() > 100, timeout=5, what="the bar scrolled by the wheel")
    for _ in range(40):
        app._xdotool("click", "5")
    far = wait_until(lambda: offset() if offset() + app.script(
        "return document.getElementById('tab-bar').clientWidth") >= app.script(
        "return document.getElementById('tab-bar').scrollWidth") - 1 else None,
        timeout=5, what="the bar at its end")
    app._xdotool("click", "4")  # wheel up
    wait_until(lambda: offset() < far, timeout=5, what="the bar scrolled back by the wheel")
    # Choosing a tab that is out of sight brings it into the bar's view.
    real_page.open_by_picker(app, "a.m", "a.md")
    wait_until(lambda: app.script("""const bar = document.getElementById('tab-bar').getBoundingClientRect();
            const t = document.querySelector('#tab-bar .tab.active');
            const r = t && t.getBoundingClientRect();
            return !!r && t.querySelector('.tab-name').textContent === 'a.md'
                && r.left >= bar.left - 1 && r.right <= bar.right + 1"""),
               timeout=5, what="the active tab in the bar's view")


def test_failed_diagram_leaves_nothing_outside_the_preview(app):
    real_page.open_by_picker(app, "diagrams", "diagrams.md")
    wait_until(lambda: app.script(
        "return document.querySelectorAll('#preview-pane .mermaid-error').length === 1"
        " && document.querySelectorAll('#preview-pane .mermaid-rendered svg').length === 1"),
        timeout=30, what="one diagram drawn and one failed")
    time.sleep(0.5)
    litter = app.script("""return Array.from(document.querySelectorAll(
            '[id^="mermaid-"], [id^="dmermaid-"], [id^="imermaid-"], body > svg'))
        .filter((el) => !el.closest('#preview-pane')).map((el) => el.id || el.tagName)""")
    check(litter == [], f"diagram leftovers outside the preview: {litter}")


def test_large_font_keeps_settings_in_reach_and_tree_rows_apart(app):
    def dialog_open():
        return app.script("return !document.getElementById('settings-dialog').classList.contains('hidden')")

    def click(selector):
        x, y = real_page.screen_point(app, selector)
        app._xdotool("mousemove", "--sync", str(x), str(y))
        app._xdotool("click", "1")

    app.press("ctrl+comma")
    wait_until(dialog_open, timeout=5, what="the settings dialog")
    click("#setting-size")
    app.press("ctrl+a")
    app.type_text("72")
    click("#settings-dialog [data-action='save']")
    wait_until(lambda: not dialog_open(), timeout=5, what="the dialog closed by Save")
    wait_until(lambda: app.script("return getComputedStyle(document.documentElement).fontSize") == "72px",
               timeout=5, what="the interface at 72 px")
    app.press("ctrl+comma")
    wait_until(dialog_open, timeout=5, what="the settings dialog at size 72")
    time.sleep(0.5)
    app.screenshot(os.path.join(ARTIFACTS, "settings-at-72.png"))
    # Each button lies whole in the window and in the dialog's box, and is what the mouse meets there.
    for action in ("close", "cancel", "save"):
        placed = app.script("""const b = document.querySelector(`#settings-dialog [data-action="${arguments[0]}"]`);
            const r = b.getBoundingClientRect();
            const d = b.closest('.dialog').getBoundingClientRect();
            const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
            return r.width > 0 && r.left >= 0 && r.top >= 0 && r.right <= innerWidth
                && r.bottom <= innerHeight && r.left >= d.left && r.right <= d.right
                && r.top >= d.top && r.bottom <= d.bottom && !!hit && hit.closest('button') === b""",
                            action)
        check(placed, f"the {action} button is out of reach at size 72")
    click("#settings-dialog [data-action='cancel']")
    wait_until(lambda: not dialog_open(), timeout=5, what="the dialog closed by Cancel")
    # The tree's rows, measured again for the new size, do not overlap.
    time.sleep(0.5)
    rows = app.script("""return Array.from(document.querySelectorAll('.tree-view .tree-item'))
        .map((e) => e.getBoundingClientRect()).filter((r) => r.height > 0)
        .sort((a, b) => a.top - b.top).map((r) => [r.top, r.bottom])""")
    check(len(rows) > 3, f"tree rows drawn: {rows}")
    overlaps = [(a, b) for a, b in zip(rows, rows[1:]) if b[0] < a[1] - 0.5]
    check(not overlaps, f"tree rows overlap: {overlaps[:3]}")
