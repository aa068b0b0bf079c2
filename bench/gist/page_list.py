#!/usr/bin/env python3
"""Page benchmark of the gist list in the real window, against the fake GitHub binary with
1,000 gists (127.0.0.1 only).

    bench/gist/page_list.py --binary build/release/src/quillet \
        --fake build/release/tests/fake_github/fake_github [--runs 5]

The program runs under a private Xvfb with openbox (the end-to-end harness). Figures:
- gist_list round trip from the page (`window.api.gistList()`), next to a round trip of a
  command with a tiny answer (gist_auth_status), the answer's JSON size, and the page's
  own JSON.parse of that text;
- the longest page task while a bare gist_list call is answered (the answer's delivery);
- swapping the drawn list for a wholly different one of the same size (every gist renamed on
  the fake, then a gist_sync sent from outside the page, whose "gist:synced" makes the page
  list once): the longest page task while the new list arrives and is drawn, seen by a
  timer chain in the page (the gap between timers that should run back to back);
- scrolling the list: a scroll step to its second frame, next to two frames without one.
"""
import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "e2e"))
import harness  # noqa: E402

ROUND_TRIP_JS = """
const done = arguments[arguments.length - 1];
(async () => {
  const runs = arguments[0];
  const list = [], tiny = [];
  let text = "";
  for (let i = 0; i < runs; i++) {
    let t0 = performance.now();
    const answer = await window.api.gistList();
    list.push(performance.now() - t0);
    text = JSON.stringify(answer);
    t0 = performance.now();
    await window.api.gistAuthStatus();
    tiny.push(performance.now() - t0);
  }
  const parse = [];
  for (let i = 0; i < runs; i++) {
    const t0 = performance.now();
    JSON.parse(text);
    parse.push(performance.now() - t0);
  }
  done({ list, tiny, parse, bytes: text.length });
})().catch((e) => done({ error: String(e) }));
"""

MONITOR_START_JS = """
window.__gaps = [];
window.__monitor = true;
let last = performance.now();
const tick = () => {
  const now = performance.now();
  window.__gaps.push(now - last);
  last = now;
  if (window.__monitor) setTimeout(tick, 0);
};
setTimeout(tick, 0);
"""

SCROLL_JS = """
const done = arguments[arguments.length - 1];
(async () => {
  const list = document.querySelector('.gist-tree-list');
  const frame = () => new Promise((r) => requestAnimationFrame(() => r()));
  const times = [], idle = [];
  list.scrollTop = 0;
  await frame();
  for (let i = 0; i < arguments[0]; i++) {
    const t0 = performance.now();
    await frame();
    await frame();
    idle.push(performance.now() - t0);
  }
  for (let i = 0; i < arguments[0]; i++) {
    const t0 = performance.now();
    list.scrollTop += list.clientHeight * 1.5;
    await frame();
    await frame();
    times.push(performance.now() - t0);
  }
  done({ times, idle, rows: document.querySelectorAll('.gist-item').length });
})().catch((e) => done({ error: String(e) }));
"""


def median(xs):
    return statistics.median(xs) if xs else float("nan")


def first_name(app):
    return app.script("const n = document.querySelector('.gist-directory .gist-name');"
                      " return n ? n.textContent : null")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--binary", required=True)
    ap.add_argument("--fake", required=True)
    ap.add_argument("--gists", type=int, default=1000)
    ap.add_argument("--runs", type=int, default=5)
    args = ap.parse_args()

    fake = subprocess.Popen([args.fake, "--gists", str(args.gists)], stdin=subprocess.PIPE,
                            stdout=subprocess.PIPE, text=True)
    line = fake.stdout.readline().split()
    base = f"http://127.0.0.1:{line[1]}"
    env = {"QUILLET_GITHUB_API_URL": base, "QUILLET_GITHUB_WEB_URL": base,
           "QUILLET_KEYRING_SERVICE": f"com.quillet.bench.{os.getpid()}"}
    work = tempfile.mkdtemp(prefix="gist-bench-")
    with harness.Desktop(work) as desktop:
        app = harness.Program(os.path.abspath(args.binary), desktop, work, env,
                              ready_script=harness.Program.REAL_READY_SCRIPT).start()
        try:
            app.script("document.querySelector(\".sidebar-source-tab[data-source='gists']\").click()")
            app.script("document.querySelector('.gist-auth-btn').click()")
            harness.wait_until(lambda: app.script(
                "return document.getElementById('status-message').textContent") == "Gists synced",
                timeout=300, interval=0.2, what="the first sync")
            print(f"load average: {os.getloadavg()[0]:.2f}")

            r = app.script_async(ROUND_TRIP_JS, 15)
            if "error" in r:
                raise SystemExit(r["error"])
            print(f"gist_list round trip ({args.gists} gists, {r['bytes']} bytes of JSON): "
                  f"median {median(r['list']):.2f} ms, max {max(r['list']):.2f} ms")
            print(f"gist_auth_status round trip: median {median(r['tiny']):.2f} ms")
            print(f"JSON.parse of the answer in the page: median {median(r['parse']):.2f} ms")

            bare = []
            for _ in range(args.runs):
                app.script(MONITOR_START_JS)
                app.script_async("const done = arguments[arguments.length - 1];"
                                 " window.api.gistList().then(() => setTimeout(done, 50));")
                bare.append(max(app.script("window.__monitor = false; return window.__gaps")))
            print(f"gist_list call alone (no redraw), longest page task: median {median(bare):.1f} ms")

            worst = []
            for run in range(args.runs):
                suffix = f" r{run}"
                urllib_post(base + "/_fake/rename-all", {"suffix": suffix})
                app.script(MONITOR_START_JS)
                # Synchronised from outside the page: its only work is the one re-list on
                # "gist:synced" (the answer's delivery and the redraw).
                app.invoke("gist_sync")
                harness.wait_until(lambda: (first_name(app) or "").endswith(suffix), timeout=300,
                                   interval=0.1, what="the renamed list")
                gaps = app.script("window.__monitor = false; return window.__gaps")
                worst.append(max(gaps))
                print(f"  swap {run + 1}: longest page task {max(gaps):.1f} ms over "
                      f"{len(gaps)} timer turns (load {os.getloadavg()[0]:.2f})")
            print(f"list swap (one re-list with a new list), longest page task: median "
                  f"{median(worst):.1f} ms, max {max(worst):.1f} ms")

            s = app.script_async(SCROLL_JS, 20)
            if "error" in s:
                raise SystemExit(s["error"])
            print(f"scroll step to its second frame: median {median(s['times']):.1f} ms, "
                  f"max {max(s['times']):.1f} ms (two frames without scrolling: median "
                  f"{median(s['idle']):.1f} ms); {s['rows']} rows in the DOM")
        finally:
            app.stop()
    fake.stdin.close()
    fake.wait(timeout=10)


def urllib_post(url, body):
    req = urllib.request.Request(url, data=json.dumps(body).encode(), method="POST",
                                 headers={"Content-Type": "application/json"})
    with urllib.request.urlopen(req, timeout=10) as resp:
        resp.read()


if __name__ == "__main__":
    main()
