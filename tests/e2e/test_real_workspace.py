"""The workspace behind the real page: a folder restored from a seeded session appears, an
outside write reaches the page as "file:modified" (the clean tab reloads), a new file as
"tree:update", and the page's own saves are not reported back."""

import os
import time

import real_page
from harness import check, wait_until

BINARY = "real"


def PREPARE(app):
    real_page.seed(app, view_mode="edit")


def test_restored_folder_appears(app):
    real_page.wait_restored(app, app.ws)
    paths = app.script("return Array.from(document.querySelectorAll("
                       "'.tree-view .tree-item[data-path]')).map((e) => e.dataset.path)")
    for name in ("a.md", "b.md", "notes"):
        check(os.path.join(app.ws, name) in paths, f"{name} not in the tree: {paths}")
    real_page.record_file_modified(app)


def test_outside_write_reloads_the_clean_tab(app):
    a = os.path.join(app.ws, "a.md")
    with open(a, "w", encoding="utf-8") as f:
        f.write("# Changed outside\n\nnew body\n")
    wait_until(lambda: a in real_page.file_modified(app), timeout=5,
               what='"file:modified" for a.md')
    wait_until(lambda: (real_page.editor_text(app) or "").startswith("# Changed outside"),
               timeout=5, what="the clean tab to take the new text")


def test_outside_new_file_arrives_in_the_tree(app):
    new = os.path.join(app.ws, "notes", "fresh.md")
    app.script("""const row = document.querySelector('.tree-view .tree-item[data-path$="/notes"]');
        if (row.getAttribute('aria-expanded') !== 'true') row.click();""")
    with open(new, "w", encoding="utf-8") as f:
        f.write("# Fresh\n")
    wait_until(lambda: app.script(
        "return !!document.querySelector(`.tree-view .tree-item[data-path='${arguments[0]}']`)",
        new), timeout=5, what='"tree:update" with notes/fresh.md')


def test_page_save_is_not_reported_back(app):
    a = os.path.join(app.ws, "a.md")
    app.script("window.__fileModified.length = 0")
    real_page.focus_editor_end(app)
    app.type_text("saved by the page")
    wait_until(lambda: "saved by the page" in real_page.read(a), timeout=6,
               what="the autosave on disk")
    # The watcher's quiet period is 300 ms; give it ample time to (wrongly) report.
    time.sleep(1.5)
    check(real_page.file_modified(app) == [],
          f"the page's own save came back: {real_page.file_modified(app)}")
    check("saved by the page" in real_page.editor_text(app), "the editor lost the typing")


def test_a_long_file_reads_whole_through_the_pieces(app):
    # Over two megabytes, with characters of two to four bytes across the piece boundaries.
    line = "é€😀 a line of text with | pipes | and `code`\n"
    text = "# Long\n\n" + line * (2_400_000 // len(line.encode("utf-8"))) + "end\n"
    path = os.path.join(app.ws, "long.md")
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)
    result = app.script_async("""const [path, done] = arguments;
        window.api.readFile(path).then((r) => done(r), (e) => done({failed: String(e)}));""",
                              path)
    check("failed" not in result, f"readFile failed: {result.get('failed')}")
    check(result["content"] == text, f"content differs: {len(result['content'])} of {len(text)}"
          " characters")
    check(result["warning"] is None,
          f"warning {result['warning']!r}")
