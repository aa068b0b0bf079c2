"""The main window: size limits, zen mode with the menu taken off and put back,
navigation and new windows refused."""

import time

from harness import check, wait_until


def inner(app):
    return tuple(app.script("return [window.innerWidth, window.innerHeight]"))


def test_window_opens_at_1200_by_800_and_not_below_800_by_600(app):
    width, height = app.geometry()
    check((width, height) == (1200, 800), f"initial size {width}x{height}")
    app.resize(400, 300)
    time.sleep(0.5)
    width, height = app.geometry()
    check(width >= 800 and height >= 600, f"window shrank to {width}x{height}")
    page_width, page_height = inner(app)
    check(page_width >= 800 and page_height >= 550, f"page shrank to {page_width}x{page_height}")
    app.resize(1200, 800)
    wait_until(lambda: app.geometry() == (1200, 800) and inner(app)[0] == 1200, timeout=5,
               what="the size restored")


def test_zen_mode_full_screen_without_menu_and_back(app):
    normal = inner(app)
    screen = tuple(app.script("return [screen.width, screen.height]"))
    check(app.invoke("set_zen_mode", {"enabled": True}) == ("ok", None), "entering zen mode")
    wait_until(lambda: inner(app) == screen, timeout=5,
               what=f"a page as large as the screen {screen} (full screen, no menu bar)")
    # The accelerators went with the menu: Ctrl+2 reaches the page's own key handler.
    app.clear_records()
    app.press("ctrl+2")
    wait_until(lambda: app.keys(), timeout=5, what="the key on the page")
    time.sleep(0.3)
    check(app.events() == [], f"menu events in zen mode: {app.events()}")

    check(app.invoke("set_zen_mode", {"enabled": False}) == ("ok", None), "leaving zen mode")
    wait_until(lambda: inner(app) == normal, timeout=5,
               what=f"the page back at {normal} (window size with the menu bar)")
    app.clear_records()
    app.press("ctrl+2")
    wait_until(lambda: app.events(), timeout=5, what="the menu back")
    time.sleep(0.3)
    check(app.events() == [{"name": "menu:view-mode", "payload": "preview"}], f"{app.events()}")
    check(app.keys() == [], f"{app.keys()}")


def test_zen_mode_twice_then_once_restores_the_menu(app):
    normal = inner(app)
    for _ in range(2):
        check(app.invoke("set_zen_mode", {"enabled": True}) == ("ok", None), "entering")
    check(app.invoke("set_zen_mode", {"enabled": False}) == ("ok", None), "leaving")
    wait_until(lambda: inner(app) == normal, timeout=5, what="the menu back")


def test_navigation_away_and_new_windows_are_refused(app):
    app.script("location.href = 'http://127.0.0.1:9/elsewhere'")
    time.sleep(0.5)
    check(app.script("return location.href") == "app://localhost/index.html", "navigated away")
    opened = app.script("return window.open('app://localhost/index.html') === null")
    check(opened, "a new window was opened")
    check(app.script("return window.__pageReady === true"), "the page was replaced")
