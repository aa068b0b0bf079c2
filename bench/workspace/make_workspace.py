#!/usr/bin/env python3
"""Writes the benchmark folder: 10,000 Markdown notes in nested folders
(area{0-9}/topic{0-19}/part{0-4}), every thousandth with a rare marker word.

    bench/workspace/make_workspace.py DIR
"""

import os
import random
import sys


def make_workspace(root):
    random.seed(7)
    words = ("lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod tempor "
             "incididunt ut labore et dolore magna aliqua Markdown heading list table").split()
    for i in range(10000):
        d = os.path.join(root, f"area{i % 10}", f"topic{(i // 10) % 20}", f"part{(i // 200) % 5}")
        os.makedirs(d, exist_ok=True)
        lines = [f"# Note {i}", ""]
        for _ in range(30):
            lines.append(" ".join(random.choice(words) for _ in range(12)))
        if i % 1000 == 0:
            lines.append("a line with the Zanzibarite marker")
        with open(os.path.join(d, f"note{i}.md"), "w") as f:
            f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    make_workspace(sys.argv[1])
