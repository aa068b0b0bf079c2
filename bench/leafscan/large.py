#!/usr/bin/env python3
"""Converts one large groff-set PDF (2,000+ pages of the system's manual pages, typeset once
and kept in the cache directory) with `leafscan` and with `pdftotext` in the same run, and
reports median wall time, user time and peak memory of each. The peak-memory goal is 150 MiB.

    python3 bench/leafscan/large.py --leafscan PATH [--runs N] [--pages N] [--pdf FILE]

--pdf measures another file instead (for example a large real manual).
"""
import argparse
import glob
import gzip
import os
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from bench_convert import groff_pdf, measure_both, page_count  # noqa: E402

GOAL_MIB = 150
# Requests that end input, include files or run programs: dropped from the manual pages.
DROPPED = (".so", ".ex", ".pso", ".sy", ".lf", ".nx", ".rd", ".mso")


def manual_pages():
    for path in sorted(glob.glob("/usr/share/man/man[1-8]/*.gz")):
        try:
            with gzip.open(path, "rt", encoding="utf-8", errors="replace") as f:
                lines = f.read().splitlines()
        except OSError:
            continue
        kept = [line for line in lines if not line.lstrip().startswith(DROPPED)]
        if kept:
            yield "\n".join(kept) + "\n"


def build_manual(path, pages):
    """Typesets manual pages, a hundred per groff run (a page that upsets groff stops only its
    own run), and joins the runs with qpdf until the PDF has at least `pages` pages. Without
    manual pages on the machine, falls back to generated prose set by groff -ms."""
    parts = []
    total = 0
    batch = []
    with tempfile.TemporaryDirectory() as tmp:
        for text in manual_pages():
            batch.append(text)
            if len(batch) < 100:
                continue
            part = os.path.join(tmp, f"{len(parts)}.pdf")
            with open(part, "wb") as out:
                # Exit status 1 comes with warnings too: the page count decides.
                subprocess.run(["groff", "-t", "-man", "-k", "-Tpdf"], input="".join(batch),
                               text=True, stdout=out, stderr=subprocess.DEVNULL)
            batch = []
            got = page_count(part)
            if got > 0:
                parts.append(part)
                total += got
            if total >= pages:
                break
        if total < pages:
            groff_pdf(path, pages)
            return
        subprocess.run(["qpdf", "--empty", "--pages", *parts, "--", path], check=True)


def measure(cmd, tmp):
    """Wall, user (s) and peak RSS (MiB) of one run, from GNU time."""
    out = os.path.join(tmp, "time.txt")
    status = subprocess.run(["/usr/bin/time", "-f", "%e %U %M", "-o", out] + cmd,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode
    if status != 0:
        sys.exit(f"{' '.join(cmd)} failed with status {status}")
    with open(out) as f:
        wall, user, peak = f.read().split()[-3:]
    return float(wall), float(user), int(peak) / 1024


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--leafscan", required=True)
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--pages", type=int, default=2000)
    ap.add_argument("--pdf")
    args = ap.parse_args()
    cache = os.path.join(os.environ.get("XDG_CACHE_HOME", os.path.expanduser("~/.cache")),
                         "quillet-bench")
    os.makedirs(cache, exist_ok=True)
    pdf = args.pdf
    if not pdf:
        pdf = os.path.join(cache, f"manual-{args.pages}.pdf")
        if not os.path.exists(pdf):
            build_manual(pdf + ".part", args.pages)
            os.replace(pdf + ".part", pdf)
    with tempfile.TemporaryDirectory() as tmp:
        results = measure_both(args.leafscan, pdf, args.runs, measure, tmp)
    print(f"{pdf}: {page_count(pdf)} pages, {os.path.getsize(pdf) / 1048576:.1f} MiB, "
          f"{args.runs} runs each, load average {os.getloadavg()[0]:.1f}")
    for name, runs in results.items():
        wall = statistics.median(r[0] for r in runs)
        user = statistics.median(r[1] for r in runs)
        peak = max(r[2] for r in runs)
        print(f"  {name:10s} wall {wall:7.2f} s  user {user:7.2f} s  peak {peak:7.1f} MiB")
    peak = max(r[2] for r in results["leafscan"])
    print(f"leafscan peak memory {'within' if peak <= GOAL_MIB else 'OVER'} the goal of "
          f"{GOAL_MIB} MiB")


if __name__ == "__main__":
    main()
