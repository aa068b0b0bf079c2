"""Writers of one workspace file in the real program: a save that arrives while link repair
rewrites a large note on its worker is kept, and the repair lands on the saved text; typing in
a note that another program replaced by a link to a second note never writes the second
note."""

import os
import time

import real_page
from harness import check, wait_until

BINARY = "real"
FILLER = "words in a long note that links to another one\n" * 640_000  # about 30 MB


def PREPARE(app):
    ws = real_page.seed(app, view_mode="edit")
    with open(os.path.join(ws, "big.md"), "w", encoding="utf-8") as f:
        f.write("[B](b.md)\n" + FILLER)


def test_a_save_during_link_repair_of_a_large_note_is_kept(app):
    real_page.wait_restored(app, app.ws)
    big = os.path.join(app.ws, "big.md")
    b, beta = os.path.join(app.ws, "b.md"), os.path.join(app.ws, "beta.md")
    os.rename(b, beta)
    saved = "typed after the rename\n[B](b.md)\n"
    count = app.script_async("""const [big, oldPath, newPath, saved] = arguments;
        const done = arguments[arguments.length - 1];
        (async () => {
          const repair = window.api.repairLinks(oldPath, newPath, [big]);
          await new Promise((r) => setTimeout(r, 30));
          await window.api.writeFile(big, saved);
          done(await repair);
        })().catch((e) => done(String(e)));""", big, b, beta, saved)
    text = real_page.read(big)
    check(text.startswith("typed after the rename\n"),
          f"the save was undone by the repair ({len(text)} bytes on disk)")
    check(text == "typed after the rename\n[B](beta.md)\n" and count == 1,
          f"the repair did not land on the saved text: {count!r}, {text[:80]!r}")


def test_typing_in_a_note_replaced_by_a_link_never_writes_the_linked_note(app):
    a, second = os.path.join(app.ws, "a.md"), os.path.join(app.ws, "second.md")
    before = "# Second\n\nIts own text.\n"
    with open(second, "w", encoding="utf-8") as f:
        f.write(before)
    real_page.focus_editor_end(app)
    wait_until(lambda: real_page.active_tab(app) == a, timeout=5, what="a.md in front")
    os.unlink(a)
    os.symlink("second.md", a)
    app.type_text(" typed over a link")
    time.sleep(2.5)  # past the autosave delay
    check(real_page.read(second) == before, "the linked note was written through the link")
