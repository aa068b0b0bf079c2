"""Native menu keys: accelerators reach the menu only; zoom keys change nothing."""

import os
import time

from harness import check, wait_until


def settle():
    time.sleep(0.5)


def test_ctrl_2_reaches_the_page_once_as_view_mode(app):
    app.clear_records()
    app.press("ctrl+2")
    wait_until(lambda: app.events(), timeout=5, what="a menu event")
    settle()
    check(app.events() == [{"name": "menu:view-mode", "payload": "preview"}],
          f"events: {app.events()}")
    check(app.keys() == [], f"the page saw the accelerator as well: {app.keys()}")


def test_menu_items_send_their_events(app):
    cases = [("ctrl+1", "menu:view-mode", "edit"), ("ctrl+3", "menu:view-mode", "split"),
             ("ctrl+shift+l", "menu:toggle-outline", None),
             ("ctrl+shift+Return", "menu:zen-mode", None),
             ("ctrl+slash", "menu:shortcuts", None)]
    for keys, name, payload in cases:
        app.clear_records()
        app.press(keys)
        wait_until(lambda: app.events(), timeout=5, what=f"the event of {keys}")
        settle()
        check(app.events() == [{"name": name, "payload": payload}],
              f"{keys}: {app.events()}")


def test_zoom_keys_change_nothing(app):
    before = app.script("return [window.devicePixelRatio, window.innerWidth, window.innerHeight]")
    app.clear_records()
    for keys in ("ctrl+equal", "ctrl+minus", "ctrl+0", "ctrl+plus"):
        app.press(keys)
    settle()
    after = app.script("return [window.devicePixelRatio, window.innerWidth, window.innerHeight]")
    check(before == after, f"zoom changed: {before} -> {after}")
    check(app.events() == [], f"zoom items sent events: {app.events()}")


def test_quit_ends_the_program(app):
    # Last in this module: the program is gone afterwards.
    pid = app.pid()
    app.press("ctrl+q")
    wait_until(lambda: not os.path.exists(f"/proc/{pid}") or
               open(f"/proc/{pid}/stat").read().split(") ", 1)[1].startswith("Z"),
               timeout=10, what="the program to exit")
