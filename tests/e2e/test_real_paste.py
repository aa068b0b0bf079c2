"""Pasting with Ctrl+V in the real window from a clipboard that another program owns: a
picture alone is stored next to the document and linked at the cursor; text, and a picture
copied together with text, paste as text. The picture paste is kept as a screenshot in
test-artifacts/."""

import glob
import os
import struct
import subprocess
import time
import zlib

import real_page
from harness import check, stop_process, wait_until

BINARY = "real"
HERE = os.path.dirname(os.path.abspath(__file__))
ARTIFACTS = os.path.join(HERE, "..", "..", "test-artifacts")


def PREPARE(app):
    real_page.seed(app, view_mode="split")
    real_page.set_session_tabs(app, ["b.md", "a.md"], active=0)


def png(width, height, rgb):
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    rows = b"".join(b"\x00" + bytes(rgb) * width for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def own_clipboard(app, targets):
    """Another program owns the clipboard with {target: bytes}: xclip for one target, the
    GTK helper for several. Returns the process (stopped by the caller)."""
    env = dict(os.environ, **app.desktop.env)
    files = {}
    for target, data in targets.items():
        path = os.path.join(app.workdir, "clip-" + target.replace("/", "-"))
        with open(path, "wb") as f:
            f.write(data)
        files[target] = path
    if len(files) == 1:
        (target, path), = files.items()
        proc = subprocess.Popen(["xclip", "-quiet", "-selection", "clipboard", "-t", target,
                                 "-i", path], env=env, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL, start_new_session=True)
        time.sleep(0.5)
        return proc
    proc = subprocess.Popen(["/usr/bin/python3", os.path.join(HERE, "set_clipboard.py"),
                             *(f"{t}={p}" for t, p in files.items())], env=env,
                            stdout=subprocess.PIPE, start_new_session=True)
    check(proc.stdout.readline().strip() == b"ready", "the clipboard helper did not start")
    return proc


def pictures(app):
    return sorted(glob.glob(os.path.join(app.ws, "image-*.png")))


def paste_at_end(app):
    """A real click in the editor, Ctrl+End, Ctrl+V."""
    real_page.click_element(app, "#editor-pane .cm-content")
    app.press("ctrl+End")
    app.press("ctrl+v")


def test_a_picture_from_another_program_is_stored_and_linked(app):
    b = os.path.join(app.ws, "b.md")
    wait_until(lambda: real_page.active_tab(app) == b, timeout=15, what="b.md shown")
    wait_until(lambda: (real_page.editor_text(app) or "").startswith("# Second"), timeout=10,
               what="b.md in the editor")
    picture = png(160, 90, (200, 40, 40))
    owner = own_clipboard(app, {"image/png": picture})
    try:
        paste_at_end(app)
        stored = wait_until(lambda: pictures(app), timeout=10, what="the picture stored next to b.md")
    finally:
        stop_process(owner)
    check(len(stored) == 1, f"pictures stored: {stored}")
    with open(stored[0], "rb") as f:
        check(f.read() == picture, "the stored picture differs from the one copied")
    name = os.path.basename(stored[0])
    wait_until(lambda: (real_page.editor_text(app) or "").endswith(f"![]({name})"), timeout=5,
               what="the link at the cursor")
    wait_until(lambda: app.script("return document.getElementById('status-message').textContent")
               == f"Pasted image: {name}", timeout=5, what="the status")
    wait_until(lambda: app.script("""const img = document.querySelector('#preview-pane img');
        return !!img && img.complete && img.naturalWidth === 160"""), timeout=10,
               what="the picture in the preview")
    wait_until(lambda: f"![]({name})" in real_page.read(b), timeout=6, what="the link on disk")
    time.sleep(0.3)
    app.screenshot(os.path.join(ARTIFACTS, "paste-image.png"))


def test_text_and_a_picture_with_text_paste_as_text(app):
    before = pictures(app)
    cases = [
        ({"text/plain": b"plain words"}, "plain words"),
        ({"image/png": png(8, 8, (0, 0, 255)), "text/plain": b"caption words"}, "caption words"),
    ]
    for targets, text in cases:
        owner = own_clipboard(app, targets)
        try:
            paste_at_end(app)
            wait_until(lambda: (real_page.editor_text(app) or "").endswith(text), timeout=5,
                       what=f"{text!r} pasted with {sorted(targets)}")
        finally:
            stop_process(owner)
    time.sleep(0.5)
    check(pictures(app) == before, f"a picture was stored: {pictures(app)}")
