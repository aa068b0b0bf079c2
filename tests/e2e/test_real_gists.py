"""Gists in the real window against the fake GitHub (tests/fake_github, on 127.0.0.1):
connect through the device flow with the code box showing the user code, the list appears,
a gist file opens in a tab, an edit is saved without the network, a sync pushes it, and an
outside change on the fake brings the conflict question, answered both ways."""

import json
import os
import subprocess
import time
import urllib.request

from harness import check, wait_until

BINARY = "real"
ARTIFACTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                         "test-artifacts")
FAKE = os.environ.get("QUILLET_FAKE_GITHUB", "")
_fake = None
_port = None


def _start_fake():
    global _fake, _port
    if not FAKE or not os.path.exists(FAKE):
        return
    _fake = subprocess.Popen([FAKE, "--gists", "2", "--manual-approve", "--interval", "1"],
                             stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    line = _fake.stdout.readline().split()
    _port = int(line[1]) if len(line) == 2 and line[0] == "PORT" else None


_start_fake()
BASE = f"http://127.0.0.1:{_port}" if _port else ""
PROGRAM_ENV = {
    "QUILLET_GITHUB_API_URL": BASE,
    "QUILLET_GITHUB_WEB_URL": BASE,
    # The real keyring, under a service of the test's own so the user's entry is untouched.
    "QUILLET_KEYRING_SERVICE": f"com.quillet.e2e.{os.getpid()}",
}


def fake(path, body=None):
    data = None if body is None else json.dumps(body).encode()
    req = urllib.request.Request(BASE + path, data=data, method="GET" if body is None else "POST",
                                 headers={"Content-Type": "application/json"})
    with urllib.request.urlopen(req, timeout=5) as resp:
        return json.loads(resp.read().decode() or "null")


def needs_fake():
    if not _port:
        print("   note: no fake GitHub (QUILLET_FAKE_GITHUB unset); gist checks skipped")
        return False
    return True


def click(app, selector):
    ok = app.script("const e = document.querySelector(arguments[0]); if (!e) return false;"
                    " e.click(); return true;", selector)
    check(ok, f"nothing to click at {selector}")


def status_text(app):
    return app.script("const s = document.getElementById('status-message')"
                      " || document.querySelector('.status-message');"
                      " return s ? s.textContent : ''")


def first_gist():
    return fake("/_fake/gists")[0]


def test_connect_through_the_device_flow(app):
    if not needs_fake():
        return
    click(app, ".sidebar-source-tab[data-source='gists']")
    wait_until(lambda: app.script("return !!document.querySelector('.gist-auth-btn')"), timeout=5,
               what="the connection bar")
    click(app, ".gist-auth-btn")
    code = wait_until(lambda: app.script(
        "const c = document.querySelector('.gist-device-code'); return c && c.textContent"),
        timeout=10, what="the device-code box")
    check(code == "WDJB-MJHT", f"device code box shows {code!r}")
    app.screenshot(os.path.join(ARTIFACTS, "gist-device-code.png"))
    fake("/_fake/approve", {})
    wait_until(lambda: app.script(
        "return document.querySelector('.gist-auth-username').textContent") == "octo-fake",
        timeout=15, what="the user name in the connection bar")
    check(not app.script("return !!document.querySelector('.gist-device-code')"),
          "the code box stayed after signing in")


def test_the_list_appears_and_a_file_opens_in_a_tab(app):
    if not needs_fake():
        return
    wait_until(lambda: app.script("return document.querySelectorAll('.gist-directory').length") == 2,
               timeout=15, what="two gists in the list")
    gist = first_gist()
    click(app, f".gist-directory[data-gist-id='{gist['id']}']")
    name = next(iter(gist["files"]))
    path = f"gist://{gist['id']}/{name}"
    wait_until(lambda: app.script(f"return !!document.querySelector(\".gist-file[data-path='{path}']\")"),
               timeout=5, what="the gist's file row")
    click(app, f".gist-file[data-path='{path}']")
    wait_until(lambda: app.script(
        "return Array.from(document.querySelectorAll('#tab-bar .tab')).some((t) => t.dataset.path === arguments[0])",
        path), timeout=10, what="the gist file's tab")
    wait_until(lambda: gist["files"][name].strip() in app.script(
        "return document.querySelector('.cm-content').innerText"), timeout=10,
        what="the gist's text in the editor")


def _type_and_save(app, text):
    app.script("const v = document.querySelector('.cm-content'); v.focus();")
    app.press("ctrl+End")
    app.type_text(text)
    app.press("ctrl+s")


def test_an_edit_is_saved_without_the_network_and_a_sync_pushes_it(app):
    if not needs_fake():
        return
    gist = first_gist()
    name = next(iter(gist["files"]))
    before = len(fake("/_fake/gists"))
    _type_and_save(app, " edited offline")
    cache = os.path.join(app.home, "data", "com.quillet.app", "gists-cache.json")
    wait_until(lambda: os.path.exists(cache) and "edited offline" in open(cache).read(),
               timeout=10, what="the edit in the gist cache")
    check(fake("/_fake/gists")[0]["files"][name] == gist["files"][name],
          "the save reached GitHub before a sync")
    check(len(fake("/_fake/gists")) == before, "gists changed on the fake")
    click(app, ".gist-tree-action-btn[title='Sync gists']")
    wait_until(lambda: "edited offline" in fake("/_fake/gists")[0]["files"][name], timeout=15,
               what="the sync to push the edit")
    wait_until(lambda: status_text(app) == "Gists synced", timeout=10, what="'Gists synced'")
    app.screenshot(os.path.join(ARTIFACTS, "gist-synced.png"))


def _question_shown(app):
    return app.script(
        "const d = document.querySelector('.gist-conflict-dialog');"
        " return !!d && !d.closest('.dialog-overlay').classList.contains('hidden')")


def test_an_unsaved_edit_and_a_pulled_text_are_both_kept_until_answered(app):
    if not needs_fake():
        return
    gist = first_gist()
    name = next(iter(gist["files"]))
    cache = os.path.join(app.home, "data", "com.quillet.app", "gists-cache.json")
    fake("/_fake/file", {"id": gist["id"], "filename": name, "content": "# pulled from GitHub\n"})
    app.script("document.querySelector('.cm-content').focus();")
    app.press("ctrl+End")
    # The edit and the sync in one go, so that the sync pulls GitHub's text into the cache
    # while the edit still waits for its autosave.
    app.script("document.execCommand('insertText', false, arguments[0]);"
               " document.querySelector(\".gist-tree-action-btn[title='Sync gists']\").click();",
               " typed before the sync")
    wait_until(lambda: _question_shown(app), timeout=15, what="the question for the unsaved tab")
    time.sleep(1.5)  # past the autosave delay: nothing may be written while it is asked
    text = open(cache).read()
    check("pulled from GitHub" in text and "typed before the sync" not in text,
          "the pulled text was written over while the question was open")
    check("typed before the sync" in app.script("return document.querySelector('.cm-content').innerText"),
          "the typed text left the editor")
    app.script("for (const b of document.querySelectorAll('.gist-conflict-dialog button'))"
               " if (b.textContent === 'Keep Local') b.click();")
    wait_until(lambda: "typed before the sync" in open(cache).read(), timeout=10,
               what="the kept edit saved over the pulled text")
    click(app, ".gist-tree-action-btn[title='Sync gists']")
    wait_until(lambda: "typed before the sync" in fake("/_fake/gists")[0]["files"][name], timeout=15,
               what="the kept edit pushed")


def _conflict(app, answer, outside, inside):
    gist = first_gist()
    name = next(iter(gist["files"]))
    fake("/_fake/file", {"id": gist["id"], "filename": name, "content": outside})
    _type_and_save(app, inside)
    cache = os.path.join(app.home, "data", "com.quillet.app", "gists-cache.json")
    wait_until(lambda: inside in open(cache).read(), timeout=10, what="the local edit saved")
    click(app, ".gist-tree-action-btn[title='Sync gists']")
    wait_until(lambda: app.script(
        "const d = document.querySelector('.gist-conflict-dialog');"
        " return !!d && !d.closest('.dialog-overlay').classList.contains('hidden')"),
        timeout=15, what="the conflict question")
    label = "Keep Local" if answer == "local" else "Use Remote"
    app.script("for (const b of document.querySelectorAll('.gist-conflict-dialog button'))"
               " if (b.textContent === arguments[0]) b.click();", label)
    return gist["id"], name


def test_an_outside_change_asks_and_keep_local_wins(app):
    if not needs_fake():
        return
    gid, name = _conflict(app, "local", "# changed on GitHub\n", " local wins")
    wait_until(lambda: "local wins" in fake("/_fake/gists")[0]["files"][name], timeout=15,
               what="the local version pushed over GitHub's")
    check("changed on GitHub" not in fake("/_fake/gists")[0]["files"][name], "GitHub's text kept")


def test_an_outside_change_asks_and_use_remote_wins(app):
    if not needs_fake():
        return
    gid, name = _conflict(app, "remote", "# GitHub wins\n", " local loses")
    cache = os.path.join(app.home, "data", "com.quillet.app", "gists-cache.json")
    wait_until(lambda: "GitHub wins" in open(cache).read() and "local loses" not in open(cache).read(),
               timeout=15, what="GitHub's version in the cache")
    check(fake("/_fake/gists")[0]["files"][name] == "# GitHub wins\n", "GitHub's file changed")
    # Leave the test's keyring entry behind no longer than the run.
    app.invoke("gist_sign_out")
    time.sleep(0.2)
