"""Outside changes that come right after the program's own save, or that replace a note by a
link to another note, reach the page: a clean tab is reloaded, a dirty one asks."""

import os
import subprocess
import time

import real_page
from harness import check, wait_until

BINARY = "real"


def PREPARE(app):
    real_page.seed(app, view_mode="edit")


def question_shown(app):
    return app.script("const d = document.querySelector(\"[aria-label='File changed externally']\");"
                      " return !!d && !d.closest('.dialog-overlay').classList.contains('hidden')")


def test_a_write_just_after_our_save_is_taken_in(app):
    real_page.wait_restored(app, app.ws)
    a = os.path.join(app.ws, "a.md")
    # Another program waits for our save and writes the note at once.
    writer = subprocess.Popen(
        ["sh", "-c", 'while ! grep -q typed-by-user "$1"; do sleep 0.005; done;'
                     ' printf "# Written outside\\n" > "$1"', "sh", a])
    real_page.focus_editor_end(app)
    app.type_text("typed-by-user")
    try:
        writer.wait(timeout=15)
    finally:
        writer.kill()
    # The tab was clean after the save: it shows the outside text.
    wait_until(lambda: real_page.editor_text(app) == "# Written outside\n", timeout=10,
               what="the outside text in the editor")
    time.sleep(2.5)  # past the autosave delay: nothing writes the old text back
    check(real_page.read(a) == "# Written outside\n", f"the outside write was overwritten: "
          f"{real_page.read(a)[:80]!r}")
    check(not question_shown(app), "a clean tab asked")


def test_a_note_replaced_by_a_link_asks(app):
    a = os.path.join(app.ws, "a.md")
    b = os.path.join(app.ws, "b.md")
    b_text = real_page.read(b)
    real_page.focus_editor_end(app)
    app.type_text("x")
    os.remove(a)
    os.symlink("b.md", a)
    wait_until(lambda: question_shown(app), timeout=10, what="the file-changed question")
    app.script("[...document.querySelectorAll('.file-changed-actions button')]"
               ".find((b) => b.textContent === 'Reload').click()")
    wait_until(lambda: real_page.editor_text(app) == b_text, timeout=10,
               what="the linked note's text in the tab")
    time.sleep(2.5)  # past the autosave delay
    check(real_page.read(b) == b_text, "the other note was written")
