#!/usr/bin/env python3
"""Start-up benchmark: time from process start to the page's first script, and idle RSS
summed over the program and its WebKit processes; the same for a bare GTK+WebKitGTK window
built here from bare.c, in the same run.

    bench/startup/run.py --binary build/src/quillet [--runs 5] [--idle 5]

The program's first script is seen through its first command, which the bridge logs at
trace level (QUILLET_LOG=quillet::shell::bridge=trace); the entry file's commit and the end
of the page load are shown beside it. Runs under a private Xvfb.
"""

import argparse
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


def build_bare(workdir):
    flags = subprocess.run(["pkg-config", "--cflags", "--libs", "webkit2gtk-4.1", "gtk+-3.0"],
                           capture_output=True, text=True, check=True).stdout.split()
    out = os.path.join(workdir, "bare")
    subprocess.run(["cc", "-O2", "-o", out, os.path.join(HERE, "bare.c"), *flags], check=True)
    return out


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


def rss_kib(pid):
    total = 0
    for p in descendants(pid):
        try:
            with open(f"/proc/{p}/status") as f:
                for line in f:
                    if line.startswith("VmRSS:"):
                        total += int(line.split()[1])
        except OSError:
            pass
    return total


def measure(cmd, env, marker, idle, milestones=()):
    start = time.monotonic()
    proc = subprocess.Popen(cmd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                            start_new_session=True)
    first = None
    seen = {}
    deadline = start + 60
    buf = b""
    while first is None and time.monotonic() < deadline:
        if not select.select([proc.stderr], [], [], 1)[0]:
            if proc.poll() is not None:
                break
            continue
        chunk = os.read(proc.stderr.fileno(), 65536)
        if not chunk:
            break
        buf += chunk
        now = time.monotonic() - start
        for m in milestones:
            if m in buf and m not in seen:
                seen[m] = now
        if marker in buf:
            first = now
    # Keep draining stderr while idle so that the program never blocks on it.
    end = time.monotonic() + idle
    while time.monotonic() < end:
        if select.select([proc.stderr], [], [], 0.2)[0]:
            if not os.read(proc.stderr.fileno(), 65536):
                time.sleep(0.2)
    rss = rss_kib(proc.pid)
    os.killpg(proc.pid, signal.SIGTERM)
    try:
        proc.wait(10)
    except subprocess.TimeoutExpired:
        os.killpg(proc.pid, signal.SIGKILL)
        proc.wait()
    if first is None:
        raise SystemExit(f"{cmd[0]}: no first script seen:\n{buf.decode(errors='replace')[-2000:]}")
    return first, rss, seen


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--idle", type=float, default=5.0)
    opts = parser.parse_args()
    workdir = tempfile.mkdtemp(prefix="quillet-bench-")
    xvfb, display = start_xvfb()
    try:
        bare = build_bare(workdir)
        base_env = dict(os.environ, DISPLAY=display, NO_AT_BRIDGE="1", GTK_A11Y="none")
        base_env.pop("QUILLET_AUTOMATION", None)
        results = {"bare GTK+WebKitGTK window": [], "quillet": []}
        for i in range(opts.runs):
            home = tempfile.mkdtemp(prefix="home-", dir=workdir)
            env = dict(base_env, HOME=home, XDG_DATA_HOME=os.path.join(home, "data"),
                       XDG_CACHE_HOME=os.path.join(home, "cache"))
            results["bare GTK+WebKitGTK window"].append(
                measure([bare], env, b"first-script", opts.idle))
            env = dict(env, QUILLET_LOG="info,quillet::shell::bridge=trace,"
                                        "quillet::shell::web_page=debug")
            results["quillet"].append(
                measure([os.path.abspath(opts.binary)], env, b"command ", opts.idle,
                        MILESTONES))
        print(f"{'':28} {'first script (median)':>22} {'idle RSS (median)':>18}")
        medians = {}
        for name, runs in results.items():
            t = statistics.median(r[0] for r in runs)
            m = statistics.median(r[1] for r in runs) / 1024
            medians[name] = (t, m)
            print(f"{name:28} {t:>20.3f} s {m:>15.0f} MB   "
                  f"(runs: {', '.join(f'{r[0]:.2f}s/{r[1] / 1024:.0f}MB' for r in runs)})")
        for m, label in MILESTONES.items():
            times = [r[2][m] for r in results["quillet"] if m in r[2]]
            if times:
                print(f"  quillet {label:24} {statistics.median(times):>10.3f} s")
        (bt, bm), (qt, qm) = medians["bare GTK+WebKitGTK window"], medians["quillet"]
        print(f"quillet / bare: time {qt / bt:.2f}x, memory {qm / bm:.2f}x")
    finally:
        xvfb.terminate()
        xvfb.wait()
        shutil.rmtree(workdir, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
