#!/usr/bin/env python3
"""Page benchmark in the real window: the quick picker's filtering per keystroke and the
folder search over a 10,000-note folder, and the HTML and DOCX exports of a 1 MB document.

    bench/page/find_export.py --binary build/release/src/quillet [--runs 9]

The program runs under a private Xvfb with openbox (the end-to-end harness) and is driven
through WebDriver and xdotool. Figures:
- picker: filter and redraw of the list per keystroke (synchronous work), and the time
  to the next frame after the keystroke, over typing "note1234" into Ctrl+P's field;
- folder search: from the search firing (the end of the 300 ms pause after the last
  keystroke) to the drawn results, and from the last keystroke; against
  `rg -i -F -n -j1 WORD FOLDER` on the same folder in the same run;
- exports: from the key or menu item to the written file, minus the time the save dialog
  waited for its answer; split into the page's part (rendering the document, drawing the
  diagrams, building the page, up to the dialog) and the native part (from the answered
  dialog to the written file and the page's status).
"""
import argparse
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "e2e"))
sys.path.insert(0, os.path.join(HERE, "..", "workspace"))
import harness  # noqa: E402
from make_workspace import make_workspace  # noqa: E402

WORDS = ("lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod tempor "
         "incididunt ut labore et dolore magna aliqua Markdown heading list table").split()


def make_document(path, size=1_000_000):
    """About 1 MB of Markdown: sections with paragraphs, lists, code, math and 5 diagrams."""
    rng = random.Random(11)
    out, n, total = [], 0, 0
    while total < size:
        n += 1
        block = [f"## Section {n}", ""]
        for _ in range(4):
            block.append(" ".join(rng.choice(WORDS) for _ in range(60)) + ".")
            block.append("")
        block += [f"- item {n}.{k} with **bold** and `code`" for k in range(5)] + [""]
        if n % 10 == 0:
            block += ["```python", "def f(x):", f"    return x * {n}", "```", "", f"$x_{{{n}}} = \\frac{{a}}{{b}}$", ""]
        if n % 60 == 0 and n // 60 <= 5:
            block += ["```mermaid", "graph TD", f"  A{n}[Start {n}] --> B{n}[End {n}]", "```", ""]
        text = "\n".join(block) + "\n"
        out.append(text)
        total += len(text.encode())
    with open(path, "w") as f:
        f.write("# Big document\n\n" + "".join(out))


def median(xs):
    return statistics.median(xs) if xs else float("nan")


PICKER_JS = """
const done = arguments[arguments.length - 1];
(async () => {
  const frame = () => new Promise((r) => requestAnimationFrame(() => r()));
  const input = document.querySelector('.quick-picker-input');
  const sync = [], toFrame = [];
  const text = 'note1234';
  const type = (value) => {
    input.value = value;
    const t0 = performance.now();
    input.dispatchEvent(new Event('input'));
    void input.parentElement.offsetHeight;  // layout of the redrawn list
    sync.push(performance.now() - t0);
    return t0;
  };
  for (let round = 0; round < arguments[0]; round++) {
    for (let i = 1; i <= text.length; i++) type(text.slice(0, i));
    type('');
  }
  // The next frame after a keystroke, once per prefix (frames are slow under Xvfb).
  for (let i = 1; i <= text.length; i++) {
    const t0 = type(text.slice(0, i));
    await frame();
    toFrame.push(performance.now() - t0);
  }
  done({ sync, toFrame, shown: document.querySelectorAll('.quick-picker-item').length });
})();
"""

SEARCH_JS = """
const done = arguments[arguments.length - 1];
const [query, expected] = [arguments[0], arguments[1]];
const input = document.querySelector('.search-input');
const results = document.querySelector('.search-results');
results.replaceChildren();
input.value = query;
const typed = performance.now();
input.dispatchEvent(new Event('input'));
const poll = () => {
  if (results.querySelectorAll('.search-result-item').length === expected) {
    done({ fromKey: performance.now() - typed });
  } else setTimeout(poll, 1);
};
// Polls only after the pause, so the measurement does not load the page before then.
setTimeout(poll, 290);
"""


def timed(cmd, runs):
    out = []
    for _ in range(runs):
        t0 = time.perf_counter()
        subprocess.run(cmd, stdout=subprocess.DEVNULL, check=True)
        out.append((time.perf_counter() - t0) * 1000)
    return out


def answer_save(app, folder, before):
    """Waits for the save dialog, answers it; returns (shown_at, answered_at). Polls the
    windows only: the page may be busy rendering and WebDriver would wait for it."""
    wid = harness.wait_until(lambda: app._xdotool("search", "--onlyvisible", "--name", "^Save File$",
                                                  check_rc=False).split(), timeout=1800,
                             what="the save dialog")[0]
    shown = time.perf_counter()
    app._xdotool("windowactivate", "--sync", wid, check_rc=False)
    app._xdotool("windowfocus", "--sync", wid)
    time.sleep(0.3)
    app._xdotool("key", "--clearmodifiers", "Home")
    app._xdotool("type", "--delay", "5", folder + "/")
    time.sleep(0.2)
    answered = time.perf_counter()
    app._xdotool("key", "--clearmodifiers", "Return")
    return shown, answered


