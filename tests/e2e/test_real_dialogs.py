"""A shown dialog holds the real keyboard: with Settings (or the New File prompt) open, Tab
and typed letters never reach the document behind it."""

import os
import time

import real_page
from harness import check, wait_until

BINARY = "real"

SHOWN_DIALOG = """return [...document.querySelectorAll('[role="dialog"]')].some(
    (d) => !d.closest('.hidden') && d.getClientRects().length > 0)"""


def PREPARE(app):
    real_page.seed(app, view_mode="edit")


def keys_into_dialog(app, open_key, tabs):
    """Opens a dialog by its native accelerator, presses Tab `tabs` times, types "zzz" and
    Escape; checks that neither the editor nor the file changed."""
    a = os.path.join(app.ws, "a.md")
    text, on_disk = real_page.editor_text(app), real_page.read(a)
    app.press(open_key)
    wait_until(lambda: app.script(SHOWN_DIALOG), timeout=5, what="the dialog")
    app._xdotool("key", "--delay", "20", *["Tab"] * tabs, "z", "z", "z", "Escape")
    wait_until(lambda: not app.script(SHOWN_DIALOG), timeout=5, what="the dialog to close")
    time.sleep(1.5)  # past the autosave delay
    check(real_page.editor_text(app) == text, "the editor's text changed")
    check(real_page.read(a) == on_disk, "the file changed")
    check("zzz" not in real_page.editor_text(app), "typed into the document")


def test_settings_dialog_keeps_tab_and_letters(app):
    real_page.wait_restored(app, app.ws)
    real_page.focus_editor_end(app)
    app.press("ctrl+End")  # the editor's own caret at the end, by a real key
    keys_into_dialog(app, "ctrl+comma", 12)
    # The editor has the keyboard again, its caret where it was.
    app.type_text("ok")
    wait_until(lambda: real_page.editor_text(app).endswith("ok"), timeout=5,
               what="typing in the editor after the dialog")
    wait_until(lambda: real_page.read(os.path.join(app.ws, "a.md")).endswith("ok"), timeout=5,
               what="its autosave")


def test_new_file_prompt_keeps_tab_and_letters(app):
    keys_into_dialog(app, "ctrl+n", 5)
