#!/usr/bin/env python3
"""The side-bar tree in the real window with a folder of 10,000 notes (the generator of
run.sh), under a private Xvfb through the end-to-end harness:

  open       restore_folder answered in the page, against `find DIR -printf '%y %T@ %p\\n'`
             in the same run, with its stages: the answer across the bridge, its parse;
  drawn      every row of the tree built and the visible ones drawn (Expand All), and back;
  one change an outside write of one new note until its row is in the tree (includes the
             watcher's 300 ms quiet period), and the longest page task meanwhile;
  burst      1,000 outside writes until the tree the page holds equals the disk, and the
             longest page task meanwhile;
  flat       switching to the flat list and back (each switch is one synchronous task).

The longest page task is the largest gap seen by a 0 ms timer loop in the page.

    bench/workspace/tree_page.py --binary build/release/src/quillet [--runs 5]
"""

import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "e2e"))
sys.path.insert(0, HERE)
import harness  # noqa: E402
from make_workspace import make_workspace  # noqa: E402


def disk_files(root):
    out = set()
    for d, _, files in os.walk(root):
        out.update(os.path.join(d, f) for f in files if f.endswith(".md"))
    return out


GAP_MONITOR = """
window.__gap = { max: 0, last: performance.now() };
(function tick() {
  const now = performance.now();
  window.__gap.max = Math.max(window.__gap.max, now - window.__gap.last);
  window.__gap.last = now;
  setTimeout(tick, 0);
})();
window.__trees = 0;
window.api.onTreeUpdate((t) => { window.__lastTree = t; window.__trees++; });
"""

OPEN = """
const done = arguments[arguments.length - 1];
(async () => {
  const args = { folderPath: arguments[0] };
  // The answer as it crosses the bridge (scan, JSON text, hand-over), then parsed.
  const t0 = performance.now();
  const text = await window.webkit.messageHandlers.quillet.postMessage({ cmd: "restore_folder", args });
  const t1 = performance.now();
  JSON.parse(text);
  const t2 = performance.now();
  // What the page's flows call: the same, plus the tree handed to the worker.
  const r = await window.api.restoreFolder(arguments[0]);
  const t3 = performance.now();
  done([t3 - t2, t1 - t0, t2 - t1, text.length, r.tree.length]);
})().catch((e) => done(String(e)));
"""

OPTION = """
const item = [...document.querySelectorAll('.tree-options-item')]
  .find((b) => b.textContent.endsWith(arguments[0]));
const t = performance.now();
item.click();
return performance.now() - t;
"""

TREE_PATHS = """
const out = [];
const walk = (l) => { for (const e of l) { if (e.type === 'file') out.push(e.path);
                                           if (e.children) walk(e.children); } };
walk(window.__lastTree || []);
return arguments.length > 0 ? (arguments[0] === null ? out.length : out.includes(arguments[0])) : out;
"""


