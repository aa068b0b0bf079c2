"""Quitting while a long PDF import converts: the program ends without waiting for the
conversion, and the folder gains no note."""

import os
import subprocess
import tempfile
import time

from harness import check, wait_until
from test_long_work import dialog_gone, make_pdf
from test_shell_dialogs import answer_dialog

START_IMPORT = """
window.webkit.messageHandlers.quillet.postMessage(JSON.stringify({cmd: 'import_pdf', args: {}}))
  .then((v) => { window.__importAnswer = ['ok', v]; },
        (e) => { window.__importAnswer = ['error', String(e && e.message || e)]; });
return null;
"""


def long_pdf(workdir):
    """Thousands of pages: a groff document repeated with qpdf."""
    part = make_pdf(workdir, 300)
    big = os.path.join(workdir, "Very long report.pdf")
    subprocess.run(["qpdf", "--empty", "--pages"] + [part] * 30 + ["--", big], check=True)
    return big


def test_quit_cancels_a_running_import(app):
    # Last in this module: the program is gone afterwards.
    work = tempfile.mkdtemp(prefix="quit-", dir=app.workdir)
    folder = os.path.join(work, "notes")
    os.makedirs(folder)
    pdf = long_pdf(work)
    status, value = app.invoke("restore_folder", {"folderPath": folder})
    check(status == "ok" and value and value["folder"] == folder, f"restore_folder: {value!r}")

    thread, errors = answer_dialog(app, "Open File", [("type", pdf), ("key", "Return")])
    app.script(START_IMPORT)
    thread.join(30)
    check(not errors, f"driving the dialog: {errors}")
    dialog_gone(app)
    time.sleep(1.0)  # the conversion is under way
    answer = app.script("return window.__importAnswer || null")
    check(answer is None, f"the import ended before the quit: {answer!r}")

    pid = app.pid()
    asked = time.time()
    app.press("ctrl+q")
    wait_until(lambda: not os.path.exists(f"/proc/{pid}") or
               open(f"/proc/{pid}/stat").read().split(") ", 1)[1].startswith("Z"),
               timeout=60, what="the program to exit")
    print(f"    ended {time.time() - asked:.1f} s after Ctrl+Q")
    check(os.listdir(folder) == [], f"the import left {os.listdir(folder)}")
