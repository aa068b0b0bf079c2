#!/usr/bin/env python3
"""Times `leafscan-dump --text` against `pdftotext` on the same generated 150-page text PDF,
in the same run, and reports median wall time and peak memory of each.

    python3 bench/leafscan/bench_dump.py [--dump PATH] [--runs N] [--pages N]

Build leafscan-dump without sanitizers first, e.g.
    cmake -S . -B build-leafscan-release -DQUILLET_GUI=OFF -DQUILLET_TESTS=OFF \\
          -DCMAKE_BUILD_TYPE=Release && cmake --build build-leafscan-release --target leafscan-dump
"""
import argparse
import os
import random
import statistics
import subprocess
import sys
import tempfile
import time
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))

WORDS = ("lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod tempor "
         "incididunt ut labore et dolore magna aliqua enim ad minim veniam quis nostrud "
         "exercitation ullamco laboris nisi aliquip ex ea commodo consequat duis aute irure "
         "in reprehenderit voluptate velit esse cillum fugiat nulla pariatur caf\xe9 na\xefve").split()

TO_UNICODE = b"""/CIDInit /ProcSet findresource begin 12 dict begin begincmap
1 begincodespacerange <0000> <FFFF> endcodespacerange
1 beginbfrange <0020> <007E> <0020> endbfrange
endcmap CMapName currentdict /CMap defineresource pop end end
"""


def pdf_escape(text):
    return text.replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)").encode("latin-1")


def page_content(rng, page):
    ops = [b"BT /F1 18 Tf 72 740 Td (Chapter %d) Tj ET" % page]
    y = 710
    for line in range(48):
        words = [rng.choice(WORDS) for _ in range(rng.randint(8, 13))]
        if line % 6 == 5:
            # A line in the Identity-H font: two-byte codes through the ToUnicode map.
            text = " ".join(words).encode("ascii", "replace")
            hexcodes = b"".join(b"00%02X" % c for c in text)
            ops.append(b"BT /F2 10 Tf 72 %d Td <%s> Tj ET" % (y, hexcodes))
        else:
            parts = b" ".join(b"(%s) -250" % pdf_escape(w) for w in words)
            ops.append(b"BT /F1 10 Tf 1 0 0 1 72 %d Tm [%s] TJ ET" % (y, parts))
        y -= 13
    ops.append(b"BT /F1 9 Tf 300 40 Td (%d) Tj ET" % page)
    return b"\n".join(ops)


def build_pdf(pages):
    rng = random.Random(7)
    objs = {}
    objs[1] = b"<< /Type /Catalog /Pages 2 0 R >>"
    objs[3] = b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"
    tu = zlib.compress(TO_UNICODE)
    objs[4] = b"<< /Length %d /Filter /FlateDecode >>\nstream\n" % len(tu) + tu + b"\nendstream"
    objs[5] = (b"<< /Type /Font /Subtype /Type0 /BaseFont /Bench /Encoding /Identity-H "
               b"/DescendantFonts [6 0 R] /ToUnicode 4 0 R >>")
    objs[6] = (b"<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Bench /CIDSystemInfo "
               b"<< /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor 7 0 R "
               b"/DW 500 /CIDToGIDMap /Identity >>")
    objs[7] = (b"<< /Type /FontDescriptor /FontName /Bench /Flags 32 /FontBBox [0 -200 1000 900] "
               b"/ItalicAngle 0 /Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 >>")
    kids = []
    n = 8
    for p in range(1, pages + 1):
        data = zlib.compress(page_content(rng, p))
        objs[n] = b"<< /Length %d /Filter /FlateDecode >>\nstream\n" % len(data) + data + \
            b"\nendstream"
        objs[n + 1] = (b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents %d 0 R "
                       b"/Resources << /Font << /F1 3 0 R /F2 5 0 R >> >> >>" % n)
        kids.append(b"%d 0 R" % (n + 1))
        n += 2
    objs[2] = b"<< /Type /Pages /Kids [%s] /Count %d >>" % (b" ".join(kids), pages)
    out = bytearray(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")
    offsets = {}
    for num in sorted(objs):
        offsets[num] = len(out)
        out += b"%d 0 obj\n" % num + objs[num] + b"\nendobj\n"
    xref = len(out)
    size = max(objs) + 1
    out += b"xref\n0 %d\n0000000000 65535 f \n" % size
    for num in range(1, size):
        out += b"%010d 00000 n \n" % offsets[num]
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (size, xref)
    return bytes(out)


def measure(cmd, tmp):
    """Wall time (s) and peak RSS (MiB) of one run. GNU time reports the memory: a child's own
    rusage would count the Python parent it was forked from."""
    mem_file = os.path.join(tmp, "mem.txt")
    start = time.perf_counter()
    status = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", mem_file] + cmd,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode
    elapsed = time.perf_counter() - start
    if status != 0:
        sys.exit(f"{' '.join(cmd)} failed with status {status}")
    with open(mem_file) as f:
        return elapsed, int(f.read().split()[-1]) / 1024


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--dump", default=os.path.join(ROOT, "build-leafscan-release", "leafscan",
                                                   "leafscan-dump"))
    ap.add_argument("--runs", type=int, default=7)
    ap.add_argument("--pages", type=int, default=150)
    args = ap.parse_args()
    if not os.access(args.dump, os.X_OK):
        sys.exit(f"no leafscan-dump at {args.dump} (see the build line in this script's doc)")

    with tempfile.TemporaryDirectory() as tmp:
        pdf = os.path.join(tmp, "bench.pdf")
        with open(pdf, "wb") as f:
            f.write(build_pdf(args.pages))
        text = subprocess.run([args.dump, "--text", pdf], capture_output=True, check=True).stdout
        if b"Chapter %d" % args.pages not in text:
            sys.exit("leafscan-dump did not decode the last page")
        tools = {
            "leafscan-dump --text": [args.dump, "--text", pdf],
            "pdftotext": ["pdftotext", pdf, os.path.join(tmp, "out.txt")],
        }
        results = {name: [] for name in tools}
        for _ in range(args.runs):  # interleaved, so both see the same machine state
            for name, cmd in tools.items():
                results[name].append(measure(cmd, tmp))
        size = os.path.getsize(pdf)
        print(f"{args.pages} pages, {size / 1024:.0f} KiB, {args.runs} runs each")
        for name, runs in results.items():
            times = [t for t, _ in runs]
            print(f"{name:22s} median {statistics.median(times) * 1000:8.1f} ms   "
                  f"min {min(times) * 1000:8.1f} ms   peak RSS {max(m for _, m in runs):6.1f} MiB")


if __name__ == "__main__":
    main()
