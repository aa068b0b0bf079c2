#!/usr/bin/env python3
"""Conversion quality of `leafscan` and `pdftotext` on the layout fixtures, against the
Markdown each fixture PDF was made from (leafscan/tests/fixtures/layout/*.md):

  headings    share of source headings that come out as a Markdown heading with their text
              (pdftotext has no headings: always 0)
  paragraphs  share of source paragraphs that start a block of their own (after a blank line)
  cells       share of source table rows whose cells come out, in order, on one line
  order       share of consecutive source blocks (headings, paragraphs, rows) found in
              increasing position in the output (spaces ignored)
  words       share of source words found as words of the output, in multiset terms

    python3 bench/leafscan/quality.py [--leafscan PATH]
"""
import argparse
import collections
import glob
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
FIXTURES = os.path.join(ROOT, "leafscan", "tests", "fixtures", "layout")


def source_blocks(md):
    """(kind, text or cells) of each block of the source Markdown."""
    blocks = []
    for chunk in re.split(r"\n\s*\n", md.strip()):
        lines = chunk.strip().splitlines()
        if lines[0].startswith("#"):
            blocks.append(("heading", lines[0].lstrip("#").strip()))
        elif lines[0].startswith("|"):
            for line in lines:
                cells = [c.strip() for c in line.strip().strip("|").split("|")]
                if not all(re.fullmatch(r":?-+:?", c) for c in cells):
                    blocks.append(("row", cells))
        else:
            blocks.append(("para", " ".join(l.strip() for l in lines)))
    return blocks


def squash(text):
    return re.sub(r"[\s\\|#*]+", "", text).lower()


def words(text):
    return collections.Counter(re.findall(r"[\w%'.,]+", text.replace("\\", "").lower()))


def score(blocks, out, has_headings):
    out_blocks = [b.strip() for b in re.split(r"\n\s*\n", out) if b.strip()]
    out_lines = [l for l in out.splitlines() if l.strip()]
    flat = squash(out)
    heads = [t for k, t in blocks if k == "heading"]
    paras = [t for k, t in blocks if k == "para"]
    rows = [c for k, c in blocks if k == "row"]

    head_hits = 0
    if has_headings:
        out_heads = {squash(l.lstrip("#")) for l in out_lines if re.match(r"#{1,6} ", l)}
        head_hits = sum(squash(h) in out_heads for h in heads)
    para_hits = sum(any(squash(b).startswith(squash(p)[:40]) for b in out_blocks) for p in paras)

    def row_found(cells):
        for line in out_lines:
            pos, ok = 0, True
            for c in cells:
                i = squash(line).find(squash(c), pos)
                if i < 0:
                    ok = False
                    break
                pos = i + len(squash(c))
            if ok:
                return True
        return False

    cell_hits = sum(row_found(r) for r in rows)
    keys = [squash(t if k != "row" else " ".join(t))[:30] for k, t in blocks]
    positions = [flat.find(k) for k in keys]
    pairs = list(zip(positions, positions[1:]))
    in_order = sum(a >= 0 and b > a for a, b in pairs)
    src_words = words(" ".join(t if k != "row" else " ".join(t) for k, t in blocks))
    got = words(out)
    word_hits = sum(min(n, got[w]) for w, n in src_words.items())

    def share(hits, total):
        return hits / total if total else 1.0

    return {
        "headings": share(head_hits, len(heads)),
        "paragraphs": share(para_hits, len(paras)),
        "cells": share(cell_hits, len(rows)),
        "order": share(in_order, len(pairs)),
        "words": share(word_hits, sum(src_words.values())),
    }


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--leafscan", default=os.path.join(ROOT, "build-leafscan2", "leafscan",
                                                       "leafscan"))
    args = ap.parse_args()
    if not os.access(args.leafscan, os.X_OK):
        sys.exit(f"no leafscan driver at {args.leafscan}")
    metrics = ["headings", "paragraphs", "cells", "order", "words"]
    totals = {"leafscan": collections.defaultdict(float), "pdftotext": collections.defaultdict(float)}
    sources = sorted(glob.glob(os.path.join(FIXTURES, "*.md")))
    print(f"{'fixture':16s} {'tool':10s} " + " ".join(f"{m:>10s}" for m in metrics))
    for src in sources:
        name = os.path.splitext(os.path.basename(src))[0]
        pdf = os.path.join(FIXTURES, name + ".pdf")
        with open(src, encoding="utf-8") as f:
            blocks = source_blocks(f.read())
        outputs = {
            "leafscan": subprocess.run([args.leafscan, pdf], capture_output=True, check=True,
                                       text=True).stdout,
            "pdftotext": subprocess.run(["pdftotext", pdf, "-"], capture_output=True, check=True,
                                        text=True).stdout,
        }
        for tool, out in outputs.items():
            s = score(blocks, out, tool == "leafscan")
            for m in metrics:
                totals[tool][m] += s[m]
            print(f"{name:16s} {tool:10s} " + " ".join(f"{s[m]:10.2f}" for m in metrics))
    for tool, t in totals.items():
        print(f"{'mean':16s} {tool:10s} " + " ".join(f"{t[m] / len(sources):10.2f}" for m in metrics))


if __name__ == "__main__":
    main()
