"""File operations from the side bar and the imports from the File menu, in the real window:
a rename whose link repair lands on disk, a file dragged onto a folder with the mouse, a
merge of two files while one has unsaved edits, and DOCX and PDF files imported from outside
the folder through the menu and the native dialog, each ending open in a tab."""

import os
import shutil
import subprocess
import time

import real_page
from harness import check, wait_until

BINARY = "real"
ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
PICTURES_DOCX = os.path.join(ROOT, "dovetext", "tests", "fixtures", "libreoffice-pictures.docx")


def PREPARE(app):
    ws = real_page.seed(app, view_mode="edit")
    os.makedirs(os.path.join(ws, "archive"), exist_ok=True)
    with open(os.path.join(ws, "archive", "old.md"), "w", encoding="utf-8") as f:
        f.write("# Old\n")
    with open(os.path.join(ws, "index.md"), "w", encoding="utf-8") as f:
        f.write("See [B](b.md) and [C](notes/c.md).\n")


def row_center(app, path):
    """Screen coordinates of the middle of a tree row."""
    x, y = app.script("""const el = document.querySelector(
            `.tree-view .tree-item[data-path="${arguments[0]}"]`);
        el.scrollIntoView({block: 'center'});
        const r = el.getBoundingClientRect();
        return [r.left + Math.min(60, r.width / 2), r.top + r.height / 2]""", path)
    ox, oy = real_page.page_origin(app)
    return int(ox + x), int(oy + y)


def context_item(app, path, label):
    """Right-clicks a row with the mouse and chooses a menu item."""
    x, y = row_center(app, path)
    app._xdotool("mousemove", "--sync", str(x), str(y))
    app._xdotool("click", "3")
    wait_until(lambda: app.script(
        "return !document.querySelector('.context-menu').classList.contains('hidden')"),
        timeout=5, what="the context menu")
    app.script("""for (const b of document.querySelectorAll('.context-menu .context-menu-item'))
            if (b.textContent === arguments[0]) b.click();""", label)


def status(app):
    return app.script("return document.getElementById('status-message').textContent")


def wait_tree_has(app, path):
    wait_until(lambda: app.script(
        "return !!document.querySelector(`.tree-view .tree-item[data-path=\"${arguments[0]}\"]`)",
        path), timeout=10, what=f"{os.path.basename(path)} in the tree")


def test_rename_repairs_links_on_disk(app):
    real_page.wait_restored(app, app.ws)
    b = os.path.join(app.ws, "b.md")
    wait_tree_has(app, b)
    context_item(app, b, "Rename…")
    wait_until(lambda: app.script(
        "return document.activeElement && document.activeElement.classList.contains('dialog-input')"),
        timeout=5, what="the rename prompt")
    app.type_text("beta.md")
    app.press("Return")
    index = os.path.join(app.ws, "index.md")
    wait_until(lambda: "[B](beta.md)" in real_page.read(index), timeout=10,
               what="the repaired link on disk")
    check(os.path.exists(os.path.join(app.ws, "beta.md")) and not os.path.exists(b),
          "b.md was not renamed")
    tabs = app.script("return Array.from(document.querySelectorAll('#tab-bar .tab'))"
                      ".map((t) => t.dataset.path)")
    check(os.path.join(app.ws, "beta.md") in tabs, f"the tab did not follow: {tabs}")


