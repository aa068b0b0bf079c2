#!/usr/bin/env python3
"""DOCX export benchmark: 1 MB of Markdown with 20 pictures, the export writer against
`pandoc -f gfm -t docx` on the same text in the same run. Reports the median wall time of
each and the peak resident memory (maximum RSS of the process).

  bench.py MD2DOCX [--runs N] [--size BYTES] [--pictures N] [--keep DIR]

MD2DOCX is the writer's command-line driver from a release build without sanitizers:
  cmake -S . -B build-export-bench -DQUILLET_GUI=OFF -DQUILLET_TESTS=OFF -DCMAKE_BUILD_TYPE=Release
  cmake --build build-export-bench --target quillet_md2docx
  bench/docx_export/bench.py build-export-bench/docx_export/quillet_md2docx

The pictures are diagram-like PNGs drawn at twice their shown size (as the page draws
them); pandoc finds them as files named like the links ("export-image-N") beside the text.
"""
import argparse
import os
import random
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import time
import zlib


def png(width, height, seed):
    """An RGBA PNG with flat areas, boxes and lines, like a rendered diagram."""
    rng = random.Random(seed)
    boxes = [(rng.randrange(width - 200), rng.randrange(height - 120), rng.randrange(80, 200),
              rng.randrange(40, 120), bytes([rng.randrange(256) for _ in range(3)]) + b"\xff")
             for _ in range(12)]
    rows = []
    white = b"\xff\xff\xff\xff"
    for y in range(height):
        row = bytearray(white * width)
        for (bx, by, bw, bh, colour) in boxes:
            if by <= y < by + bh:
                edge = y in (by, by + bh - 1)
                for x in range(bx, bx + bw):
                    c = b"\x20\x20\x20\xff" if edge or x in (bx, bx + bw - 1) else colour
                    row[x * 4:x * 4 + 4] = c
        if y % 97 == 0:
            row[:] = b"\x80\x80\x80\xff" * width
        rows.append(b"\x00" + bytes(row))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(b"".join(rows), 6)) + chunk(b"IEND", b""))


WORDS = ("export document section figure table value result method system editor preview "
         "markdown paragraph heading list item code block quote link picture diagram").split()


def sentence(rng):
    words = [rng.choice(WORDS) for _ in range(rng.randrange(8, 18))]
    i = rng.randrange(len(words))
    words[i] = rng.choice(["*%s*", "**%s**", "`%s`", "[%s](https://example.com/a)", "~~%s~~"]) % words[i]
    return " ".join(words).capitalize() + "."


def markdown(size, pictures, seed=7):
    rng = random.Random(seed)
    parts = []
    total = 0
    section = 0
    placed = 0
    while total < size:
        section += 1
        block = ["## Section %d\n" % section]
        for _ in range(3):
            block.append("\n".join(sentence(rng) for _ in range(rng.randrange(3, 6))) + "\n")
        block.append("\n".join("- " + sentence(rng) for _ in range(4)) + "\n")
        block.append("1. " + sentence(rng) + "\n2. " + sentence(rng) + "\n   - " + sentence(rng) + "\n")
        block.append("> " + sentence(rng) + "\n> " + sentence(rng) + "\n")
        block.append("```python\nfor i in range(10):\n    print(i, 'value')\n```\n")
        block.append("| name | value | note |\n|---|---:|:-:|\n" +
                     "".join("| %s | %d | %s |\n" % (rng.choice(WORDS), rng.randrange(1000), rng.choice(WORDS))
                             for _ in range(5)))
        text = "\n".join(block) + "\n"
        parts.append(text)
        total += len(text)
    # Spread the picture links evenly, each on a line of its own followed by an empty line.
    step = max(1, len(parts) // pictures)
    for n in range(pictures):
        at = min(len(parts) - 1, n * step)
        parts[at] += "![diagram](export-image-%d)\n\n" % n
        placed += 1
    text = "# Benchmark document\n\n" + "".join(parts)
    return text, placed


def measure(cmd, cwd):
    """Wall time and peak RSS (KiB) of one run."""
    start = time.perf_counter()
    proc = subprocess.Popen(cmd, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(proc.pid, 0)
    elapsed = time.perf_counter() - start
    stderr = proc.stderr.read().decode(errors="replace")
    proc.stderr.close()
    proc.returncode = os.waitstatus_to_exitcode(status)
    if proc.returncode != 0:
        raise SystemExit("%s failed (%d): %s" % (cmd[0], proc.returncode, stderr))
    return elapsed, usage.ru_maxrss


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("md2docx")
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--size", type=int, default=1_000_000)
    ap.add_argument("--pictures", type=int, default=20)
    ap.add_argument("--keep", help="leave the inputs and outputs in this folder")
    args = ap.parse_args()
    md2docx = os.path.abspath(args.md2docx)
    if not shutil.which("pandoc"):
        raise SystemExit("pandoc is not installed")

    work = args.keep or tempfile.mkdtemp(prefix="docx-bench-")
    os.makedirs(work, exist_ok=True)
    text, placed = markdown(args.size, args.pictures)
    with open(os.path.join(work, "doc.md"), "w") as f:
        f.write(text)
    picture_args = []
    picture_bytes = 0
    for n in range(args.pictures):
        data = png(1600, 1200, n)  # shown at 800 x 600
        picture_bytes += len(data)
        path = os.path.join(work, "export-image-%d" % n)
        with open(path, "wb") as f:
            f.write(data)
        picture_args += [path, "800", "600"]

    writer_cmd = [md2docx, "doc.md", "writer.docx"] + picture_args
    pandoc_cmd = ["pandoc", "-f", "gfm", "-t", "docx", "-o", "pandoc.docx", "doc.md"]
    writer, pandoc = [], []
    for _ in range(args.runs):
        writer.append(measure(writer_cmd, work))
        pandoc.append(measure(pandoc_cmd, work))

    def summary(name, runs, out):
        times = [t for t, _ in runs]
        rss = max(m for _, m in runs)
        size = os.path.getsize(os.path.join(work, out))
        print("%-8s median %8.3f s  (min %.3f, max %.3f)  peak RSS %7.1f MiB  output %6.2f MiB" %
              (name, statistics.median(times), min(times), max(times), rss / 1024, size / 2**20))
        return statistics.median(times)

    print("input: %.2f MiB Markdown, %d picture links, %d PNGs (%.2f MiB), %d runs each" %
          (len(text.encode()) / 2**20, placed, args.pictures, picture_bytes / 2**20, args.runs))
    w = summary("writer", writer, "writer.docx")
    p = summary("pandoc", pandoc, "pandoc.docx")
    print("speed-up: %.1fx" % (p / w))
    if not args.keep:
        shutil.rmtree(work)
    return 0


if __name__ == "__main__":
    sys.exit(main())
