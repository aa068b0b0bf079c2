#!/usr/bin/env python3
"""Preview and typing benchmark in the real window (WebKitGTK under Xvfb with openbox,
through the end-to-end harness).

    bench/preview/run.py --binary build/release/src/quillet [--runs 3] [-k NAME]

Measures, as medians over the runs:
- open to preview shown: a document opened from the side bar in the split or preview
  view, until the preview holds its blocks and a frame has been drawn (in the edit view,
  until the editor shows the text); "whole" until the preview holds every block; "busy"
  until the program's processes are idle again (the end of the last 100 ms in which they
  used more than 10 % of one core, from per-thread run time); the web process's PSS and
  RSS once the program has been quiet for 3 s, and its peak RSS (VmHWM);
- typing: real keys (xdotool) at the end of a document; per key the time from the key
  event to the next frame, and the longest gap between frames (an upper bound of the
  longest task) while typing;
- documents: a 1 MB mixed document, tables of 300 columns by 400 and 2,000 rows,
  10,000 nested block quotes and a 4.4 KB document.
The documents come from renderer/tests/support/big-docs.js (the page tests use the same).
"""

import argparse
import importlib.util
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
import harness  # noqa: E402


def _load_startup():
    spec = importlib.util.spec_from_file_location("startup_bench", os.path.join(HERE, "..", "startup", "run.py"))
    mod = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(mod)
    return mod


startup = _load_startup()

DOCS = {
    "big.md": "mixedDocument(1 << 20)",
    "small.md": "mixedDocument(4500)",
    "wide400.md": "wideTable(300, 400)",
    "wide2000.md": "wideTable(300, 2000)",
    "quotes.md": "nestedQuotes(10000)",
}

# A frame monitor and a key-to-frame recorder, installed once per program.
MONITOR = """
if (!window.__bench) {
  const b = { gaps: [], keys: [], last: performance.now(), on: false };
  window.__bench = b;
  const loop = (t) => { if (b.on) b.gaps.push(t - b.last); b.last = t; requestAnimationFrame(loop); };
  requestAnimationFrame(loop);
  document.addEventListener("keydown", (e) => {
    if (!b.on) return;
    const t0 = performance.now();
    requestAnimationFrame(() => b.keys.push(performance.now() - t0));
  }, true);
}
const b = window.__bench;
b.gaps = []; b.keys = []; b.last = performance.now(); b.on = true;
"""


def write_docs(ws):
    lib = os.path.join(ROOT, "renderer", "tests", "support", "big-docs.js")
    script = ("import(%s).then((m) => { const fs = require('fs'); const out = %s;"
              " for (const [name, expr] of Object.entries(out)) fs.writeFileSync(%s + '/' + name,"
              " new Function('m', 'with (m) return ' + expr)(m)); })"
              % (json.dumps(lib), json.dumps(DOCS), json.dumps(ws)))
    subprocess.run(["node", "-e", script], check=True)


def seed(app, ws, view_mode):
    session = {
        "lastFolder": ws, "lastFile": None, "viewMode": view_mode, "expandedDirs": [],
        "sidebarMode": "tree", "flatSortOrder": "name", "openTabs": [], "activeTabIndex": 0,
        "sidebarSource": "local", "gistExpandedIds": [], "openGistTabs": [],
        "activeGistTabIndex": 0, "showEmptyFolders": False,
    }
    os.makedirs(app.data_dir(), exist_ok=True)
    with open(os.path.join(app.data_dir(), "session.json"), "w", encoding="utf-8") as f:
        json.dump(session, f)


def script_async(app, source, *args, timeout=300):
    """WebDriver's asynchronous execute with a long time limit (a blocked page answers late)."""
    app._request("POST", f"/session/{app.session}/timeouts", {"script": timeout * 1000})
    return app._request("POST", f"/session/{app.session}/execute/async",
                        {"script": source, "args": list(args)}, timeout=timeout + 10)


def open_and_time(app, path, timeout_ms=240000, view="preview"):
    """Clicks the file in the side bar. Returns ms until the preview holds blocks and a frame
    is drawn, ms until the whole preview is in, the longest gap between frames meanwhile and
    how many gaps were over 50 ms. In the edit view the editor's lines stand for the preview's
    blocks."""
    return script_async(app, """
const [path, timeout, edit, done] = arguments;
const item = document.querySelector(`.tree-view .tree-item[data-path="${CSS.escape(path)}"]`);
const content = edit ? document.querySelector('#editor-pane .cm-content') : document.querySelector('.preview-content');
if (!edit) content.replaceChildren();
let last = performance.now(), maxGap = 0, over50 = 0, on = true;
const frame = (t) => { maxGap = Math.max(maxGap, t - last); if (t - last > 50) over50++; last = t; if (on) requestAnimationFrame(frame); };
requestAnimationFrame(frame);
const t0 = performance.now();
let shown = -1;
item.click();
const poll = () => {
  const tab = document.querySelector('#tab-bar .tab.active');
  const mine = tab && tab.dataset.path === path && (edit ? content.textContent.length > 0 : content.childElementCount > 0);
  if (mine && shown < 0) requestAnimationFrame(() => requestAnimationFrame(() => (shown = performance.now() - t0)));
  if (mine && shown >= 0 && !content.hasAttribute('aria-busy')) {
    requestAnimationFrame(() => requestAnimationFrame(() => {
      on = false;
      done({shown, whole: performance.now() - t0, max_gap: maxGap, gaps_over_50: over50});
    }));
  } else if (performance.now() - t0 > timeout) { on = false; done({shown, whole: -1, max_gap: maxGap, gaps_over_50: over50}); }
  else setTimeout(poll, 5);
};
poll();""", path, timeout_ms, view == "edit")


