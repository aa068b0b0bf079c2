#!/usr/bin/env python3
"""Checks the packages in DOCX_DIR against LibreOffice's PDFs in PDF_DIR and pandoc.

  check_packages.py DOCX_DIR PDF_DIR

For every package: LibreOffice produced a non-empty PDF whose outline holds the package's
headings, and `pandoc -f docx -t markdown` reads it and gives the same headings, in order,
at the same levels.
"""
import json
import os
import re
import subprocess
import sys
import xml.etree.ElementTree as ET
import zipfile

W = "{http://schemas.openxmlformats.org/wordprocessingml/2006/main}"


def norm(text):
    text = text.replace("\\", "").replace("\u00a0", " ")
    return re.sub(r"\s+", " ", text).strip()


def expected_headings(path):
    """(level, text) of every paragraph styled HeadingN, in document order."""
    with zipfile.ZipFile(path) as z:
        root = ET.fromstring(z.read("word/document.xml"))
    out = []
    for p in root.iter(W + "p"):
        style = p.find(f"{W}pPr/{W}pStyle")
        if style is None:
            continue
        m = re.fullmatch(r"Heading([1-6])", style.get(W + "val", ""))
        if not m:
            continue
        text = "".join(
            (t.text or "") if t.tag == W + "t" else "\t" for t in p.iter() if t.tag in (W + "t", W + "tab")
        )
        if norm(text):
            out.append((int(m.group(1)), norm(text)))
    return out


def pandoc_headings(path):
    md = subprocess.run(
        ["pandoc", "-f", "docx", "-t", "markdown", "--markdown-headings=atx", "--wrap=none", path],
        check=True,
        capture_output=True,
        text=True,
        timeout=300,
    ).stdout
    out = []
    for line in md.splitlines():
        m = re.match(r"^(#{1,6}) (.*?)\s*$", line)
        if m:
            out.append((len(m.group(1)), norm(m.group(2))))
    return out


def pdf_outline_titles(path):
    data = subprocess.run(
        ["qpdf", "--json", "--json-key=outlines", path], check=True, capture_output=True, text=True
    ).stdout
    titles = []

    def walk(items):
        for item in items:
            titles.append(norm(item.get("title", "")))
            walk(item.get("kids", []))

    walk(json.loads(data).get("outlines", []))
    return titles


def main(docx_dir, pdf_dir):
    failures = []
    packages = sorted(f for f in os.listdir(docx_dir) if f.endswith(".docx"))
    headings_seen = 0
    for name in packages:
        path = os.path.join(docx_dir, name)
        expected = expected_headings(path)
        headings_seen += len(expected)
        pdf = os.path.join(pdf_dir, name[:-5] + ".pdf")
        if not os.path.exists(pdf) or os.path.getsize(pdf) == 0:
            failures.append(f"{name}: LibreOffice did not convert it")
        else:
            titles = pdf_outline_titles(pdf)
            missing = [t for _, t in expected if t not in titles]
            if missing:
                failures.append(f"{name}: LibreOffice outline lacks headings {missing} (has {titles})")
        try:
            got = pandoc_headings(path)
        except subprocess.CalledProcessError as e:
            failures.append(f"{name}: pandoc failed: {e.stderr.strip()}")
            continue
        if got != expected:
            failures.append(f"{name}: pandoc headings {got} != {expected}")
    for f in failures:
        print("FAIL", f)
    print(f"checked {len(packages)} packages, {headings_seen} headings, {len(failures)} failures")
    if headings_seen == 0:
        print("FAIL no package held a heading")
        return 1
    return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.stderr.write(__doc__)
        sys.exit(2)
    sys.exit(main(sys.argv[1], sys.argv[2]))
