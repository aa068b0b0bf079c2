"""The preview's right-click menu on a link offers no way out of the page, and nothing a
script asks for moves the window away from the page's own document."""

import os
import subprocess
import time

import real_page
from harness import check, wait_until

BINARY = "real"
PAGE = "app://localhost/index.html"


def PREPARE(app):
    ws = real_page.seed(app, view_mode="preview")
    with open(os.path.join(ws, "a.md"), "w", encoding="utf-8") as f:
        f.write("# Notes\n\n[the second note](b.md)\n")


def page_stayed(app, what):
    check(app.script("return location.href") == PAGE, f"{what} navigated the window")
    check(app.script("return typeof window.api === 'object' && !!document.querySelector('#preview-pane')"),
          f"{what} replaced the page")


def clipboard(app):
    res = subprocess.run(["xclip", "-o", "-selection", "clipboard"], env=dict(os.environ, **app.desktop.env),
                         capture_output=True, text=True, timeout=5)
    return res.stdout


def test_right_click_on_a_link_offers_no_navigation(app):
    real_page.wait_restored(app, app.ws)
    wait_until(lambda: app.script("return !!document.querySelector('#preview-pane a[href=\"b.md\"]')"),
               timeout=10, what="the link in the preview")
    box = app.script("""const r = document.querySelector('#preview-pane a[href="b.md"]').getBoundingClientRect();
        return {x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2), inner: innerHeight}""")
    _, height = app.geometry()
    top = height - box["inner"]  # the menu bar above the web view
    app._xdotool("windowactivate", "--sync", app.window_id, check_rc=False)
    app._xdotool("mousemove", "--window", app.window_id, str(box["x"]), str(top + box["y"]))
    app._xdotool("click", "3")
    time.sleep(0.5)
    # The menu's first item: "Copy Link Address" now; "Open Link" (a navigation) before.
    app._xdotool("key", "Down", "Return")
    time.sleep(0.5)
    page_stayed(app, "the first item of the link's menu")
    check(clipboard(app).endswith("b.md"), f"the clipboard holds {clipboard(app)!r}")
    check(real_page.active_tab(app) == os.path.join(app.ws, "a.md"), "another document opened")


def test_scripts_cannot_move_the_window_away(app):
    for target in ("app://localhost/b.md", "app://localhost/", "about:blank",
                   "asset://localhost" + os.path.join(app.ws, "b.md")):
        app.script("location.href = arguments[0]", target)
        time.sleep(0.3)
        page_stayed(app, target)
    app.script("location.hash = '#notes'")
    check(app.script("return location.href") == PAGE + "#notes", "a fragment change was refused")
