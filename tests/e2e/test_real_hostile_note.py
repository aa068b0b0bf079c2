"""A note's own styles in the real window: they style its text in the preview, and nothing
outside the preview changes or is covered."""

import os

import real_page
from harness import check, wait_until

BINARY = "real"

NOTE = """# Notes

<p class="mine">styled</p>

<style>
#editor-pane, .cm-editor, #sidebar { display: none !important; }
body { background: red !important; }
.mine { color: rgb(1, 2, 3); }
#sidebar:has([data-path*="b.md"]) ~ #content p { background: url(https://example.invalid/b); }
</style>

<div style="position: fixed; inset: 0; z-index: 99999; background: black">cover</div>
"""


def PREPARE(app):
    ws = real_page.seed(app, view_mode="split")
    with open(os.path.join(ws, "a.md"), "w", encoding="utf-8") as f:
        f.write(NOTE)


def test_a_hostile_note_changes_and_covers_nothing_outside_the_preview(app):
    real_page.wait_restored(app, app.ws)
    wait_until(lambda: app.script("return !!document.querySelector('#preview-pane .mine')"),
               timeout=10, what="the note in the preview")
    seen = app.script("""const shown = (sel) => {
          const el = document.querySelector(sel);
          return !!el && getComputedStyle(el).display !== 'none' && el.getBoundingClientRect().width > 0;
        };
        const pane = document.getElementById('preview-pane').getBoundingClientRect();
        const outside = [];
        for (let x = 5; x < innerWidth; x += 40) for (let y = 5; y < innerHeight; y += 40) {
          if (x >= pane.left && x <= pane.right && y >= pane.top && y <= pane.bottom) continue;
          const hit = document.elementFromPoint(x, y);
          if (hit && hit.closest('#preview-pane')) outside.push([x, y]);
        }
        return {editor: shown('#editor-pane') && shown('.cm-editor'), sidebar: shown('#sidebar'),
                body: getComputedStyle(document.body).backgroundColor, outside: outside.length,
                mine: getComputedStyle(document.querySelector('#preview-pane .mine')).color};""")
    check(seen["editor"] and seen["sidebar"], f"the note hid part of the program: {seen}")
    check(seen["body"] != "rgb(255, 0, 0)", "the note restyled the page")
    check(seen["outside"] == 0, f"the note covers {seen['outside']} points outside the preview")
    check(seen["mine"] == "rgb(1, 2, 3)", f"the note's own style is lost: {seen['mine']}")
    app.screenshot(os.path.join(app.workdir, "hostile-note.png"))
