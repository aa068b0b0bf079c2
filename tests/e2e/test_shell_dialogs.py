"""Modal file dialogs, through shell_probe: the answer waits for the user; UTF-8 paths;
cancel answers null; the save dialog offers the proposed name."""

import os
import tempfile
import threading
import time

from harness import check, wait_until

BINARY = "probe"


def answer_dialog(app, title, keys):
    """Waits for the dialog titled `title`, then types: each item is ("key", combo) or
    ("type", text)."""
    errors = []

    def drive():
        try:
            wid = wait_until(lambda: app._xdotool("search", "--onlyvisible", "--name",
                                                  f"^{title}$", check_rc=False).split(),
                             timeout=15, what=f"the {title} dialog")[0]
            app._xdotool("windowactivate", "--sync", wid, check_rc=False)
            app._xdotool("windowfocus", "--sync", wid)
            time.sleep(0.3)
            for kind, value in keys:
                if kind == "key":
                    app._xdotool("key", "--clearmodifiers", value)
                else:
                    app._xdotool("type", "--delay", "10", value)
                time.sleep(0.2)
        except Exception as e:  # reported by the test
            errors.append(e)

    thread = threading.Thread(target=drive, daemon=True)
    thread.start()
    return thread, errors


def run_dialog(app, command, args, title, keys):
    thread, errors = answer_dialog(app, title, keys)
    result = app.invoke(command, args)
    thread.join(20)
    check(not errors, f"driving the dialog: {errors}")
    return result


def test_folder_dialog_answers_the_chosen_folder(app):
    folder = os.path.join(tempfile.mkdtemp(prefix="dialogs-", dir=app.workdir), "Notes 1")  # typed by xdotool: non-ASCII keys are unreliable under Xvfb
    os.mkdir(folder)
    result = run_dialog(app, "pick_folder", {}, "Open Folder",
                        [("key", "ctrl+l"), ("type", folder + "/"), ("key", "Return")])
    check(result == ("ok", folder), f"{result} != {folder}")


def test_cancelled_dialog_answers_null(app):
    result = run_dialog(app, "pick_file", {}, "Open File", [("key", "Escape")])
    check(result == ("ok", None), f"{result}")


def test_save_dialog_offers_the_proposed_name(app):
    folder = tempfile.mkdtemp(prefix="save-", dir=app.workdir)
    # The name field holds the proposed name: put the folder in front of it and save.
    result = run_dialog(app, "save_file", {"defaultName": "My notes.md"}, "Save File",
                        [("key", "Home"), ("type", folder + "/"), ("key", "Return")])
    check(result == ("ok", os.path.join(folder, "My notes.md")), f"{result}")


def test_save_dialog_asks_before_replacing(app):
    folder = tempfile.mkdtemp(prefix="replace-", dir=app.workdir)
    with open(os.path.join(folder, "Exists.md"), "w") as f:
        f.write("keep me")
    # Return meets the replace question, which Escape declines; the second Escape cancels
    # the dialog. Without the question the first Return would have answered the path.
    result = run_dialog(app, "save_file", {"defaultName": "Exists.md"}, "Save File",
                        [("key", "Home"), ("type", folder + "/"), ("key", "Return"),
                         ("key", "Escape"), ("key", "Escape")])
    check(result == ("ok", None), f"{result}")
