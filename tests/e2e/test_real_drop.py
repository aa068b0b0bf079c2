"""Files dragged from another program onto the window: the page hears the drag (its
"Drop to open" state), a leave clears it, and a drop opens the Markdown files by their
paths, never navigating the web view away. Needs drag_source (run.py --drag-source)."""

import os
import subprocess
import time

import harness
import real_page
from harness import check, wait_until

BINARY = "real"


def PREPARE(app):
    real_page.seed(app, view_mode="edit")


def _drag_over(app):
    return app.script("return document.getElementById('app').classList.contains('drag-over')")


def _move(app, x, y, steps=8, start=None):
    sx, sy = start or (x, y)
    for i in range(1, steps + 1):
        app._xdotool("mousemove", str(sx + (x - sx) * i // steps), str(sy + (y - sy) * i // steps))
        time.sleep(0.03)
    return x, y


def test_dropped_files_open_by_path(app):
    tool = harness.TOOLS.get("drag_source")
    check(tool, "run.py was not given --drag-source")
    real_page.wait_restored(app, app.ws)
    md = os.path.join(app.ws, "notes", "dropped é & #1.md")
    txt = os.path.join(app.ws, "notes", "plain.txt")
    for path in (md, txt):
        with open(path, "w", encoding="utf-8") as f:
            f.write("# Dropped\n" if path == md else "text\n")

    env = dict(os.environ, **app.desktop.env)
    source = subprocess.Popen([tool, txt, md], env=env, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL, start_new_session=True)
    try:
        win = wait_until(lambda: app._xdotool("search", "--onlyvisible", "--name", "^drag-source$",
                                              check_rc=False).split(), timeout=10,
                         what="the drag source window")[0]
        app._xdotool("windowmove", "--sync", win, "0", "0", check_rc=False)
        app._xdotool("windowmove", "--sync", app.window_id, "300", "100", check_rc=False)
        time.sleep(0.3)
        geo = dict(line.split("=", 1) for line in app._xdotool(
            "getwindowgeometry", "--shell", win).splitlines() if "=" in line)
        sx, sy = int(geo["X"]) + 100, int(geo["Y"]) + 100
        qgeo = dict(line.split("=", 1) for line in app._xdotool(
            "getwindowgeometry", "--shell", app.window_id).splitlines() if "=" in line)
        tx, ty = int(qgeo["X"]) + int(qgeo["WIDTH"]) // 2, int(qgeo["Y"]) + int(qgeo["HEIGHT"]) // 2

        app._xdotool("mousemove", "--sync", str(sx), str(sy))
        time.sleep(0.2)
        app._xdotool("mousedown", "1")
        pos = _move(app, sx + 30, sy + 30, start=(sx, sy))
        pos = _move(app, tx, ty, steps=20, start=pos)
        wait_until(lambda: _drag_over(app), timeout=5, what='"drag:enter" on the page')

        pos = _move(app, sx, sy, steps=10, start=pos)  # back out of the window
        wait_until(lambda: not _drag_over(app), timeout=5, what='"drag:leave" on the page')

        pos = _move(app, tx, ty, steps=10, start=pos)
        wait_until(lambda: _drag_over(app), timeout=5, what='"drag:over" again')
        app._xdotool("mouseup", "1")

        wait_until(lambda: real_page.active_tab(app) == md, timeout=10,
                   what="the dropped Markdown file in a tab")
        tabs = app.script("return Array.from(document.querySelectorAll('#tab-bar .tab'))"
                          ".map((t) => t.dataset.path)")
        check(txt not in tabs, f"the plain-text file was opened: {tabs}")
        check(not _drag_over(app), "the drop state stayed on")
        check(app.script("return location.href") == "app://localhost/index.html",
              "the drop navigated the web view")
    finally:
        app._xdotool("mouseup", "1", check_rc=False)
        harness.stop_process(source)
