"""Page flows in the real window: the seeded session comes back, documents render with math,
a diagram and highlighted code, typing reaches the disk after the autosave delay, and
Ctrl+Shift+Enter enters zen mode. A screenshot of the split view is kept in
test-artifacts/."""

import os
import time

import real_page
from harness import check, wait_until

BINARY = "real"
ARTIFACTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                         "test-artifacts")


def PREPARE(app):
    real_page.seed(app, view_mode="split")


def test_session_restores_folder_and_tabs(app):
    real_page.wait_restored(app, app.ws)
    tabs = app.script("return Array.from(document.querySelectorAll('#tab-bar .tab'))"
                      ".map((t) => t.dataset.path)")
    check(tabs == [os.path.join(app.ws, "a.md"), os.path.join(app.ws, "b.md")], f"tabs {tabs}")
    check(app.script("return document.getElementById('content').dataset.view") == "split",
          "the session's split view was not restored")


def test_math_diagram_and_code_render(app):
    wait_until(lambda: app.script("""const p = document.getElementById('preview-pane');
        return !!(p.querySelector('.katex') && p.querySelector('.katex-display')
                  && p.querySelector('.mermaid-rendered svg')
                  && p.querySelector('pre code .hljs-keyword'))"""), timeout=20,
               what="math, the diagram and highlighted code in the preview")
    check(app.script("return typeof window.mermaid") == "object",
          "the diagram renderer was not loaded for the diagram")
    real_page.check_no_page_errors(app)
    time.sleep(0.3)  # fonts and the diagram settle before the picture
    app.screenshot(os.path.join(ARTIFACTS, "split-view.png"))


def test_typing_reaches_the_disk_after_the_autosave_delay(app):
    a = os.path.join(app.ws, "a.md")
    real_page.focus_editor_end(app)
    started = time.monotonic()
    app.type_text("typed in the window")
    check("typed in the window" not in real_page.read(a), "written before the autosave delay")
    wait_until(lambda: "typed in the window" in real_page.read(a), timeout=6,
               what="the autosave on disk")
    check(time.monotonic() - started >= 1.0, "written before the autosave delay")
    wait_until(lambda: app.script(
        "return !document.querySelector('#tab-bar .tab.active.dirty')"), timeout=3,
        what="the tab to turn clean")


def test_ctrl_shift_enter_enters_zen_mode(app):
    app.press("ctrl+shift+Return")
    wait_until(lambda: app.script("return document.getElementById('app').classList.contains('zen')"),
               timeout=5, what="zen mode")
    app.press("ctrl+shift+Return")
    wait_until(lambda: not app.script(
        "return document.getElementById('app').classList.contains('zen')"), timeout=5,
        what="zen mode left")