def export_once(app, trigger, folder, name):
    target = os.path.join(folder, name)
    if os.path.exists(target):
        os.remove(target)
    app.script("document.getElementById('status-message').textContent = ''")
    t0 = time.perf_counter()
    trigger()
    shown, answered = answer_save(app, folder, t0)
    harness.wait_until(lambda: app.script(
        "return document.getElementById('status-message').textContent").startswith(f"Exported to {name}"),
        timeout=300, what="the export")
    end = time.perf_counter()
    # The page's part up to the dialog, the native part after its answer.
    return (shown - t0) * 1000, (end - answered) * 1000, os.path.getsize(target)


def menu_docx(app):
    app.press("F10")
    time.sleep(0.3)
    for key in ("Down",) * 5 + ("Right", "Down", "Down"):
        app._xdotool("key", key)
        time.sleep(0.1)
    app._xdotool("key", "Return")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    parser.add_argument("--runs", type=int, default=9)
    parser.add_argument("--export-runs", type=int, default=3)
    parser.add_argument("--doc-size", type=int, default=1_000_000)
    parser.add_argument("--exports-only", action="store_true")
    opts = parser.parse_args()
    workdir = tempfile.mkdtemp(prefix="quillet-page-bench-")
    os.environ.setdefault("ASAN_OPTIONS", "detect_leaks=0")
    try:
        ws = os.path.join(workdir, "ws")
        make_workspace(ws)
        doc = os.path.join(ws, "big.md")
        make_document(doc, opts.doc_size)
        with harness.Desktop(workdir) as desktop:
            app = harness.Program(os.path.abspath(opts.binary), desktop, workdir,
                                  ready_script=harness.Program.REAL_READY_SCRIPT)
            import json
            os.makedirs(os.path.join(app.home, "data", "com.quillet.app"), exist_ok=True)
            with open(os.path.join(app.home, "data", "com.quillet.app", "session.json"), "w") as f:
                json.dump({"lastFolder": ws, "lastFile": doc, "viewMode": "edit", "expandedDirs": [],
                           "sidebarMode": "tree", "flatSortOrder": "name",
                           "openTabs": [{"filePath": doc, "scrollTop": 1.0}], "activeTabIndex": 0,
                           "sidebarSource": "local", "gistExpandedIds": [], "openGistTabs": [],
                           "activeGistTabIndex": 0, "showEmptyFolders": False}, f)
            app.start()
            try:
                harness.wait_until(lambda: app.script(
                    "return document.querySelector('#tab-bar .tab.active') !== null"),
                    timeout=60, what="the document")
                time.sleep(2)

                if not opts.exports_only:
                    # Picker.
                    app.press("ctrl+p")
                    harness.wait_until(lambda: app.script(
                        "return !document.querySelector('.quick-picker-overlay').classList.contains('hidden')"),
                        timeout=10, what="the picker")
                    picker = app.script_async(PICKER_JS, opts.runs)
                    app.press("Escape")
                    print(f"picker, 10,000 files, per keystroke (median / max of {len(picker['sync'])}):")
                    print(f"  filter + redraw + layout {median(picker['sync']):7.2f} ms / {max(picker['sync']):.2f} ms")
                    print(f"  to the next frame        {median(picker['toFrame']):7.2f} ms / {max(picker['toFrame']):.2f} ms")

                    # Folder search.
                    app.press("ctrl+shift+f")
                    harness.wait_until(lambda: app.script(
                        "return document.getElementById('sidebar').dataset.mode") == "search",
                        timeout=10, what="search mode")
                    app.script_async(SEARCH_JS, "zanzibarite", 10)  # warm-up
                    runs = [app.script_async(SEARCH_JS, "zanzibarite", 10)["fromKey"] for _ in range(opts.runs)]
                    after_pause = [r - 300 for r in runs]
                    rg = timed(["rg", "-i", "-F", "-n", "-j1", "zanzibarite", ws], opts.runs)
                    print(f"folder search, 10,000 files, 10 hits (median of {opts.runs}):")
                    print(f"  last keystroke to drawn results  {median(runs):7.1f} ms (includes the 300 ms pause)")
                    print(f"  search fired to drawn results    {median(after_pause):7.1f} ms")
                    print(f"  rg -i -F -n -j1                  {median(rg):7.1f} ms")
                    print(f"  ratio (fired to drawn / rg)      {median(after_pause) / median(rg):7.2f}x")
                    app.press("Escape")

                # Exports of the 1 MB document.
                out = os.path.join(workdir, "out")
                os.makedirs(out)
                html = [export_once(app, lambda: app.press("ctrl+shift+e"), out, "big.html")
                        for _ in range(opts.export_runs)]
                docx = [export_once(app, lambda: menu_docx(app), out, "big.docx")
                        for _ in range(opts.export_runs)]
                size = os.path.getsize(doc)
                print(f"exports of a {size / 1e6:.2f} MB document (median of {opts.export_runs}, "
                      "without the dialog's wait): page to the dialog + native after it = total")
                for label, runs in (("HTML", html), ("DOCX", docx)):
                    page_ms, native_ms = median([r[0] for r in runs]), median([r[1] for r in runs])
                    print(f"  {label}  {page_ms:9.0f} ms + {native_ms:7.0f} ms = {page_ms + native_ms:9.0f} ms"
                          f"  ({runs[0][2] / 1e6:.2f} MB written)")
            finally:
                app.stop()
    finally:
        shutil.rmtree(workdir, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
