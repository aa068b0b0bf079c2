#!/usr/bin/env python3
"""Runs the end-to-end tests: every tests/e2e/test_*.py module, each against a freshly
started program, on one private X display.

    run.py --binary path/to/quillet_e2e --probe path/to/shell_probe [--real path/to/quillet]
           [--drag-source path/to/drag_source] [-k substring] [--keep]

A test is a function test_*(app) taking a harness.Program; it fails by raising. Module
globals: PROGRAM_ENV (extra environment for the program), BINARY ("program", the default,
"probe" for shell_probe, the framework alone, or "real" for the program with the real page),
READY_SCRIPT (WebDriver script that returns true once the page is up; default: the test
page's window.__pageReady, or the real page's "ready" class), PREPARE (called with the
harness.Program before it starts, to seed its HOME). Modules for a binary that was not given
are skipped with a note. Ends with "N passed, N failed".
"""

import argparse
import importlib.util
import os
import shutil
import sys
import tempfile
import time
import traceback

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import harness  # noqa: E402


def load_modules(pattern):
    modules = []
    for name in sorted(os.listdir(HERE)):
        if not (name.startswith("test_") and name.endswith(".py")):
            continue
        spec = importlib.util.spec_from_file_location(name[:-3], os.path.join(HERE, name))
        module = importlib.util.module_from_spec(spec)
        spec.loader.exec_module(module)
        tests = [(n, f) for n, f in vars(module).items()
                 if n.startswith("test_") and callable(f)
                 and (not pattern or pattern in f"{module.__name__}.{n}")]
        if tests:
            modules.append((module, tests))
    return modules


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True, help="the program (test page embedded)")
    parser.add_argument("--probe", help="shell_probe, for modules with BINARY = 'probe'")
    parser.add_argument("--real", help="quillet with the real page, for BINARY = 'real'")
    parser.add_argument("--drag-source", help="drag_source, for the file drop tests")
    parser.add_argument("-k", dest="pattern", default="")
    parser.add_argument("--keep", action="store_true", help="keep the work directory")
    opts = parser.parse_args()
    binaries = {"program": os.path.abspath(opts.binary)}
    if opts.probe:
        binaries["probe"] = os.path.abspath(opts.probe)
    if opts.real:
        binaries["real"] = os.path.abspath(opts.real)
    if opts.drag_source:
        harness.TOOLS["drag_source"] = os.path.abspath(opts.drag_source)
    for tool in ("Xvfb", "WebKitWebDriver", "xdotool", "xprop", "dbus-daemon"):
        if shutil.which(tool) is None:
            print(f"e2e: missing {tool} (run scripts/install-deps.sh)")
            print("0 passed, 1 failed")
            return 1

    # GTK and fontconfig keep caches to the end: leak reports would drown real findings.
    os.environ.setdefault("ASAN_OPTIONS", "detect_leaks=0")
    workdir = tempfile.mkdtemp(prefix="quillet-e2e-")
    passed = failed = 0
    try:
        with harness.Desktop(workdir) as desktop:
            for module, tests in load_modules(opts.pattern):
                kind = getattr(module, "BINARY", "program")
                if kind == "real" and kind not in binaries:
                    print(f"skip {module.__name__}: no --real binary (the real page is not built)")
                    continue
                if kind not in binaries:
                    print(f"FAIL {module.__name__}: no --{kind} binary given")
                    failed += len(tests)
                    continue
                moddir = tempfile.mkdtemp(prefix=module.__name__ + "-", dir=workdir)
                ready = getattr(module, "READY_SCRIPT", None)
                if ready is None and kind == "real":
                    ready = harness.Program.REAL_READY_SCRIPT
                app = harness.Program(binaries[kind], desktop, moddir,
                                      getattr(module, "PROGRAM_ENV", {}), ready)
                started = time.monotonic()
                try:
                    prepare = getattr(module, "PREPARE", None)
                    if prepare:
                        prepare(app)
                    app.start()
                except Exception as e:  # the whole module fails
                    for name, _ in tests:
                        print(f"FAIL {module.__name__}.{name}: program did not start: {e}")
                        failed += 1
                    print(app.stderr_text()[-4000:])
                    app.stop()
                    continue
                print(f"-- {module.__name__}: program up in {time.monotonic() - started:.2f}s")
                for name, test in tests:
                    t0 = time.monotonic()
                    try:
                        test(app)
                    except Exception as e:
                        failed += 1
                        print(f"FAIL {module.__name__}.{name} ({time.monotonic() - t0:.2f}s): {e}")
                        if not isinstance(e, harness.Failure):
                            traceback.print_exc()
                    else:
                        passed += 1
                        print(f"ok   {module.__name__}.{name} ({time.monotonic() - t0:.2f}s)")
                app.stop()
                report = [line for line in app.stderr_text().splitlines()
                          if "AddressSanitizer" in line or "runtime error:" in line
                          or "LeakSanitizer" in line]
                if report:
                    failed += 1
                    print(f"FAIL {module.__name__}: sanitizer report: {report[0]}")
                if failed:
                    print(f"   program stderr ({app.stderr_path}):")
                    for line in app.stderr_text().splitlines()[-30:]:
                        print("   | " + line)
    except Exception as e:
        failed += 1
        print(f"FAIL harness: {e}")
        traceback.print_exc()
    finally:
        if opts.keep or failed:
            print(f"e2e: work directory kept at {workdir}")
        else:
            shutil.rmtree(workdir, ignore_errors=True)
    print(f"{passed} passed, {failed} failed")
    return 0 if failed == 0 and passed > 0 else 1


if __name__ == "__main__":
    sys.exit(main())
