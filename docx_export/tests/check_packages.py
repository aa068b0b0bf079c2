#!/usr/bin/env python3
"""Checks the packages in DOCX_DIR against LibreOffice's PDFs in PDF_DIR and pandoc.

  check_packages.py DOCX_DIR PDF_DIR

For every package: LibreOffice produced a non-empty PDF whose outline holds the package's
headings, and `pandoc -f docx -t markdown` reads it and gives the same headings, in order,
at the same levels. pandoc's reading also gives every hyperlink with its target and every
numbered list paragraph with its number.
"""
import json
import os
import re
import subprocess
import sys
import urllib.parse
import xml.etree.ElementTree as ET
import zipfile

W = "{http://schemas.openxmlformats.org/wordprocessingml/2006/main}"
R = "{http://schemas.openxmlformats.org/officeDocument/2006/relationships}"
PKG_REL = "{http://schemas.openxmlformats.org/package/2006/relationships}"
NUMBERED = re.compile(r"^\d+\. ")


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


def paragraph_text(p):
    return "".join((t.text or "") if t.tag == W + "t" else "\t" for t in p.iter() if t.tag in (W + "t", W + "tab"))


def expected_links_and_numbers(path):
    """Hyperlink targets in document order, and the texts of numbered list paragraphs."""
    with zipfile.ZipFile(path) as z:
        root = ET.fromstring(z.read("word/document.xml"))
        rels = ET.fromstring(z.read("word/_rels/document.xml.rels"))
    target = {r.get("Id"): r.get("Target") for r in rels.iter(PKG_REL + "Relationship")}
    links = [urllib.parse.unquote(target[h.get(R + "id")]) for h in root.iter(W + "hyperlink")]
    numbered = [norm(paragraph_text(p)) for p in root.iter(W + "p") if NUMBERED.match(paragraph_text(p))]
    return links, numbered


def pandoc_links_and_paragraphs(path):
    doc = json.loads(
        subprocess.run(["pandoc", "-f", "docx", "-t", "json", path], check=True, capture_output=True, text=True, timeout=300).stdout
    )
    links, paragraphs = [], []

    def text_of(inlines):
        out = []
        for i in inlines:
            t, c = i.get("t"), i.get("c")
            if t == "Str":
                out.append(c)
            elif t in ("Space", "SoftBreak", "LineBreak"):
                out.append(" ")
            elif t in ("Emph", "Strong", "Underline", "Strikeout", "SmallCaps", "Superscript", "Subscript"):
                out.append(text_of(c))
            elif t in ("Link", "Span"):
                out.append(text_of(c[1]))
            elif t == "Code":
                out.append(c[1])
            elif t == "Quoted":
                out.append(text_of(c[1]))
        return "".join(out)

    def walk(node):
        if isinstance(node, dict):
            if node.get("t") == "Link":
                links.append(urllib.parse.unquote(node["c"][2][0]))
            if node.get("t") in ("Para", "Plain"):
                paragraphs.append(norm(text_of(node["c"])))
            for v in node.values():
                walk(v)
        elif isinstance(node, list):
            for v in node:
                walk(v)

    walk(doc.get("blocks", []))
    return links, paragraphs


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
    headings_seen = links_seen = numbers_seen = 0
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
        want_links, numbered = expected_links_and_numbers(path)
        if want_links or numbered:
            links, paragraphs = pandoc_links_and_paragraphs(path)
            links_seen += len(want_links)
            numbers_seen += len(numbered)
            if links != want_links:
                failures.append(f"{name}: pandoc links {links} != {want_links}")
            lost = [n for n in numbered if n not in paragraphs]
            if lost:
                failures.append(f"{name}: pandoc lost numbered paragraphs {lost}")
    for f in failures:
        print("FAIL", f)
    print(
        f"checked {len(packages)} packages, {headings_seen} headings, {links_seen} links, "
        f"{numbers_seen} numbered items, {len(failures)} failures"
    )
    if headings_seen == 0 or links_seen == 0 or numbers_seen == 0:
        print("FAIL no package held a heading, a link or a numbered item")
        return 1
    return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.stderr.write(__doc__)
        sys.exit(2)
    sys.exit(main(sys.argv[1], sys.argv[2]))
