"""Autosave in the real window: steady typing with pauses under a second still reaches the
disk within about five seconds, and a pasted lone surrogate does not stop the saves."""

import os
import time

import real_page
from harness import check, wait_until

BINARY = "real"


def PREPARE(app):
    real_page.seed(app, view_mode="edit")


def test_steady_typing_is_saved_while_it_goes_on(app):
    real_page.wait_restored(app, app.ws)
    a = os.path.join(app.ws, "a.md")
    before = real_page.read(a)
    real_page.focus_editor_end(app)
    app._xdotool("windowactivate", "--sync", app.window_id, check_rc=False)
    app._xdotool("windowfocus", "--sync", app.window_id)
    app._xdotool("key", "ctrl+End")
    start = time.monotonic()
    saved_at = None
    letters = "abcdefghijklmn"
    for c in letters:  # a key about every 500 ms for 7 s: never a pause of a second
        app._xdotool("key", c)
        if saved_at is None and real_page.read(a) != before:
            saved_at = time.monotonic() - start
        time.sleep(max(0.0, 0.5 - (time.monotonic() - start) % 0.5))
    typed_for = time.monotonic() - start
    check(saved_at is not None, f"nothing saved during {typed_for:.1f} s of typing")
    check(saved_at < 6.5, f"first save {saved_at:.1f} s after the first key")
    wait_until(lambda: real_page.read(a) == before + letters, timeout=5, what="the last save")


def test_a_pasted_lone_surrogate_saves_as_a_replacement_character(app):
    a = os.path.join(app.ws, "a.md")
    before = real_page.read(a)
    real_page.focus_editor_end(app)
    app.script("""const data = new DataTransfer();
        data.setData('text/plain', ' x\\uD800y');
        document.querySelector('#editor-pane .cm-content').dispatchEvent(
            new ClipboardEvent('paste', {clipboardData: data, bubbles: true, cancelable: true}));""")
    wait_until(lambda: real_page.editor_text(app).endswith("y"), timeout=5, what="the paste")
    app.press("ctrl+s")
    wait_until(lambda: real_page.read(a) != before, timeout=5, what="the save")
    check(real_page.read(a) == before + " x\ufffdy", f"the file ends {real_page.read(a)[-10:]!r}")
    status = app.script("return document.getElementById('status-message').textContent")
    check(status == "Saved a.md", f"status {status!r}")
