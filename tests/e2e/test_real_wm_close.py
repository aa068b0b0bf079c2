"""The window manager's close (openbox's alt+F4) right after typing: every typed key reaches
the disk."""

import real_page

BINARY = "real"


def PREPARE(app):
    real_page.seed(app, view_mode="edit")


def test_window_manager_close_right_after_typing_writes_every_key(app):
    real_page.type_then_close(app, "alt+F4")
