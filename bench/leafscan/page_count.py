#!/usr/bin/env python3
"""Time of the `leafscan` driver against the number of pages, which must grow linearly:
documents of N distinct short pages (a flat /Kids array, and a tree of 32 kids per node), and
documents whose page tree lists one page N times. Reports CPU time and peak memory of each,
and the ratio of the largest to the smallest size (4x the pages should take about 4x the time).

    python3 bench/leafscan/page_count.py --leafscan PATH [--sizes 8000,16000,32000]
"""
import argparse
import os
import subprocess
import sys
import tempfile

FONT = b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"


def write_pdf(path, objects):
    """Writes objects 1..n (object 1 the catalog) with a classic cross-reference table."""
    out = bytearray(b"%PDF-1.7\n")
    offsets = []
    for number, body in enumerate(objects, start=1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for off in offsets:
        out += b"%010d 00000 n \n" % off
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (
        len(objects) + 1, xref)
    with open(path, "wb") as f:
        f.write(out)


def stream(data):
    return b"<< /Length %d >>\nstream\n" % len(data) + data + b"\nendstream"


def page(parent, content):
    return (b"<< /Type /Page /Parent %d 0 R /MediaBox [0 0 612 792] /Contents %d 0 R "
            b"/Resources << /Font << /F1 3 0 R >> >> >>" % (parent, content))


def distinct_pages(path, n, fanout):
    """Objects: 1 catalog, 2 root, 3 font, then per page its dictionary and content; with a
    fanout, intermediate nodes follow the pages."""
    objects = [b"<< /Type /Catalog /Pages 2 0 R >>", None, FONT]
    leaves = []
    for i in range(n):
        number = len(objects) + 1
        text = b"BT /F1 11 Tf 72 720 Td (Page %d of a long document.) Tj ET" % (i + 1)
        objects.append(None)  # page, its parent filled in below
        objects.append(stream(text))
        leaves.append(number)
    level = leaves
    parents = {}
    while fanout and len(level) > fanout:
        up = []
        for k in range(0, len(level), fanout):
            number = len(objects) + 1
            kids = level[k:k + fanout]
            objects.append((kids, None))
            for kid in kids:
                parents[kid] = number
            up.append(number)
        level = up
    for kid in level:
        parents[kid] = 2
    counts = {}

    def count(number):
        if number in counts:
            return counts[number]
        body = objects[number - 1]
        counts[number] = sum(count(k) for k in body[0]) if isinstance(body, tuple) else 1
        return counts[number]

    for number, body in enumerate(objects, start=1):
        if body is None and number in parents:
            objects[number - 1] = page(parents[number], number + 1)
        elif isinstance(body, tuple):
            kids = b" ".join(b"%d 0 R" % k for k in body[0])
            objects[number - 1] = b"<< /Type /Pages /Parent %d 0 R /Kids [%s] /Count %d >>" % (
                parents[number], kids, count(number))
    root_kids = b" ".join(b"%d 0 R" % k for k in level)
    objects[1] = b"<< /Type /Pages /Kids [%s] /Count %d >>" % (root_kids, n)
    write_pdf(path, objects)


def repeated_page(path, n):
    """One page listed n times in the root's /Kids."""
    kids = b" ".join([b"4 0 R"] * n)
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [%s] /Count %d >>" % (kids, n),
        FONT,
        page(2, 5),
        stream(b"BT /F1 11 Tf 72 720 Td (The same page again.) Tj ET"),
    ]
    write_pdf(path, objects)


def measure(cmd, tmp):
    """CPU time (user + system, s) and peak RSS (MiB) of one run, by GNU time: the CPU time
    is steadier than the wall time on a shared machine."""
    out = os.path.join(tmp, "time.txt")
    status = subprocess.run(["/usr/bin/time", "-f", "%U %S %M", "-o", out] + cmd,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode
    if status != 0:
        sys.exit(f"{' '.join(cmd)} failed with status {status}")
    with open(out) as f:
        user, system, rss = f.read().split()[-3:]
    return float(user) + float(system), int(rss) / 1024


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--leafscan", required=True)
    ap.add_argument("--sizes", default="8000,16000,32000")
    args = ap.parse_args()
    sizes = [int(s) for s in args.sizes.split(",")]
    kinds = [
        ("distinct, flat", lambda p, n: distinct_pages(p, n, 0)),
        ("distinct, tree of 32", lambda p, n: distinct_pages(p, n, 32)),
        ("one page repeated", lambda p, n: repeated_page(p, n * 2)),
    ]
    with tempfile.TemporaryDirectory() as tmp:
        for name, make in kinds:
            times = []
            for n in sizes:
                pdf = os.path.join(tmp, "doc.pdf")
                make(pdf, n)
                pages = n * 2 if name == "one page repeated" else n
                cpu, rss = measure([args.leafscan, pdf], tmp)
                times.append(cpu)
                print(f"{name:22s} {pages:7d} pages  {cpu:7.2f} s CPU  {rss:6.1f} MiB",
                      flush=True)
            print(f"{name:22s} {sizes[-1] // sizes[0]}x the pages: "
                  f"{times[-1] / max(times[0], 1e-3):.1f}x the time")


if __name__ == "__main__":
    main()
