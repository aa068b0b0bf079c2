"""The asset scheme: pictures from regular files load; a missing file, a FIFO, a directory
or a device fails at once instead of blocking."""

import base64
import os
import tempfile

from harness import check

# A 2 x 3 RGBA PNG.
PNG = base64.b64decode(
    "iVBORw0KGgoAAAANSUhEUgAAAAIAAAADCAYAAAC56t6BAAAAEUlEQVR4nGP4z8DwH4QZMBgAoXkL9U3EmgcAAAAASUVORK5CYII=")


def load_images(app, paths):
    return app.script_async("""
        const done = arguments[arguments.length - 1];
        const load = (p) => new Promise((resolve) => {
            const img = new Image();
            img.onload = () => resolve(['load', img.naturalWidth, img.naturalHeight]);
            img.onerror = () => resolve(['error']);
            img.src = 'asset://localhost/' + encodeURIComponent(p);
        });
        const timeout = new Promise((r) => setTimeout(() => r('timeout'), 5000));
        Promise.race([Promise.all(arguments[0].map(load)), timeout]).then(done);""", paths)


def test_asset_pictures(app):
    folder = tempfile.mkdtemp(prefix="assets-", dir=app.workdir)
    picture = os.path.join(folder, "a picture é #1.png")
    with open(picture, "wb") as f:
        f.write(PNG)
    link = os.path.join(folder, "link.png")
    os.symlink(picture, link)
    fifo = os.path.join(folder, "pipe.png")
    os.mkfifo(fifo)
    results = load_images(app, [picture, link, os.path.join(folder, "missing.png"), fifo,
                                folder, "/dev/zero"])
    check(results != "timeout", "an asset request blocked")
    check(results[0] == ["load", 2, 3] and results[1] == ["load", 2, 3], f"{results[:2]}")
    for what, result in zip(["missing", "fifo", "directory", "device"], results[2:]):
        check(result == ["error"], f"{what}: {result}")
    check(app.script("return window.__cspViolations") == [],
          f"{app.script('return window.__cspViolations')}")
