#!/usr/bin/env python3
"""Start-up benchmark: a bare GTK+WebKitGTK window built here from bare.c against the program
restoring a 4.4 KB document in the split view and in the preview view, in the same run.

    bench/startup/run.py --binary build/release/src/quillet [--runs 5] [--idle 6] [--before OTHER]

With --before, another build of the program (say, of the commit before a change) is measured
in the same runs, each of its starts right after the same start of the given one.

Per process tree, as medians over the runs:
- first script: the bare page's script message; the program's first command, which the bridge
  logs at trace level (QUILLET_LOG=quillet::shell::bridge=trace);
- page ready: the program's last start-up command (the restored document's read_file), after
  which the page only fills the editor and the preview and shows itself; the bare window is
  ready at its first script;
- preview drawn: the first frame on the screen that shows the restored document's preview,
  seen by painted.c (built here), which reads a rectangle of the preview from the screen
  every 4 ms until it holds text (400 pixels 24 levels off the background: a frame or two
  into the page's 120 ms fade-in);
- the run time of the web process's main thread up to the first script (bare window) or up to
  the preview drawn (the program): the page's own work, less bent by a loaded machine;
- idle: the end of the last 100 ms in which the processes used more than 10 % of one core,
  watched for --idle seconds after the first script (run time per thread from schedstat);
- PSS summed over the main process and its WebKit processes (smaps_rollup), also shown per
  process, and RSS.
The entry file's commit and the end of the page load are shown beside them. Runs under a
private Xvfb.
"""

import argparse
import json
import math
import os
import random
import select
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(os.path.join(HERE, "..", ".."))
# Debug records of the program, reported as milestones on the way to its first command.
MILESTONES = {b"page load committed": "entry file committed", b"page load finished": "page loaded"}