def test_drag_moves_a_file_onto_a_folder(app):
    c = os.path.join(app.ws, "notes", "c.md")
    archive = os.path.join(app.ws, "archive")
    wait_tree_has(app, c)
    x0, y0 = row_center(app, c)
    x1, y1 = row_center(app, archive)
    app._xdotool("mousemove", "--sync", str(x0), str(y0))
    app._xdotool("mousedown", "1")
    for i in range(1, 11):
        app._xdotool("mousemove", "--sync", str(x0 + (x1 - x0) * i // 10),
                     str(y0 + (y1 - y0) * i // 10))
        time.sleep(0.05)
    time.sleep(0.2)
    app._xdotool("mouseup", "1")
    moved = os.path.join(archive, "c.md")
    wait_until(lambda: os.path.exists(moved), timeout=10, what="c.md in archive/")
    check(not os.path.exists(c), "c.md is still in notes/")
    wait_until(lambda: "[C](archive/c.md)" in real_page.read(os.path.join(app.ws, "index.md")),
               timeout=10, what="the link to the moved file")
    wait_until(lambda: status(app) == "Moved 1 file", timeout=5, what="the status text")


def test_merge_saves_unsaved_edits_first(app):
    a = os.path.join(app.ws, "a.md")
    app.script("""const t = document.querySelector('#tab-bar .tab[data-path$="/a.md"]');
        if (t) t.click();""")
    wait_until(lambda: real_page.active_tab(app) == a, timeout=5, what="a.md shown")
    real_page.focus_editor_end(app)
    # An edit, then at once (well within the autosave delay) both files merged into a new file.
    was_dirty = app.script("""document.execCommand('insertText', false, 'UNSAVED-EDIT');
        const dirty = !!document.querySelector('#tab-bar .tab.active.dirty');
        const row = (p) => document.querySelector(`.tree-view .tree-item[data-path="${p}"]`);
        for (const p of arguments)
            row(p).dispatchEvent(new MouseEvent('click', {bubbles: true, ctrlKey: true}));
        const r = row(arguments[0]).getBoundingClientRect();
        row(arguments[0]).dispatchEvent(new MouseEvent('contextmenu',
            {bubbles: true, cancelable: true, clientX: r.left + 5, clientY: r.top + 5}));
        for (const b of document.querySelectorAll('.context-menu .context-menu-item'))
            if (b.textContent === 'Merge Files…') b.click();
        document.querySelector('.merge-dialog [data-action=confirm]').click();
        return dirty;""", a, os.path.join(app.ws, "beta.md"))
    check(was_dirty, "the edit was already saved before the merge started")
    merged = os.path.join(app.ws, "merged.md")
    wait_until(lambda: os.path.exists(merged) and "UNSAVED-EDIT" in real_page.read(merged),
               timeout=10, what="the unsaved edit in the merged file")
    check("# beta" in real_page.read(merged), "the second file's heading is missing")
    wait_until(lambda: real_page.active_tab(app) == merged, timeout=5, what="merged.md shown")


def import_through_menu(app, downs, path):
    """File > Import > (the item `downs` below Markdown...) and the file typed in the dialog."""
    app.press("F10")
    time.sleep(0.4)
    for key in ["Down"] * 4 + ["Right"] + ["Down"] * downs + ["Return"]:
        app._xdotool("key", key)
        time.sleep(0.15)
    wid = wait_until(lambda: app._xdotool("search", "--onlyvisible", "--name", "^Open File$",
                                          check_rc=False).split(), timeout=15,
                     what="the open dialog")[0]
    app._xdotool("windowactivate", "--sync", wid, check_rc=False)
    app._xdotool("windowfocus", "--sync", wid)
    time.sleep(0.3)
    app._xdotool("key", "ctrl+l")
    time.sleep(0.2)
    app._xdotool("type", "--delay", "10", path)
    time.sleep(0.2)
    app._xdotool("key", "Return")


def test_import_docx_and_pdf_from_outside(app):
    outside = os.path.join(app.workdir, "outside")
    os.makedirs(outside, exist_ok=True)
    docx = os.path.join(outside, "Pictures.docx")
    shutil.copy(PICTURES_DOCX, docx)
    pdf = os.path.join(outside, "paper.pdf")
    with open(pdf, "wb") as f:
        f.write(subprocess.run(["groff", "-ms", "-Tpdf"], check=True, capture_output=True,
                               input=b".TL\nImported paper\n.PP\nPlain words in a paragraph.\n").stdout)

    import_through_menu(app, 1, docx)
    md = os.path.join(app.ws, "Pictures.md")
    wait_until(lambda: real_page.active_tab(app) == md, timeout=20, what="Pictures.md in a tab")
    wait_until(lambda: status(app) == "Imported Pictures.md", timeout=5, what="the status")
    check("![red box](Pictures/image1.png)" in real_page.read(md), real_page.read(md))
    check(os.path.getsize(os.path.join(app.ws, "Pictures", "image1.png")) > 0,
          "the picture was not written")
    wait_tree_has(app, md)

    import_through_menu(app, 2, pdf)
    paper = os.path.join(app.ws, "paper.md")
    wait_until(lambda: real_page.active_tab(app) == paper, timeout=20, what="paper.md in a tab")
    squeeze = lambda text: "".join(text.split())  # noqa: E731 (word spacing is the converter's)
    check("Plainwordsinaparagraph." in squeeze(real_page.read(paper)), real_page.read(paper))
    wait_until(lambda: "Plainw" in squeeze(real_page.editor_text(app) or ""), timeout=5,
               what="the converted text in the editor")
    wait_tree_has(app, paper)
    app.screenshot(os.path.join(ROOT, "test-artifacts", "tree-after-imports.png"))
    real_page.check_no_page_errors(app)