class BusyTime:
    """Watches the program's process tree from now on: until_idle() waits until it has been
    idle for a second and returns the end of its last busy 100 ms, in ms from the start."""

    def __init__(self, pid):
        self._watch = startup.BusyWatch(pid)
        self._start = time.monotonic()
        self._last_busy = self._start
        self._done = threading.Event()
        self._thread = threading.Thread(target=self._run, daemon=True)
        self._thread.start()

    def _run(self):
        while not self._done.wait(0.1):
            if self._watch.busy():
                self._last_busy = time.monotonic()

    def until_idle(self, quiet=1.0, limit=120.0):
        deadline = time.monotonic() + limit
        while time.monotonic() - self._last_busy < quiet and time.monotonic() < deadline:
            time.sleep(0.1)
        self.stop()
        return (self._last_busy - self._start) * 1000

    def stop(self):
        self._done.set()
        self._thread.join()


def web_memory(pid):
    """The web process's PSS and RSS now and its peak RSS, in MiB."""
    for p in startup.descendants(pid):
        try:
            with open(f"/proc/{p}/comm") as f:
                if not f.read().startswith("WebKitWebProces"):
                    continue
            out = {}
            with open(f"/proc/{p}/smaps_rollup") as f:
                for line in f:
                    if line.startswith(("Pss:", "Rss:")):
                        out["web_" + line.split(":")[0].lower()] = int(line.split()[1]) / 1024
            with open(f"/proc/{p}/status") as f:
                for line in f:
                    if line.startswith("VmHWM:"):
                        out["web_peak_rss"] = int(line.split()[1]) / 1024
            return out
        except OSError:
            continue
    return {}


def scroll_and_measure(app, frames=150, step=400):
    """Scrolls the preview a step per frame; the gaps between frames (median, p90, longest)."""
    gaps = script_async(app, """
const [frames, step, done] = arguments;
const pane = document.querySelector('.preview-pane');
pane.scrollTop = 0;
const gaps = [];
let last = null;
const frame = (t) => {
  if (last !== null) gaps.push(t - last);
  last = t;
  if (gaps.length >= frames) return done(gaps);
  pane.scrollTop += step;
  requestAnimationFrame(frame);
};
requestAnimationFrame(frame);""", frames, step)
    gaps.sort()
    return {"frame_median": statistics.median(gaps), "frame_p90": gaps[int(0.9 * (len(gaps) - 1))],
            "max_gap": max(gaps), "gaps_over_50": sum(1 for g in gaps if g > 50)}


def type_and_measure(app, keys=60):
    app.script("""const c = document.querySelector('#editor-pane .cm-content'); c.focus();""")
    app.press("ctrl+End")
    time.sleep(0.5)
    app.script(MONITOR)
    text = ("typing goes on " * 10)[:keys]
    for ch in text:
        app.type_text(ch)
        time.sleep(0.06)
    time.sleep(1.5)
    data = app.script("const b = window.__bench; b.on = false; return {keys: b.keys, gaps: b.gaps};")
    keys_ms = sorted(data["keys"])
    gaps = data["gaps"]
    p90 = keys_ms[int(0.9 * (len(keys_ms) - 1))] if keys_ms else float("nan")
    return {
        "median": statistics.median(keys_ms) if keys_ms else float("nan"),
        "p90": p90,
        "max_gap": max(gaps) if gaps else float("nan"),
        "gaps_over_50": sum(1 for g in gaps if g > 50),
        "keys": len(keys_ms),
    }


CASES = [
    # name, view, document, what is measured
    ("open 1 MB, split", "split", "big.md", "open"),
    ("open 4.4 KB, split", "split", "small.md", "open"),
    ("scroll 1 MB preview", "preview", "big.md", "scroll"),
    ("render table 300x400", "preview", "wide400.md", "open"),
    ("render table 300x2000", "preview", "wide2000.md", "open"),
    ("render 10,000 nested quotes", "preview", "quotes.md", "open"),
    ("render 10,000 quotes, split", "split", "quotes.md", "open"),
    ("open 10,000 quotes, edit", "edit", "quotes.md", "open"),
    ("typing 1 MB, edit", "edit", "big.md", "type"),
    ("typing 1 MB, split", "split", "big.md", "type"),
    ("typing 4.4 KB, split", "split", "small.md", "type"),
]


