"""A second start of the program on the same data folder brings the running window forward
and ends, so two programs never write the same state files."""

import os
import subprocess

from harness import check, wait_until


def visible_windows(app):
    out = app._xdotool("search", "--onlyvisible", "--name", "^Quillet$", check_rc=False)
    return out.split()


def test_a_second_start_hands_over_and_ends(app):
    app._xdotool("windowminimize", "--sync", app.window_id, check_rc=False)
    wait_until(lambda: app.window_id not in visible_windows(app), timeout=10,
               what="the window to be minimised")
    env = dict(os.environ, **app.desktop.env)
    env.update({"HOME": app.home, "XDG_DATA_HOME": os.path.join(app.home, "data")})
    try:
        second = subprocess.run([app.binary], env=env, capture_output=True, text=True,
                                timeout=30)
    except subprocess.TimeoutExpired:
        check(False, "the second program kept running")
    check(second.returncode == 0, f"the second program ended with {second.returncode}: "
          f"{second.stderr[-2000:]}")
    check("already running; its window was brought forward" in second.stderr,
          f"the second program's log: {second.stderr[-2000:]}")
    wait_until(lambda: app.window_id in visible_windows(app), timeout=10,
               what="the running window to come forward")
    check(visible_windows(app) == [app.window_id], f"windows: {visible_windows(app)}")
    # The first program still answers.
    status, value = app.invoke("get_settings")
    check(status == "ok", f"get_settings after the hand-over: {value}")
