"""Each tab's preview shows the tab's own place in the real window, scrolled with the real
mouse wheel and switched with real clicks: a tab shown again comes back where it was left
(in the preview and the split view), a newly opened document starts at its top, the session
stores the line the preview showed, and after a restart the previews come back in place."""

import json
import os

import real_page
from harness import check, wait_until

BINARY = "real"
SECTIONS = 80


def PREPARE(app):
    real_page.seed(app, view_mode="preview")
    for name in ("one.md", "two.md", "three.md"):
        with open(os.path.join(app.ws, name), "w", encoding="utf-8") as f:
            f.write(real_page.sections(name, SECTIONS))
    real_page.set_session_tabs(app, ["one.md", "two.md"], active=0)


def path(app, name):
    return os.path.join(app.ws, name)


def pane_point(app):
    return real_page.center_of(app, "#preview-pane .preview-pane")


def show(app, name):
    """A real click on the tab of `name`."""
    real_page.click_element(app, f"#tab-bar .tab[data-path='{path(app, name)}'] .tab-name")
    wait_until(lambda: real_page.active_tab(app) == path(app, name), timeout=5,
               what=f"{name} shown")


def settled_heading(app):
    """The preview's top heading once it stays put for a moment."""
    seen = []

    def steady():
        seen.append(real_page.preview_top_heading(app))
        return len(seen) >= 4 and seen[-1] is not None and len(set(seen[-4:])) == 1
    wait_until(steady, timeout=15, interval=0.25, what="the preview to settle")
    return seen[-1]


def scroll_preview(app, clicks):
    real_page.wheel(app, *pane_point(app), clicks)
    return settled_heading(app)


def stored(app):
    with open(os.path.join(app.data_dir(), "session.json"), encoding="utf-8") as f:
        return {os.path.basename(t["filePath"]): t["scrollTop"]
                for t in json.load(f)["openTabs"]}


def section_number(heading):
    check(heading and heading.startswith("Section "), f"top heading {heading!r}")
    return int(heading.split()[1])


def wait_stored(app, name, heading):
    """The session holds, for `name`, a line of the section of `heading`."""
    k = section_number(heading)
    lines = range(real_page.section_line(k), real_page.section_line(k + 1))
    wait_until(lambda: stored(app).get(name) in lines, timeout=5,
               what=f"{name} stored in lines {lines.start}-{lines.stop - 1}: {stored(app)}")


def test_each_tab_comes_back_to_its_own_place(app):
    wait_until(lambda: real_page.active_tab(app) == path(app, "one.md"), timeout=15,
               what="one.md shown")
    check(settled_heading(app) == "one.md", "one.md does not start at its top")
    app.places = {"one.md": scroll_preview(app, 60)}
    check(section_number(app.places["one.md"]) > 20, f"scrolled to {app.places}")

    show(app, "two.md")
    check(settled_heading(app) == "two.md", "two.md kept one.md's scroll offset")
    app.places["two.md"] = scroll_preview(app, 25)
    check(app.places["two.md"] != app.places["one.md"], f"the same place: {app.places}")

    show(app, "one.md")
    check(settled_heading(app) == app.places["one.md"], f"one.md not back at {app.places}")
    show(app, "two.md")
    check(settled_heading(app) == app.places["two.md"], f"two.md not back at {app.places}")
    wait_stored(app, "one.md", app.places["one.md"])
    wait_stored(app, "two.md", app.places["two.md"])


def test_the_split_view_shows_each_tab_at_its_place_and_new_ones_at_the_top(app):
    app.press("ctrl+3")
    wait_until(lambda: app.script("return document.getElementById('content').dataset.view") ==
               "split", timeout=5, what="the split view")
    check(settled_heading(app) == app.places["two.md"], f"split: two.md not at {app.places}")
    show(app, "one.md")
    check(settled_heading(app) == app.places["one.md"], f"split: one.md not at {app.places}")

    real_page.pick(app, "ctrl+p", "three", "three.md")
    wait_until(lambda: real_page.active_tab(app) == path(app, "three.md"), timeout=10,
               what="three.md opened")
    check(settled_heading(app) == "three.md", "split: a new document kept another's scroll")

    app.press("ctrl+2")
    show(app, "two.md")
    check(settled_heading(app) == app.places["two.md"], f"preview: two.md not at {app.places}")


def test_after_a_restart_the_previews_come_back_in_place(app):
    show(app, "one.md")
    wait_stored(app, "one.md", app.places["one.md"])

    def last_file():
        with open(os.path.join(app.data_dir(), "session.json"), encoding="utf-8") as f:
            return json.load(f)["lastFile"]
    wait_until(lambda: last_file() == path(app, "one.md"), timeout=5,
               what="the session showing one.md")
    app.stop()
    app.start()
    wait_until(lambda: real_page.active_tab(app) == path(app, "one.md"), timeout=15,
               what="one.md shown after the restart")
    check(settled_heading(app) == app.places["one.md"],
          f"after the restart one.md is at {real_page.preview_top_heading(app)!r}, not {app.places}")
    show(app, "two.md")
    check(settled_heading(app) == app.places["two.md"],
          f"after the restart two.md is at {real_page.preview_top_heading(app)!r}, not {app.places}")
    wait_stored(app, "one.md", app.places["one.md"])
