"""Finding and exporting in the real window: a folder search opens an unopened file at the
matching line; Ctrl+P opens a file by a few letters of its name; an HTML export through the
save dialog stands alone in a browser with its math, code colours and diagram; a DOCX export
of a document with a diagram reads back in pandoc and LibreOffice with the diagram as a
picture; Print opens the print dialog; an exported page shows the note's local pictures from
any folder. Screenshots go to test-artifacts/."""

import json
import os
import shutil
import struct
import subprocess
import tempfile
import threading
import time
import zipfile
import zlib

import real_page
from harness import check, wait_until

BINARY = "real"
HERE = os.path.dirname(os.path.abspath(__file__))
ARTIFACTS = os.path.join(HERE, "..", "..", "test-artifacts")
FAR_LINE = 60


def PREPARE(app):
    ws = real_page.seed(app, view_mode="edit")
    os.makedirs(os.path.join(ws, "deep", "er"), exist_ok=True)
    lines = [f"line {i}" for i in range(1, 120)]
    lines[FAR_LINE - 1] = "the zanzibarite marker is here"
    with open(os.path.join(ws, "deep", "er", "faraway.md"), "w", encoding="utf-8") as f:
        f.write("# Far away\n" + "\n".join(lines[1:]) + "\n")
    os.makedirs(os.path.join(ws, "pics"))
    with open(os.path.join(ws, "pics", "dot.png"), "wb") as f:
        f.write(png(3, 2))
    with open(os.path.join(ws, "pictured.md"), "w", encoding="utf-8") as f:
        f.write("# Pictured\n\n![a dot](pics/dot.png)\n\n![gone picture](missing.png)\n")


def png(width, height):
    """A red PNG of the given size."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    rows = b"".join(b"\0" + b"\xff\0\0" * width for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def status(app):
    return app.script("return document.getElementById('status-message').textContent")


def top_line(app):
    return app.script("""const r = document.querySelector('.cm-scroller').getBoundingClientRect();
        const el = document.elementFromPoint(r.left + 80, r.top + 14);
        const line = el && el.closest('.cm-line');
        return line ? line.textContent : null""")


def answer_save_dialog(app, folder):
    """Answers the next "Save File" dialog with `folder` in front of the proposed name."""
    errors = []

    def drive():
        try:
            wid = wait_until(lambda: app._xdotool("search", "--onlyvisible", "--name",
                                                  "^Save File$", check_rc=False).split(),
                             timeout=30, what="the save dialog")[0]
            app._xdotool("windowactivate", "--sync", wid, check_rc=False)
            app._xdotool("windowfocus", "--sync", wid)
            time.sleep(0.4)
            app._xdotool("key", "--clearmodifiers", "Home")
            app._xdotool("type", "--delay", "10", folder + "/")
            time.sleep(0.2)
            app._xdotool("key", "--clearmodifiers", "Return")
        except Exception as e:  # reported by the test
            errors.append(e)

    thread = threading.Thread(target=drive, daemon=True)
    thread.start()
    return thread, errors


def menu_export(app, position):
    """File › Export As › item `position` (0 HTML, 1 PDF, 2 DOCX) through the menu bar's keys."""
    app.press("F10")
    time.sleep(0.4)
    for _ in range(5):  # F10 opens File with nothing selected: Open Folder ... Export As
        app._xdotool("key", "Down")
        time.sleep(0.1)
    app._xdotool("key", "Right")
    time.sleep(0.3)
    for _ in range(position):
        app._xdotool("key", "Down")
        time.sleep(0.1)
    app._xdotool("key", "Return")


def test_folder_search_opens_an_unopened_file_at_its_line(app):
    real_page.wait_restored(app, app.ws)
    far = os.path.join(app.ws, "deep", "er", "faraway.md")
    app.press("ctrl+shift+f")
    wait_until(lambda: app.script("return document.getElementById('sidebar').dataset.mode") == "search",
               timeout=5, what="search mode")
    app.type_text("Zanzibarite")
    wait_until(lambda: app.script("return document.querySelectorAll('.search-result-item').length") == 1,
               timeout=10, what="one search hit")
    check(app.script("return document.querySelector('.search-count').textContent") == "1 result",
          "count text")
    check(app.script("return document.querySelector('mark.search-highlight').textContent") == "zanzibarite",
          "highlighted occurrence")
    time.sleep(0.3)
    app.screenshot(os.path.join(ARTIFACTS, "folder-search.png"))
    app.script("document.querySelector('.search-result-item').click()")
    wait_until(lambda: real_page.active_tab(app) == far, timeout=10, what="faraway.md opened")
    wait_until(lambda: top_line(app) == "the zanzibarite marker is here", timeout=5,
               what=f"line {FAR_LINE} at the top of the editor")
    app.press("Escape")