def start_xvfb():
    """Xvfb on a free display number, returned once it accepts clients."""
    for _ in range(20):
        n = random.randint(100, 2000)
        if os.path.exists(f"/tmp/.X{n}-lock") or os.path.exists(f"/tmp/.X11-unix/X{n}"):
            continue
        proc = subprocess.Popen(["Xvfb", f":{n}", "-screen", "0", "1920x1080x24", "-nolisten",
                                 "tcp"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                start_new_session=True)
        deadline = time.monotonic() + 15
        while proc.poll() is None and time.monotonic() < deadline:
            if subprocess.run(["xprop", "-display", f":{n}", "-root", "-len", "0"],
                              capture_output=True).returncode == 0:
                return proc, f":{n}"
            time.sleep(0.1)
        proc.kill()
        proc.wait()
    raise SystemExit("Xvfb did not start")


def build_helper(workdir, name, packages):
    flags = subprocess.run(["pkg-config", "--cflags", "--libs", *packages],
                           capture_output=True, text=True, check=True).stdout.split()
    out = os.path.join(workdir, name)
    subprocess.run(["cc", "-O2", "-Wall", "-Wextra", "-o", out, os.path.join(HERE, name + ".c"),
                    *flags], check=True)
    return out


# The rectangle painted.c watches: text of the preview's first screen in a 1200 x 800 window at
# the screen's corner, in the split view as in the preview view; what counts as drawn there.
PREVIEW_RECT = ("780", "110", "340", "280")
INK_DELTA, INK_PIXELS = "24", "400"


def descendants(pid):
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                ppid = int(f.read().rsplit(")", 1)[1].split()[1])
        except (OSError, IndexError, ValueError):
            continue
        children.setdefault(ppid, []).append(int(entry))
    out, todo = [], [pid]
    while todo:
        p = todo.pop()
        out.append(p)
        todo.extend(children.get(p, []))
    return out


def memory_kib(pid):
    """(PSS, RSS, PSS by process name) in KiB summed over the process and its descendants;
    the main process is named "main"."""
    pss = rss = 0
    by_name = {}
    for p in descendants(pid):
        try:
            with open(f"/proc/{p}/comm") as f:
                name = "main" if p == pid else f.read().strip()
            with open(f"/proc/{p}/smaps_rollup") as f:
                for line in f:
                    if line.startswith("Pss:"):
                        kib = int(line.split()[1])
                        pss += kib
                        by_name[name] = by_name.get(name, 0) + kib
                    elif line.startswith("Rss:"):
                        rss += int(line.split()[1])
        except OSError:
            pass
    return pss, rss, by_name


def web_main_cpu_s(pid):
    """Run time (s) of the main threads of the web processes under the process."""
    total = 0
    for p in descendants(pid):
        try:
            with open(f"/proc/{p}/comm") as f:
                if not f.read().startswith("WebKitWebProces"):
                    continue
            with open(f"/proc/{p}/task/{p}/schedstat") as f:
                total += int(f.read().split()[0])
        except (OSError, IndexError, ValueError):
            pass
    return total / 1e9


def cpu_ns_by_thread(pid):
    """Nanoseconds on a CPU per live thread of the process tree (schedstat: exact, unlike ticks,
    which charge a whole 10 ms tick to whichever thread the timer interrupt finds)."""
    out = {}
    for p in descendants(pid):
        try:
            tids = os.listdir(f"/proc/{p}/task")
        except OSError:
            continue
        for t in tids:
            try:
                with open(f"/proc/{p}/task/{t}/schedstat") as f:
                    out[(p, t)] = int(f.read().split()[0])
            except (OSError, IndexError, ValueError):
                pass
    return out


class BusyWatch:
    """Whether the process tree used more than `share` of one core since the last call: exact
    per-thread run time; a thread that ended is charged what it ran up to the last call."""

    def __init__(self, pid, share=0.10):
        self.pid, self.share = pid, share
        self.last = cpu_ns_by_thread(pid)
        self.at = time.monotonic()

    def busy(self):
        now_at = time.monotonic()
        now = cpu_ns_by_thread(self.pid)
        used = sum(max(0, v - self.last.get(k, 0)) for k, v in now.items())
        busy = used / 1e9 / max(1e-6, now_at - self.at) > self.share
        self.last, self.at = now, now_at
        return busy


def write_session(home, folder, doc, mode):
    data = os.path.join(home, "data", "com.quillet.app")
    os.makedirs(data, exist_ok=True)
    session = {
        "lastFolder": folder, "lastFile": doc, "viewMode": mode, "expandedDirs": [],
        "sidebarMode": "tree", "flatSortOrder": "name",
        "openTabs": [{"filePath": doc, "scrollTop": 1}], "activeTabIndex": 0,
    }
    with open(os.path.join(data, "session.json"), "w", encoding="utf-8") as f:
        json.dump(session, f)


def write_document(workdir):
    folder = os.path.join(workdir, "notes")
    os.makedirs(folder)
    doc = os.path.join(folder, "small.md")
    lib = os.path.join(ROOT, "renderer", "tests", "support", "big-docs.js")
    subprocess.run(["node", "-e", "import(%s).then((m) => require('fs').writeFileSync(%s,"
                    " m.mixedDocument(4500)))" % (json.dumps(lib), json.dumps(doc))], check=True)
    return folder, doc


def measure(cmd, env, marker, idle, milestones=(), ready_marker=None, watcher=None):
    start = time.monotonic()
    # The watcher starts first: the screen is read from before the window exists.
    watch_proc = None
    if watcher is not None:
        watch_proc = subprocess.Popen([*watcher, "4", "30"], env=env, stdout=subprocess.PIPE,
                                      start_new_session=True)
    proc = subprocess.Popen(cmd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                            start_new_session=True)
    first = ready = drawn = web_cpu = None
    seen = {}
    buf = b""
    busy_until = None
    watch = BusyWatch(proc.pid)
    last_sample = start
    end = start + 60
    while time.monotonic() < end:
        streams = [proc.stderr] + ([watch_proc.stdout] if watch_proc and drawn is None else [])
        readable = select.select(streams, [], [], 0.05)[0]
        if watch_proc is not None and watch_proc.stdout in readable:
            line = watch_proc.stdout.readline().split()
            drawn = float(line[1]) - start if len(line) == 2 else -1.0
            if drawn < 0:
                print(f"preview watcher ended with {watch_proc.wait()}", file=sys.stderr)
            web_cpu = web_main_cpu_s(proc.pid)
            readable.remove(watch_proc.stdout)
        if readable:
            chunk = os.read(proc.stderr.fileno(), 65536)
            if chunk:
                buf += chunk
                now = time.monotonic() - start
                for m in milestones:
                    if m in buf and m not in seen:
                        seen[m] = now
                if first is None and marker in buf:
                    first = now
                    if watch_proc is None:
                        web_cpu = web_main_cpu_s(proc.pid)
                    end = time.monotonic() + idle
                if ready_marker is not None and ready_marker in buf:
                    ready = now
                    buf = buf.replace(ready_marker, b"")
                buf = buf[-4096:]
            elif proc.poll() is not None:
                break
        t = time.monotonic()
        if t - last_sample >= 0.1:
            if watch.busy():
                busy_until = t - start
            last_sample = t
    pss, rss, by_name = memory_kib(proc.pid)
    if watch_proc is not None:
        if watch_proc.poll() is None:
            watch_proc.kill()
        watch_proc.wait()
        watch_proc.stdout.close()
    os.killpg(proc.pid, signal.SIGTERM)
    try:
        proc.wait(10)
    except subprocess.TimeoutExpired:
        os.killpg(proc.pid, signal.SIGKILL)
        proc.wait()
    if first is None:
        raise SystemExit(f"{cmd[0]}: no first script seen:\n{buf.decode(errors='replace')[-2000:]}")
    if watcher is not None and (drawn is None or drawn < 0):
        print(f"{cmd[0]}: no preview drawn within {idle} s of the first script", file=sys.stderr)
        drawn = math.inf
    return {"first": first, "ready": ready if ready is not None else first, "drawn": drawn,
            "web_cpu": web_cpu,
            "idle": busy_until or first, "pss": pss / 1024, "rss": rss / 1024, "seen": seen,
            "pss_by_name": {k: v / 1024 for k, v in by_name.items()}}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--idle", type=float, default=6.0)
    parser.add_argument("--before", help="another build of the program, measured beside it")
    opts = parser.parse_args()
    workdir = tempfile.mkdtemp(prefix="quillet-bench-")
    xvfb, display = start_xvfb()
    try:
        bare = build_helper(workdir, "bare", ["webkit2gtk-4.1", "gtk+-3.0"])
        painted = [build_helper(workdir, "painted", ["x11", "xext"]), *PREVIEW_RECT, INK_DELTA,
                   INK_PIXELS]
        folder, doc = write_document(workdir)
        base_env = dict(os.environ, DISPLAY=display, NO_AT_BRIDGE="1", GTK_A11Y="none")
        base_env.pop("QUILLET_AUTOMATION", None)
        bare_name = "bare GTK+WebKitGTK window"
        binaries = {"": os.path.abspath(opts.binary)}
        if opts.before:
            binaries["before, "] = os.path.abspath(opts.before)
        modes = {(mode, tag): f"{tag}quillet, 4.4 KB in {mode}" for mode in ("split", "preview")
                 for tag in binaries}
        names = (bare_name, *modes.values())
        results = {name: [] for name in names}
        for i in range(opts.runs):
            home = tempfile.mkdtemp(prefix="home-", dir=workdir)
            env = dict(base_env, HOME=home, XDG_DATA_HOME=os.path.join(home, "data"),
                       XDG_CACHE_HOME=os.path.join(home, "cache"))
            results[bare_name].append(measure([bare], env, b"first-script", opts.idle))
            qenv = dict(env, QUILLET_LOG="info,quillet::shell::bridge=trace,"
                                         "quillet::shell::web_page=debug")
            for (mode, tag), name in modes.items():
                write_session(home, folder, doc, mode)
                results[name].append(
                    measure([binaries[tag]], qenv, b"command ", opts.idle,
                            MILESTONES, ready_marker=b"command read_file received",
                            watcher=painted))
        print(f"load average {os.getloadavg()[0]:.1f}; medians of {opts.runs} runs")
        print(f"{'':36} {'first script':>13} {'page ready':>11} {'preview drawn':>14} {'idle':>8}"
              f" {'PSS':>9} {'RSS':>9}")
        med = {}
        for name, runs in results.items():
            med[name] = {k: statistics.median(r[k] for r in runs)
                         for k in ("first", "ready", "idle", "pss", "rss")}
            m = med[name]
            drawn = [r["drawn"] for r in runs if r["drawn"] is not None]
            m["drawn"] = statistics.median(drawn) if drawn else None
            shown = f"{m['drawn']:>12.3f} s" if drawn else f"{'-':>14}"
            print(f"{name:36} {m['first']:>11.3f} s {m['ready']:>9.3f} s {shown} {m['idle']:>6.2f} s"
                  f" {m['pss']:>5.0f} MiB {m['rss']:>5.0f} MiB")
        for name, runs in results.items():
            first = ", ".join(f"{r['first']:.3f}" for r in runs)
            ready = ", ".join(f"{r['ready']:.3f}" for r in runs)
            line = f"  runs, {name}: first script {first} s; page ready {ready} s"
            if name != bare_name:
                drawn = ", ".join(f"{r['drawn']:.3f}" for r in runs)
                line += f"; preview drawn {drawn} s"
            print(line)
            cpu = [r["web_cpu"] for r in runs if r["web_cpu"] is not None]
            if cpu:
                until = "its first script" if name == bare_name else "the preview was drawn"
                each = ", ".join(f"{c:.3f}" for c in cpu)
                print(f"    web process main thread's run time until {until}:"
                      f" median {statistics.median(cpu):.3f} s (runs {each})")
        for name, runs in results.items():
            names_seen = sorted({n for r in runs for n in r["pss_by_name"]})
            parts = [f"{n} {statistics.median(r['pss_by_name'].get(n, 0) for r in runs):.0f}"
                     for n in names_seen]
            print(f"  PSS by process (MiB), {name}: {', '.join(parts)}")
        for name in modes.values():
            for m, label in MILESTONES.items():
                times = [r["seen"][m] for r in results[name] if m in r["seen"]]
                if times:
                    print(f"  {name}: {label:24} {statistics.median(times):>8.3f} s")
        b = med[bare_name]
        for name in modes.values():
            q = med[name]
            # Each run's quillet against the bare window started just before it.
            per_run = ", ".join(f"{r['drawn'] / br['first']:.2f}"
                                for r, br in zip(results[name], results[bare_name]))
            print(f"{name} / bare first script: preview drawn {q['drawn'] / b['first']:.2f}x"
                  f" (runs {per_run}), page ready {q['ready'] / b['first']:.2f}x,"
                  f" idle {q['idle'] / b['first']:.2f}x, PSS {q['pss'] / b['pss']:.2f}x"
                  f" ({q['pss']:.0f} MiB)")
    finally:
        xvfb.terminate()
        xvfb.wait()
        shutil.rmtree(workdir, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
