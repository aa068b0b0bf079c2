#!/usr/bin/env python3
"""Round trips of a cheap command from the page while long work runs: a PDF import and a
folder search of 10,000 notes, each RUNS times, in the real program under Xvfb.

    python3 bench/long_work/round_trip.py BUILD/tests/e2e/quillet_e2e PDF [RUNS]

Prints, per kind of work, the longest round trip of each run, then their median and max."""

import os
import random
import statistics
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "e2e"))

import harness  # noqa: E402
from test_long_work import IDLE, MEASURE, dialog_gone  # noqa: E402
from test_shell_dialogs import answer_dialog  # noqa: E402


def notes(root, count=10_000):
    random.seed(7)
    words = ("lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod tempor "
             "incididunt ut labore et dolore magna aliqua Markdown heading list table").split()
    paths = []
    for i in range(count):
        d = os.path.join(root, f"area{i % 10}", f"topic{(i // 10) % 20}", f"part{(i // 200) % 5}")
        os.makedirs(d, exist_ok=True)
        lines = [f"# Note {i}", ""] + [" ".join(random.choice(words) for _ in range(12))
                                         for _ in range(30)]
        if i % 97 == 0:
            lines.append("a rare zebra appears")
        p = os.path.join(d, f"note{i}.md")
        with open(p, "w") as f:
            f.write("\n".join(lines) + "\n")
        paths.append(p)
    return paths


def worst_during(result, since_ms):
    during = [ms for started, ms in result["samples"] if started >= since_ms]
    return max(during) if during else 0.0, len(during)


def main():
    binary, pdf = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 5
    work = tempfile.mkdtemp(prefix="round-trip-")
    folder = os.path.join(work, "notes")
    paths = notes(folder)
    with harness.Desktop(work) as desktop:
        app = harness.Program(binary, desktop, tempfile.mkdtemp(dir=work))
        app.start()
        try:
            status, value = app.invoke("restore_folder", {"folderPath": folder})
            assert status == "ok", value
            idle = [max(ms for _, ms in app.script_async(IDLE, None)["samples"])
                    for _ in range(runs)]
            print(f"idle: longest round trip per 1.5 s: {idle}")
            imports, searches = [], []
            for _ in range(runs):
                thread, errors = answer_dialog(app, "Open File", [("type", pdf), ("key", "Return")])
                closed = []
                threading.Thread(target=lambda: (thread.join(60), dialog_gone(app),
                                                 closed.append(time.time())), daemon=True).start()
                result = app.script_async(MEASURE, "import_pdf")
                thread.join(60)
                assert not errors and result["answer"][0] == "ok", (errors, result["answer"])
                worst, n = worst_during(result, closed[0] * 1000 + 100)
                imports.append(worst)
                print(f"import: {n} calls, longest {worst:.1f} ms")
            for _ in range(runs):
                started = time.time() * 1000
                result = app.script_async(
                    MEASURE.replace("post(arguments[0])",
                                    "post('search_folder', {filePaths: arguments[1], query: 'zebra'})"),
                    "search_folder", paths)
                assert result["answer"][0] == "ok", result["answer"][1]
                worst, n = worst_during(result, started)
                searches.append(worst)
                print(f"search: {len(result['answer'][1])} hits, {n} calls, longest {worst:.1f} ms")
        finally:
            app.stop()
    for name, values in (("idle", idle), ("import", imports), ("search", searches)):
        print(f"{name}: longest round trip per run, median {statistics.median(values):.1f} ms, "
              f"max {max(values):.1f} ms")


if __name__ == "__main__":
    main()