def test_ctrl_p_opens_a_file_by_a_few_letters(app):
    app.script("document.getElementById('sidebar').dataset.mode = ''")
    app.press("ctrl+p")
    wait_until(lambda: app.script(
        "return !document.querySelector('.quick-picker-overlay').classList.contains('hidden')"),
        timeout=5, what="the quick picker")
    app.type_text("c.m")
    wait_until(lambda: app.script("return Array.from(document.querySelectorAll('.quick-picker-label'))"
                                  ".map((e) => e.textContent)") == ["c.md"],
               timeout=5, what="c.md alone in the picker")
    app.screenshot(os.path.join(ARTIFACTS, "quick-picker.png"))
    app.press("Return")
    c = os.path.join(app.ws, "notes", "c.md")
    wait_until(lambda: real_page.active_tab(app) == c, timeout=10, what="c.md opened")


def test_copy_as_html_puts_the_rendered_document_on_the_clipboard(app):
    # The first rendering loads the renderers and takes longer than a key press counts as
    # the user's: the copy must still be allowed.
    app.press("ctrl+shift+c")
    wait_until(lambda: status(app) == "Copied to clipboard", timeout=30, what="the copy status")
    res = subprocess.run(["/usr/bin/python3", os.path.join(HERE, "read_clipboard.py")],
                         env=dict(os.environ, **app.desktop.env), capture_output=True, text=True,
                         timeout=30)
    check(res.returncode == 0, f"reading the clipboard: {res.stderr[-1000:]}")
    check("Third" in res.stdout and "<h1" in res.stdout, f"clipboard HTML: {res.stdout[:300]!r}")


def export_html_by_key(app, name):
    """Ctrl+Shift+E into a fresh folder through the save dialog; the written page's path."""
    out = tempfile.mkdtemp(prefix="export-html-", dir=app.workdir)
    thread, errors = answer_save_dialog(app, out)
    app.press("ctrl+shift+e")
    thread.join(40)
    check(not errors, f"driving the dialog: {errors}")
    wait_until(lambda: status(app) == f"Exported to {name}", timeout=20, what="the export status")
    target = os.path.join(out, name)
    check(os.path.exists(target), f"{name} was not written")
    return target


def test_html_export_stands_alone(app):
    real_page.open_by_picker(app, "a.m", "a.md")
    target = export_html_by_key(app, "a.html")
    res = subprocess.run(["node", os.path.join(HERE, "check_export_html.mjs"), target,
                          os.path.join(ARTIFACTS, "exported-html.png")],
                         capture_output=True, text=True, timeout=120)
    check(res.returncode == 0, f"checking the page: {res.stderr[-2000:]}")
    seen = json.loads(res.stdout)
    check(seen["formulas"] == 2 and seen["mathmlShown"] == 2 and seen["htmlFormShown"] == 0,
          f"math not shown once each: {seen}")
    check(seen["keywordColour"] == "rgb(160, 69, 155)", f"code colours: {seen}")
    check(seen["diagram"] and seen["diagram"][0] > 50 and "Start" in (seen["diagramText"] or ""),
          f"diagram: {seen}")
    check(seen["scripts"] == 0 and seen["stylesheets"] == 0 and seen["requests"] == [],
          f"the page reaches outside: {seen}")


def test_docx_export_carries_the_diagram_as_a_picture(app):
    out = tempfile.mkdtemp(prefix="export-docx-", dir=app.workdir)
    thread, errors = answer_save_dialog(app, out)
    menu_export(app, 2)
    thread.join(60)
    check(not errors, f"driving the dialog: {errors}")
    target = os.path.join(out, "a.docx")
    wait_until(lambda: status(app) == "Exported to a.docx", timeout=30, what="the export status")
    with zipfile.ZipFile(target) as z:
        media = [n for n in z.namelist() if n.startswith("word/media/")]
        check(len(media) == 1, f"pictures in the package: {media}")
        png = z.read(media[0])
    width, height = int.from_bytes(png[16:20], "big"), int.from_bytes(png[20:24], "big")
    check(width == 800 and height == 600, f"the picture is {width}x{height}, not twice 400x300")
    md = subprocess.run(["pandoc", "-f", "docx", "-t", "markdown", target], capture_output=True,
                        text=True, check=True, timeout=120).stdout
    check("![](media/" in md or "![](" in md, f"pandoc reads no picture:\n{md}")
    check("```mermaid" not in md and "A[Start]" not in md, "the diagram's source was kept")
    pdf_dir = tempfile.mkdtemp(prefix="lo-", dir=app.workdir)
    profile = tempfile.mkdtemp(prefix="lo-profile-", dir=app.workdir)
    subprocess.run(["soffice", f"-env:UserInstallation=file://{profile}", "--headless",
                    "--norestore", "--convert-to", "pdf", "--outdir", pdf_dir, target],
                   capture_output=True, timeout=240)
    pdf = os.path.join(pdf_dir, "a.pdf")
    check(os.path.exists(pdf), "LibreOffice did not read the package")
    images = subprocess.run(["pdfimages", "-list", pdf], capture_output=True, text=True,
                            check=True).stdout.splitlines()[2:]
    check(len(images) >= 1, "LibreOffice shows no picture")


