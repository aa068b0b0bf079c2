"""Closing right after typing: every key typed before Ctrl+W (the page's close of a tab) or
Ctrl+Q (the menu's quit, which comes while the typing is still on its way to the page)
reaches the disk."""

import real_page
from harness import check, wait_until

BINARY = "real"


def PREPARE(app):
    real_page.seed(app, view_mode="edit")


def test_ctrl_w_right_after_typing_writes_every_key(app):
    a, expected = real_page.type_then(app, "ctrl+w")
    wait_until(lambda: real_page.active_tab(app) != a, timeout=10, what="a.md's tab to close")
    text = real_page.read(a)
    check(text == expected, f"the file ends {text[-60:]!r}")
    # a.md shown again for the next test.
    app.script("document.querySelector(`.tree-item[data-path=\"${arguments[0]}\"]`).click()", a)


def test_ctrl_q_right_after_typing_writes_every_key(app):
    real_page.type_then_close(app, "ctrl+q")
