"""Going to a place in the real window with real keys and mouse: the heading picker, an
outline entry and a folder-search hit put the cursor at the start of the target line and
show that line at the top, so what is typed next lands there; in the preview view they
scroll the preview to it. Screenshots go to test-artifacts/."""

import os
import time

import real_page
from harness import check, wait_until

BINARY = "real"
ARTIFACTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                         "test-artifacts")
SECTIONS = 60


def PREPARE(app):
    real_page.seed(app, view_mode="edit")
    for name in ("long.md", "other.md"):
        with open(os.path.join(app.ws, name), "w", encoding="utf-8") as f:
            f.write(real_page.sections(name, SECTIONS))
    with open(os.path.join(app.ws, "other.md"), "a", encoding="utf-8") as f:
        f.write("\nthe quokkaberry marker\n\n" + real_page.sections("tail", 20))
    real_page.set_session_tabs(app, ["a.md", "long.md"], active=1)


def long_path(app):
    return os.path.join(app.ws, "long.md")


def file_line(app, name, number):
    return real_page.read(os.path.join(app.ws, name)).split("\n")[number - 1]


def pick_heading(app, heading):
    real_page.pick(app, "ctrl+shift+o", heading, heading)


def test_the_heading_picker_puts_the_cursor_at_the_heading(app):
    wait_until(lambda: real_page.active_tab(app) == long_path(app), timeout=15,
               what="long.md shown")
    wait_until(lambda: real_page.editor_top_line(app) == "# long.md", timeout=10,
               what="long.md in the editor")
    real_page.click_element(app, "#editor-pane .cm-line")  # the cursor on line 1
    pick_heading(app, "Section 42")
    wait_until(lambda: real_page.editor_top_line(app) == "## Section 42", timeout=5,
               what="Section 42 at the top of the editor")
    app.type_text("Typed ")
    line = real_page.section_line(42)
    wait_until(lambda: file_line(app, "long.md", line) == "Typed ## Section 42", timeout=6,
               what="the typed text at the start of the heading's line on disk")
    check(real_page.editor_top_line(app) == "Typed ## Section 42",
          f"the view moved away while typing: top line {real_page.editor_top_line(app)!r}")
    time.sleep(0.3)
    app.screenshot(os.path.join(ARTIFACTS, "go-to-heading.png"))


def test_an_outline_entry_puts_the_cursor_at_its_heading(app):
    app.press("ctrl+shift+l")
    wait_until(lambda: app.script("return document.querySelectorAll('.outline-item').length") > 0,
               timeout=5, what="the outline")
    selector = ".outline-item[data-line='%d']" % real_page.section_line(7)
    app.script("document.querySelector(arguments[0]).scrollIntoView({block: 'center'})", selector)
    real_page.click_element(app, selector)
    wait_until(lambda: real_page.editor_top_line(app) == "## Section 7", timeout=5,
               what="Section 7 at the top of the editor")
    app.type_text("Outlined ")
    wait_until(lambda: file_line(app, "long.md", real_page.section_line(7)) ==
               "Outlined ## Section 7", timeout=6, what="the typed text at Section 7 on disk")
    app.press("ctrl+shift+l")


def test_in_the_preview_view_the_picker_scrolls_the_preview(app):
    app.press("ctrl+2")
    wait_until(lambda: real_page.preview_top_heading(app) is not None, timeout=10,
               what="the preview")
    pick_heading(app, "Section 50")
    wait_until(lambda: real_page.preview_top_heading(app) == "Section 50", timeout=10,
               what="Section 50 at the top of the preview")
    app.press("ctrl+1")
    wait_until(lambda: real_page.editor_top_line(app) == "## Section 50", timeout=5,
               what="the edit view at Section 50")
    app.type_text("Previewed ")
    wait_until(lambda: file_line(app, "long.md", real_page.section_line(50)) ==
               "Previewed ## Section 50", timeout=6, what="the typed text at Section 50 on disk")


def test_a_search_hit_in_a_file_not_shown_lands_on_screen_in_the_preview(app):
    app.press("ctrl+2")
    app.press("ctrl+shift+f")
    wait_until(lambda: app.script("return document.getElementById('sidebar').dataset.mode") ==
               "search", timeout=5, what="search mode")
    app.type_text("quokkaberry")
    wait_until(lambda: app.script("return document.querySelectorAll('.search-result-item').length") == 1,
               timeout=10, what="one search hit")
    real_page.click_element(app, ".search-result-item")
    other = os.path.join(app.ws, "other.md")
    wait_until(lambda: real_page.active_tab(app) == other, timeout=10, what="other.md opened")

    def marker_at_top():
        return app.script("""const pane = document.querySelector('#preview-pane .preview-pane');
            const r = pane.getBoundingClientRect();
            const p = Array.from(pane.querySelectorAll('p'))
                .find((e) => e.textContent === 'the quokkaberry marker');
            if (!p) return false;
            const t = p.getBoundingClientRect().top;
            return t >= r.top - 2 && t < r.top + 60""")
    wait_until(marker_at_top, timeout=10, what="the hit's line at the top of the preview")
    app.press("Escape")
