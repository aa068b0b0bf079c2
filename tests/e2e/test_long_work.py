"""Long work runs off the main thread: while a large PDF is imported, a cheap command from
the page keeps answering quickly (every answer and window event passes through the
program's main thread, so a conversion there would hold them all back)."""

import os
import subprocess
import tempfile
import threading
import time

from harness import check, wait_until
from test_shell_dialogs import answer_dialog

# Round trips of a cheap command while the import converts, measured in the page: every
# 10 ms a call starts, each records when it started (wall clock, ms) and how long it took.
MEASURE = """
const done = arguments[arguments.length - 1];
const post = (cmd, args) => window.webkit.messageHandlers.quillet.postMessage(JSON.stringify({cmd, args: args || {}}));
const samples = [];
let answer = null;
post(arguments[0]).then((v) => { answer = ['ok', JSON.parse(v ?? 'null')]; }, (e) => { answer = ['error', String(e && e.message || e)]; });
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

# The same measurement with no work running: the machine's own noise, added to the limit
# so that a loaded machine does not fail the test (a freeze lasts as long as the work).
IDLE = MEASURE.replace("post(arguments[0])", "new Promise((r) => setTimeout(r, 1500))")


def make_pdf(workdir, sections):
    """A PDF of about 0.8 pages per section, each page its own text (set with groff)."""
    src = os.path.join(workdir, "long.ms")
    words = "alpha beta gamma delta editor folder note markdown preview search import".split()
    with open(src, "w") as f:
        f.write(".ds CH\n")
        for s in range(sections):
            f.write(f".NH\nSection {s + 1}\n")
            for p in range(6):
                f.write(".PP\n" + " ".join(words[(s * 7 + p * 3 + i * i) % len(words)]
                                           for i in range(90)) + f" {s}.{p}\n")
    big = os.path.join(workdir, "Long report.pdf")
    with open(big, "wb") as out:
        subprocess.run(["groff", "-ms", "-Tpdf", src], stdout=out, check=True)
    return big


def dialog_gone(app, title="Open File"):
    """Waits until no window of that title is shown (the dialog's own work is done)."""
    wait_until(lambda: not app._xdotool("search", "--onlyvisible", "--name", f"^{title}$",
                                        check_rc=False).split(),
               timeout=30, interval=0.01, what=f"the {title} dialog to close")


def test_a_large_pdf_import_keeps_answers_flowing(app):
    work = tempfile.mkdtemp(prefix="long-", dir=app.workdir)
    folder = os.path.join(work, "notes")
    os.makedirs(folder)
    pdf = make_pdf(work, 1000)
    status, value = app.invoke("restore_folder", {"folderPath": folder})
    check(status == "ok" and value and value["folder"] == folder, f"restore_folder: {value!r}")

    idle = max(ms for _, ms in app.script_async(IDLE, None)["samples"])
    thread, errors = answer_dialog(app, "Open File", [("type", pdf), ("key", "Return")])
    closed_at = []  # when the dialog window had gone
    threading.Thread(target=lambda: (thread.join(30), dialog_gone(app),
                                     closed_at.append(time.time())), daemon=True).start()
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
    slow = sorted(((ms, started - since) for started, ms in result["samples"]
                   if started >= since and ms >= 50), reverse=True)[:5]
    if slow:
        print(f"    slowest (ms, started ms after the dialog): {slow}; "
              f"answered {result['end'] - since - 200:.0f} ms after the dialog")
    print(f"    {len(during)} calls during the import: median "
          f"{sorted(during)[len(during) // 2]:.1f} ms, max {worst:.1f} ms")
    print(f"    idle: longest round trip {idle:.1f} ms")
    check(worst < LIMIT_MS + idle, f"a cheap call took {worst:.0f} ms during the import "
          f"({idle:.0f} ms when idle)")
