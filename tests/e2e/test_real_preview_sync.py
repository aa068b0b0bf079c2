"""The split view's preview follows the editor on a 1 MB note, whose preview keeps most
groups waiting with estimated heights, with real keys: the first Ctrl+End shows the end
of the note in the preview, Ctrl+Home its start, and a heading picked near the end stands
at the top of both panes. Screenshots go to test-artifacts/."""

import json
import os
import subprocess
import time

import real_page
from harness import check, wait_until

BINARY = "real"
ARTIFACTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                         "test-artifacts")
ROOT = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))


def big_note():
    """The mixed 1 MB note of the preview benchmark and the page tests."""
    lib = os.path.join(ROOT, "renderer", "tests", "support", "big-docs.js")
    script = (f"import({json.dumps(lib)}).then((m) => process.stdout.write(m.mixedDocument(1 << 20)))")
    return subprocess.run(["node", "-e", script], check=True, capture_output=True,
                          text=True).stdout


def PREPARE(app):
    real_page.seed(app, view_mode="split")
    text = big_note()
    with open(os.path.join(app.ws, "big.md"), "w", encoding="utf-8") as f:
        f.write(text)
    app.headings = [line[3:] for line in text.split("\n") if line.startswith("## Section ")]
    real_page.set_session_tabs(app, ["big.md"])


def preview_state(app):
    """Where the preview shows its content: the scroll offset, whether its last block is
    in view, and the heading at its top edge."""
    return app.script("""const pane = document.querySelector('#preview-pane .preview-pane');
        const content = pane.querySelector('.preview-content');
        const r = pane.getBoundingClientRect();
        let last = content.lastElementChild;
        while (last && last.lastElementChild && last.classList.contains('preview-group')) last = last.lastElementChild;
        const lr = last ? last.getBoundingClientRect() : null;
        return {top: pane.scrollTop, busy: content.hasAttribute('aria-busy'),
                lastInView: !!lr && lr.bottom <= r.bottom + 2 && lr.top >= r.top - 2,
                atBottom: pane.scrollTop + pane.clientHeight >= pane.scrollHeight - 2}""") | {
        "heading": real_page.preview_top_heading(app)}


def settled(app):
    """The preview's state once it has not moved for a second."""
    seen = []

    def steady():
        seen.append(preview_state(app))
        return len(seen) >= 5 and all(s == seen[-1] for s in seen[-5:]) and not seen[-1]["busy"]
    wait_until(steady, timeout=30, interval=0.25, what="the preview to settle")
    return seen[-1]


def test_the_first_ctrl_end_shows_the_end_of_the_note(app):
    path = os.path.join(app.ws, "big.md")
    wait_until(lambda: real_page.active_tab(app) == path, timeout=30, what="big.md shown")
    settled(app)
    real_page.click_element(app, "#editor-pane .cm-line")
    app.press("ctrl+End")
    state = settled(app)
    check(state["lastInView"] and state["atBottom"],
          f"after the first Ctrl+End the preview is short of the end: {state}")
    time.sleep(0.3)
    app.screenshot(os.path.join(ARTIFACTS, "split-1mb-ctrl-end.png"))


def test_ctrl_home_shows_the_start(app):
    app.press("ctrl+Home")
    state = settled(app)
    check(state["top"] == 0 and state["heading"] == "Big document",
          f"after Ctrl+Home the preview is not at the start: {state}")


def test_a_heading_near_the_end_stands_at_the_top_of_both_panes(app):
    heading = app.headings[-3]
    real_page.pick(app, "ctrl+shift+o", heading, heading)
    wait_until(lambda: real_page.editor_top_line(app) == f"## {heading}", timeout=10,
               what=f"{heading} at the top of the editor")
    state = settled(app)
    check(state["heading"] == heading, f"the preview shows {state['heading']!r} at its top, not {heading!r}: {state}")
    real_page.check_no_page_errors(app)
