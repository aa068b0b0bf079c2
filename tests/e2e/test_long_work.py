"""Long work runs off the main thread: while a large PDF is imported, a cheap command from
the page keeps answering quickly (every answer and window event passes through the
program's main thread, so a conversion there would hold them all back)."""

import os
import subprocess
import tempfile
import threading
import time

from harness import check
from test_shell_dialogs import answer_dialog

# Round trips of a cheap command while the import converts, measured in the page: every
# 10 ms a call starts, each records when it started (wall clock, ms) and how long it took.
MEASURE = """
const done = arguments[arguments.length - 1];
const post = (cmd, args) => window.webkit.messageHandlers.quillet.postMessage({cmd, args: args || {}});
const samples = [];
let answer = null;
post(arguments[0]).then((v) => { answer = ['ok', v]; }, (e) => { answer = ['error', String(e && e.message || e)]; });
const timer = setInterval(() => {
  const started = Date.now();
  const t0 = performance.now();
  post('get_current_folder').then(() => samples.push([started, performance.now() - t0]));
  if (answer) {
    clearInterval(timer);
    setTimeout(() => done({answer, samples, end: Date.now()}), 200);
  }
}, 10);
"""

LIMIT_MS = 100


def make_pdf(workdir, copies):
    """A PDF of about 24 x `copies` pages of text: set once with groff, then repeated."""
    src = os.path.join(workdir, "long.ms")
    words = "alpha beta gamma delta editor folder note markdown preview search import".split()
    with open(src, "w") as f:
        f.write(".ds CH\n")
        for s in range(30):
            f.write(f".NH\nSection {s + 1}\n")
            for p in range(6):
                f.write(".PP\n" + " ".join(words[(s * 7 + p * 3 + i) % len(words)]
                                           for i in range(90)) + "\n")
    one = os.path.join(workdir, "one.pdf")
    with open(one, "wb") as out:
        subprocess.run(["groff", "-ms", "-Tpdf", src], stdout=out, check=True)
    big = os.path.join(workdir, "Long report.pdf")
    subprocess.run(["qpdf", "--empty", "--pages"] + [one] * copies + ["--", big], check=True)
    return big


def test_a_large_pdf_import_keeps_answers_flowing(app):
    work = tempfile.mkdtemp(prefix="long-", dir=app.workdir)
    folder = os.path.join(work, "notes")
    os.makedirs(folder)
    pdf = make_pdf(work, 20)
    status, value = app.invoke("restore_folder", {"folderPath": folder})
    check(status == "ok" and value and value["folder"] == folder, f"restore_folder: {value!r}")

    thread, errors = answer_dialog(app, "Open File", [("type", pdf), ("key", "Return")])
    closed_at = []  # when the keys were sent (the driver waits 0.2 s after the last)
    threading.Thread(target=lambda: (thread.join(30), closed_at.append(time.time())),
                     daemon=True).start()
    result = app.script_async(MEASURE, "import_pdf")
    thread.join(20)
    check(not errors and closed_at, f"driving the dialog: {errors}")

    check(result["answer"] == ["ok", os.path.join(folder, "Long report.md")],
          f"import answer: {result['answer']!r}")
    check(os.path.getsize(os.path.join(folder, "Long report.md")) > 100_000,
          "the imported file is too small")
    # Calls started after the dialog had closed, while the conversion ran.
    since = closed_at[0] * 1000 + 100
    during = [ms for started, ms in result["samples"] if started >= since]
    check(len(during) >= 10, f"the import ended too soon to measure ({len(during)} calls)")
    worst = max(during)
    print(f"    {len(during)} calls during the import: median "
          f"{sorted(during)[len(during) // 2]:.1f} ms, max {worst:.1f} ms")
    check(worst < LIMIT_MS, f"a cheap call took {worst:.0f} ms during the import")