def test_print_from_the_edit_view_prints_only_the_document(app):
    """WebKit leaves window.print() alone under automation, so this runs a second program
    without it, driven by keys only: File › Export As › PDF..., then "Print to File"."""
    real_page.check_no_page_errors(app)
    home = tempfile.mkdtemp(prefix="print-home-", dir=app.workdir)
    data = os.path.join(home, "data", "com.quillet.app")
    os.makedirs(data)
    with open(os.path.join(app.data_dir(), "session.json"), encoding="utf-8") as f:
        session = json.load(f)
    session.update(viewMode="edit", openTabs=[{"filePath": os.path.join(app.ws, "a.md"), "scrollTop": 1.0}],
                   activeTabIndex=0)
    with open(os.path.join(data, "session.json"), "w", encoding="utf-8") as f:
        json.dump(session, f)
    out = tempfile.mkdtemp(prefix="print-out-", dir=app.workdir)
    env = dict(os.environ, **app.desktop.env, HOME=home, XDG_DATA_HOME=os.path.join(home, "data"),
               XDG_CONFIG_HOME=os.path.join(home, "config"), NO_AT_BRIDGE="1", GTK_A11Y="none")
    env.pop("QUILLET_AUTOMATION", None)

    def xdo(*args):
        return subprocess.run(["xdotool", *args], env=env, capture_output=True, text=True).stdout

    def window(name):
        return wait_until(lambda: xdo("search", "--onlyvisible", "--name", f"^{name}$").split(),
                          timeout=30, what=f"the {name} window")[-1]

    with open(os.path.join(out, "stderr.log"), "wb") as err:
        proc = subprocess.Popen([app.binary], env=env, cwd=out, stdout=subprocess.DEVNULL, stderr=err,
                                start_new_session=True)
    try:
        existing = set(xdo("search", "--onlyvisible", "--name", "^Quillet$").split())
        main = wait_until(lambda: [w for w in xdo("search", "--onlyvisible", "--name", "^Quillet$").split()
                                   if w not in existing], timeout=30, what="the second window")[0]
        time.sleep(4)  # the session's document is shown
        xdo("windowactivate", "--sync", main)
        xdo("windowfocus", "--sync", main)
        xdo("key", "F10")
        time.sleep(0.4)
        for key in ["Down"] * 5 + ["Right", "Down", "Return"]:
            xdo("key", key)
            time.sleep(0.2)
        dialog = window("Print")
        time.sleep(0.5)
        subprocess.run(["import", "-window", "root", os.path.join(ARTIFACTS, "print-dialog.png")],
                       env=env, capture_output=True, timeout=30)
        xdo("windowactivate", "--sync", dialog)
        xdo("windowfocus", "--sync", dialog)
        xdo("key", "Down")  # "Print to File"
        time.sleep(0.3)
        xdo("key", "Return")
        pdf = os.path.join(out, "output.pdf")
        wait_until(lambda: os.path.exists(pdf) and os.path.getsize(pdf) > 0, timeout=60,
                   what="the printed PDF")
        time.sleep(1)
        text = subprocess.run(["pdftotext", "-layout", pdf, "-"], capture_output=True, text=True,
                              check=True).stdout
        check("Notes" in text and "hello {name}" in text, f"the document is not printed:\n{text}")
        for chrome in ("Not connected", "Ln 1", "b.md", "```"):
            check(chrome not in text, f"{chrome!r} printed:\n{text}")
    finally:
        os.killpg(proc.pid, 15)
        proc.wait(20)


def test_html_export_shows_local_pictures_from_any_folder(app):
    real_page.wait_restored(app, app.ws)
    real_page.open_by_picker(app, "pictured", "pictured.md")
    # Moved away from the export folder too: the page needs nothing beside it.
    elsewhere = tempfile.mkdtemp(prefix="elsewhere-", dir=app.workdir)
    target = shutil.move(export_html_by_key(app, "pictured.html"), elsewhere)
    res = subprocess.run(["node", os.path.join(HERE, "check_export_html.mjs"), target],
                         capture_output=True, text=True, timeout=120)
    check(res.returncode == 0, f"checking the page: {res.stderr[-2000:]}")
    seen = json.loads(res.stdout)
    check(seen["pictures"] == [{"alt": "a dot", "width": 3}], f"pictures: {seen['pictures']}")
    check("gone picture" in seen["text"], f"the missing picture's alt text: {seen['text']!r}")
    check(seen["requests"] == [], f"the page reaches outside: {seen['requests']}")
