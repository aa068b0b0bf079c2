"""Closing the window right after typing: the page writes its pending edit before the
window goes, although the autosave delay has not passed."""

import os
import time

import real_page
from harness import check, wait_until

BINARY = "real"


def PREPARE(app):
    real_page.seed(app, view_mode="edit")


def test_close_writes_pending_edits_first(app):
    real_page.wait_restored(app, app.ws)
    a = os.path.join(app.ws, "a.md")
    pid = app.pid()
    real_page.focus_editor_end(app)
    app.type_text("last words")
    wait_until(lambda: (real_page.editor_text(app) or "").endswith("last words"), timeout=2,
               interval=0.01, what="the typing in the editor")
    check("last words" not in real_page.read(a), "saved before the close was asked for")
    app.press("alt+F4")  # the window manager's close
    wait_until(lambda: not os.path.exists(f"/proc/{pid}"), timeout=10,
               what="the program to end")
    text = real_page.read(a)
    check(text.endswith("last words"), f"the pending edit was lost: {text[-60:]!r}")