def median(v):
    return statistics.median(v)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--binary", required=True)
    ap.add_argument("--runs", type=int, default=5)
    args = ap.parse_args()
    work = tempfile.mkdtemp(prefix="tree-bench-")
    ws = os.path.join(work, "ws")
    make_workspace(ws)
    subprocess.run(["find", ws, "-printf", "%y %T@ %p\n"], stdout=subprocess.DEVNULL, check=True)
    with harness.Desktop(work) as desktop:
        app = harness.Program(os.path.abspath(args.binary), desktop, work,
                              ready_script=harness.Program.REAL_READY_SCRIPT)
        session = {"lastFolder": ws, "lastFile": None, "viewMode": "edit", "expandedDirs": [],
                   "sidebarMode": "tree", "flatSortOrder": "name", "openTabs": [],
                   "activeTabIndex": 0, "sidebarSource": "local", "gistExpandedIds": [],
                   "openGistTabs": [], "activeGistTabIndex": 0, "showEmptyFolders": True}
        with open(os.path.join(app.data_dir(), "session.json"), "w") as f:
            json.dump(session, f)
        app.start()
        try:
            harness.wait_until(lambda: app.script(
                "return document.querySelectorAll('.tree-view .tree-item').length > 0"),
                timeout=60, what="the restored tree")
            app.script(GAP_MONITOR)

            finds, calls, handovers, parses = [], [], [], []
            for _ in range(args.runs):
                s = time.perf_counter()
                subprocess.run(["find", ws, "-printf", "%y %T@ %p\n"], stdout=subprocess.DEVNULL,
                               check=True)
                finds.append((time.perf_counter() - s) * 1000)
                call, handover, parse, size, _ = app.script_async(OPEN, ws)
                calls.append(call)
                handovers.append(handover)
                parses.append(parse)
            print(f"open: find median_ms={median(finds):.1f}; restore_folder answered in the page "
                  f"median_ms={median(calls):.1f} (of which: scan, JSON text and hand-over "
                  f"median_ms={median(handovers):.1f}, JSON.parse of {size} chars "
                  f"median_ms={median(parses):.1f})")

            # Drawing the whole tree from the model: every folder opened, then closed.
            app.script("document.querySelector('.tree-options-btn').click()")
            expand, collapse = [], []
            for _ in range(args.runs):
                expand.append(app.script(OPTION, "Expand All"))
                app.script("document.querySelector('.tree-options-btn').click()")
                collapse.append(app.script(OPTION, "Collapse All"))
                app.script("document.querySelector('.tree-options-btn').click()")
            app.script(OPTION, "Expand All")
            rows = app.script("return document.querySelectorAll('.tree-view .tree-item').length")
            print(f"tree drawn: Expand All median_ms={median(expand):.1f}; Collapse All "
                  f"median_ms={median(collapse):.1f} ({rows} rows in the DOM)")

            lat = []
            app.script("window.__gap.max = 0")
            for i in range(args.runs):
                path = os.path.join(ws, "area0", f"single{i}.md")
                s = time.perf_counter()
                with open(path, "w") as f:
                    f.write("# one\n")
                harness.wait_until(lambda: app.script(TREE_PATHS, path), timeout=20,
                                   what="the new note in the tree", interval=0.01)
                lat.append((time.perf_counter() - s) * 1000)
            gap = app.script("return window.__gap.max")
            print(f"one change: write to row median_ms={median(lat):.1f} (300 ms quiet period "
                  f"included); longest page task ms={gap:.1f}")

            app.script("window.__gap.max = 0; window.__trees = 0")
            s = time.perf_counter()
            for i in range(1000):
                with open(os.path.join(ws, f"area{i % 10}", f"burst{i}.md"), "w") as f:
                    f.write("# burst\n")
            want = disk_files(ws)
            harness.wait_until(lambda: app.script(TREE_PATHS, None) == len(want), timeout=60,
                               what="the tree as large as the disk", interval=0.05)
            harness.check(set(app.script(TREE_PATHS)) == want, "the tree differs from the disk")
            took = (time.perf_counter() - s) * 1000
            gap, trees = app.script("return [window.__gap.max, window.__trees]")
            print(f"burst of 1,000: tree equal to the disk after ms={took:.0f} ({trees} tree "
                  f"updates); longest page task ms={gap:.1f}")

            flat, back = [], []
            for _ in range(args.runs):
                flat.append(app.script("const t = performance.now();"
                                       " document.querySelector('.sidebar-btn[data-mode=flat]')"
                                       ".click(); return performance.now() - t"))
                back.append(app.script("const t = performance.now();"
                                       " document.querySelector('.sidebar-btn[data-mode=tree]')"
                                       ".click(); return performance.now() - t"))
            print(f"flat list: switch median_ms={median(flat):.1f}; back to the tree "
                  f"median_ms={median(back):.1f}")
        finally:
            app.stop()


if __name__ == "__main__":
    main()