def one_case(binary, workdir, desktop, case):
    """One case in a freshly started program: a page stuck in one case spoils no other."""
    name, view, doc, kind = case
    ws = os.path.join(workdir, "ws")
    if not os.path.isdir(ws):
        os.makedirs(ws)
        write_docs(ws)
    app = harness.Program(binary, desktop, tempfile.mkdtemp(dir=workdir),
                          ready_script=harness.Program.REAL_READY_SCRIPT)
    seed(app, ws, view)
    app.start()
    try:
        harness.wait_until(lambda: app.script(
            "return document.querySelectorAll('.tree-view .tree-item[data-path]').length >= 5"),
            timeout=90, what="the tree")
        time.sleep(SETTLE_S)
        pid = app.pid()
        busy = BusyTime(pid)
        opened = open_and_time(app, os.path.join(ws, doc), timeout_ms=OPEN_LIMIT_S * 1000, view=view)
        if kind == "open":
            out = {k: (v if v >= 0 else float("inf")) for k, v in opened.items()}
            out["busy"] = busy.until_idle()
            # Memory in the state the note stays in: the program quiet for a few seconds.
            time.sleep(MEMORY_AFTER_QUIET_S - 1.0)
            out.update(web_memory(pid))
            return out
        busy.stop()
        time.sleep(1.0)
        if kind == "scroll":
            return scroll_and_measure(app)
        return type_and_measure(app)
    finally:
        app.stop()


OPEN_LIMIT_S = 120
# The web process's memory is read once the program has been quiet this long (s).
MEMORY_AFTER_QUIET_S = 3.0
# The program settles after start-up (late chunks, the first garbage collection) before a file opens.
SETTLE_S = 1.5


def runs(values, key):
    """The value of each run, as listed in the report."""
    return ", ".join("timeout" if v.get(key) == float("inf") else f"{v.get(key, float('nan')):.0f}" for v in values)


def report(name, values):
    if not values:
        print(f"{name:32s} no result", flush=True)
    elif isinstance(values[0], dict) and "whole" in values[0]:
        med = {k: statistics.median(v[k] for v in values) for k in values[0]}
        print(f"{name:32s} shown {med['shown']:.0f} ms (runs: {runs(values, 'shown')}), whole {med['whole']:.0f} ms"
              f" (runs: {runs(values, 'whole')}), busy {med['busy']:.0f} ms (runs: {runs(values, 'busy')});"
              f" longest frame gap {med['max_gap']:.0f} ms (runs: {runs(values, 'max_gap')});"
              f" gaps over 50 ms {med['gaps_over_50']:.0f}", flush=True)
        if "web_pss" in med:
            print(f"{'':32s} web process PSS {med['web_pss']:.0f} MiB (runs: {runs(values, 'web_pss')}),"
                  f" RSS {med['web_rss']:.0f} MiB (runs: {runs(values, 'web_rss')}),"
                  f" peak RSS {med['web_peak_rss']:.0f} MiB (runs: {runs(values, 'web_peak_rss')})", flush=True)
    elif isinstance(values[0], dict) and "frame_median" in values[0]:
        med = {k: statistics.median(v[k] for v in values) for k in values[0]}
        print(f"{name:32s} frame median {med['frame_median']:.1f} ms, p90 {med['frame_p90']:.1f} ms;"
              f" longest {med['max_gap']:.0f} ms (runs: {runs(values, 'max_gap')}); gaps over 50 ms {med['gaps_over_50']:.0f}", flush=True)
    elif isinstance(values[0], dict):
        med = {k: statistics.median(v[k] for v in values) for k in values[0]}
        print(f"{name:32s} key to frame median {med['median']:.1f} ms, p90 {med['p90']:.1f} ms;"
              f" longest frame gap {med['max_gap']:.0f} ms"
              f" (runs: {runs(values, 'max_gap')});"
              f" gaps over 50 ms {med['gaps_over_50']:.0f} ({med['keys']:.0f} keys)", flush=True)
    else:
        shown = ", ".join("timeout" if v == float("inf") else f"{v:.0f}" for v in values)
        print(f"{name:32s} {statistics.median(values):.0f} ms  (runs: {shown})", flush=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("-k", dest="pattern", default="")
    opts = parser.parse_args()
    binary = os.path.abspath(opts.binary)
    workdir = tempfile.mkdtemp(prefix="quillet-bench-preview-")
    results = {}
    print(f"preview benchmark, real window, medians of {opts.runs} runs", flush=True)
    try:
        with harness.Desktop(workdir) as desktop:
            docs_dir = tempfile.mkdtemp(dir=workdir)
            for case in CASES:
                name = case[0]
                if opts.pattern and opts.pattern not in name:
                    continue
                values = []
                for _ in range(opts.runs):
                    try:
                        values.append(one_case(binary, docs_dir, desktop, case))
                    except Exception as e:  # a page that stopped answering
                        print(f"  {name}: run failed: {e}", flush=True)
                        values.append(None)
                report(name, [v for v in values if v is not None])
    finally:
        shutil.rmtree(workdir, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
