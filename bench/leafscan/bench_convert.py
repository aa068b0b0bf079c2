#!/usr/bin/env python3
"""Times the `leafscan` driver (whole conversion: open, layout, render, cleanup) against
`pdftotext` in the same run, on a generated 150-page PDF and on a 100+ page PDF set by groff,
and reports median wall time, the ratio to pdftotext, and peak memory of each.

    python3 bench/leafscan/bench_convert.py [--leafscan PATH] [--runs N]

Build the driver first, e.g.
    cmake -S . -B build-leafscan2 -DQUILLET_GUI=OFF && cmake --build build-leafscan2 --target leafscan_cli
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, HERE)
from bench_dump import WORDS, build_pdf, measure  # noqa: E402


def groff_pdf(path, pages):
    """A long single-column document with section headings, set by groff -ms."""
    lines = []
    for section in range(pages * 3):
        lines.append(f".NH\nSection {section + 1}\n.PP")
        for para in range(3):
            words = [WORDS[(section * 7 + para * 3 + i) % len(WORDS)] for i in range(60)]
            lines.append(" ".join(words).replace("\xe9", "e").replace("\xef", "i") + ".")
            lines.append(".PP")
    source = path + ".ms"
    with open(source, "w") as f:
        f.write("\n".join(lines) + "\n")
    with open(path, "wb") as out:
        subprocess.run(["groff", "-ms", "-Tpdf", source], stdout=out, check=True)


def page_count(pdf):
    info = subprocess.run(["pdfinfo", pdf], capture_output=True, text=True).stdout
    for line in info.splitlines():
        if line.startswith("Pages:"):
            return int(line.split()[1])
    return 0


def measure_both(leafscan, pdf, runs, measure_one, tmp):
    """`runs` measurements of leafscan and of pdftotext on `pdf`, by tool name; the two
    interleaved, so both see the same machine state."""
    tools = {
        "leafscan": [leafscan, pdf],
        "pdftotext": ["pdftotext", pdf, os.path.join(tmp, "out.txt")],
    }
    results = {name: [] for name in tools}
    for _ in range(runs):
        for name, cmd in tools.items():
            results[name].append(measure_one(cmd, tmp))
    return results


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--leafscan", default=os.path.join(ROOT, "build-leafscan2", "leafscan",
                                                       "leafscan"))
    ap.add_argument("--runs", type=int, default=5)
    args = ap.parse_args()
    if not os.access(args.leafscan, os.X_OK):
        sys.exit(f"no leafscan driver at {args.leafscan} (see this script's doc)")
    with tempfile.TemporaryDirectory() as tmp:
        generated = os.path.join(tmp, "generated.pdf")
        with open(generated, "wb") as f:
            f.write(build_pdf(150))
        typeset = os.path.join(tmp, "groff.pdf")
        groff_pdf(typeset, 120)
        for pdf in (generated, typeset):
            pages = page_count(pdf)
            results = measure_both(args.leafscan, pdf, args.runs, measure, tmp)
            print(f"{os.path.basename(pdf)}: {pages} pages, "
                  f"{os.path.getsize(pdf) / 1024:.0f} KiB, {args.runs} runs each")
            base = statistics.median(t for t, _ in results["pdftotext"])
            for name, runs in results.items():
                med = statistics.median(t for t, _ in runs)
                peak = max(m for _, m in runs)
                print(f"  {name:10s} median {med * 1000:8.1f} ms  ({med / base:4.2f}x pdftotext)  "
                      f"peak {peak:6.1f} MiB")


if __name__ == "__main__":
    main()
