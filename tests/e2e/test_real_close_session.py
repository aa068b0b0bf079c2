"""Closing the window right after switching tabs: the session save still waiting for its
delay is written before the window goes, so the next start shows the tab left open."""

import json
import os

import real_page
from harness import check, wait_until

BINARY = "real"


def PREPARE(app):
    real_page.seed(app, view_mode="edit")


def test_close_writes_the_pending_session_first(app):
    real_page.wait_restored(app, app.ws)
    b = os.path.join(app.ws, "b.md")
    pid = app.pid()
    real_page.click_element(app, f'#tab-bar .tab[data-path="{b}"]')
    wait_until(lambda: real_page.active_tab(app) == b, timeout=5, what="b.md shown")
    app.press("alt+F4")  # well within the session's save delay
    wait_until(lambda: not os.path.exists(f"/proc/{pid}"), timeout=10,
               what="the program to end")
    with open(os.path.join(app.data_dir(), "session.json"), encoding="utf-8") as f:
        session = json.load(f)
    check(session["lastFile"] == b and session["activeTabIndex"] == 1,
          f"the tab switch was not saved: {session['lastFile']}, {session['activeTabIndex']}")
