"""Edits against the disk in the real window: "Cancel" in the file-changed question keeps
another program's write, and quitting with a document that cannot be saved asks first."""

import os
import time

import real_page
from harness import check, wait_until

BINARY = "real"


def PREPARE(app):
    real_page.seed(app, view_mode="edit")


def status(app):
    return app.script("return document.getElementById('status-message').textContent")


def dialog_shown(app, selector):
    return app.script(f"const d = document.querySelector({selector!r});"
                      " return !!d && !d.closest('.dialog-overlay').classList.contains('hidden')")


def test_cancel_keeps_the_outside_write(app):
    real_page.wait_restored(app, app.ws)
    a = os.path.join(app.ws, "a.md")
    real_page.focus_editor_end(app)
    app.type_text("mine")
    wait_until(lambda: (real_page.editor_text(app) or "").endswith("mine"), timeout=3,
               what="the typing in the editor")
    with open(a, "a", encoding="utf-8") as f:
        f.write("outside line\n")
    wait_until(lambda: dialog_shown(app, "[aria-label='File changed externally']"), timeout=10,
               what="the file-changed question")
    app.press("Escape")
    wait_until(lambda: not dialog_shown(app, "[aria-label='File changed externally']"),
               timeout=3, what="the question to close")
    app.type_text(" more")
    time.sleep(3)  # well past the autosave delay
    text = real_page.read(a)
    check(text.endswith("outside line\n"), f"the outside line was overwritten: {text[-80:]!r}")
    check("mine" not in text, "the held edits were written")
    check(not status(app).startswith("Saved"), f"status claims a save: {status(app)!r}")
    check((real_page.editor_text(app) or "").endswith("mine more"), "the edits are still there")


def test_quit_with_an_unsaveable_document_asks(app):
    a = os.path.join(app.ws, "a.md")
    b = os.path.join(app.ws, "b.md")
    app.script("const t = document.querySelector(`#tab-bar .tab[data-path=\"${arguments[0]}\"]`);"
               " for (const type of ['mousedown', 'mouseup']) t.dispatchEvent(new MouseEvent(type,"
               " {bubbles: true, button: 0, clientX: 1, clientY: 1}));", b)
    wait_until(lambda: real_page.active_tab(app) == b, timeout=5, what="b.md shown")
    # b.md becomes a folder: no write can replace it.
    os.remove(b)
    os.mkdir(b)
    real_page.focus_editor_end(app)
    app.type_text("unsaveable")
    wait_until(lambda: status(app).startswith("Failed to save"), timeout=10,
               what="the failed autosave")
    pid = app.pid()
    app.press("ctrl+q")
    wait_until(lambda: app.script(
        "return [...document.querySelectorAll('.dialog-overlay:not(.hidden) .dialog')]"
        ".some((d) => d.textContent.includes('Quit anyway'))"), timeout=10,
        what="the quit question")
    app.press("Escape")
    time.sleep(1.5)
    check(os.path.exists(f"/proc/{pid}"), "the program quit although the user said Cancel")
    check((real_page.editor_text(app) or "").endswith("unsaveable"), "the edits are gone")
    check("saving" in app.stderr_text() and "failed" in app.stderr_text(),
          "the failed save is not in the log")
    os.rmdir(b)
    check(os.path.exists(a), "a.md is still there")
