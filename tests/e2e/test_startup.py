"""Start-up: the start line, the page with its policy, nonce and inline script."""

import pathlib
import re

from harness import check, wait_until

# The program's version, as project(VERSION) in the top CMakeLists.txt sets it.
VERSION = re.search(r"project\(quillet VERSION (\S+)",
                    (pathlib.Path(__file__).resolve().parents[2] / "CMakeLists.txt")
                    .read_text()).group(1)


def test_start_line_and_page_loaded(app):
    wait_until(lambda: f"Quillet v{VERSION} starting" in app.stderr_text(), timeout=5,
               what="the start line on standard error")
    state = app.script("""return {
        url: location.href, title: document.title, ready: window.__pageReady,
        inline: window.__inlineRan === true, nonce: window.__styleNonce,
        size: [window.innerWidth, window.innerHeight]}""")
    check(state["url"] == "app://localhost/index.html", f"page url {state['url']}")
    check(state["ready"] and state["inline"], f"page scripts did not run: {state}")
    check(state["nonce"] and state["nonce"].isdigit() and int(state["nonce"]) < 2**64,
          f"style nonce {state['nonce']!r}")


def test_no_policy_violation_at_start(app):
    check(app.script("return window.__cspViolations") == [],
          f"violations: {app.script('return window.__cspViolations')}")


def test_entry_file_policy_and_fresh_nonce(app):
    result = app.script_async("""
        const done = arguments[arguments.length - 1];
        Promise.all([fetch('/index.html'), fetch('/')]).then(async ([a, b]) => done({
            csp: a.headers.get('content-security-policy'),
            bodies: [await a.text(), await b.text()]}));""")
    csp = result["csp"] or ""
    directives = dict((d.strip().split(" ", 1) + [""])[:2] for d in csp.split(";"))
    check("'sha256-" in directives.get("script-src", ""), f"script hashes missing: {csp}")
    check("nonce-" not in csp, f"a nonce in the policy disables 'unsafe-inline': {csp}")
    check("'unsafe-inline'" in directives.get("style-src", ""), f"style-src: {csp}")
    nonces = [b.split('<style nonce="', 1)[1].split('"', 1)[0] for b in result["bodies"]]
    check(all(n.isdigit() for n in nonces) and nonces[0] != nonces[1],
          f"each serving needs a fresh nonce: {nonces}")


def test_unknown_paths_fall_back_to_the_entry_file(app):
    result = app.script_async("""
        const done = arguments[arguments.length - 1];
        Promise.all(['/test.js', '/no/such/file.js', '/test'].map((p) => fetch(p)))
          .then(async (rs) => done(await Promise.all(rs.map(async (r) => [r.status,
              r.headers.get('content-type'), (await r.text()).slice(0, 15)]))));""")
    check(result[0][0] == 200 and result[0][1].startswith("text/javascript"), f"{result[0]}")
    for status, ctype, head in result[1:]:
        check(status == 200 and ctype.startswith("text/html") and head.startswith("<!doctype"),
              f"fallback: {status} {ctype} {head!r}")


def test_policy_is_enforced_for_scripts_but_not_inline_styles(app):
    # An injected inline script has no granted hash: blocked and reported. An inline style
    # without the nonce still applies, because style-src carries no nonce source.
    state = app.script("""
        window.__cspViolations.length = 0;
        const s = document.createElement('script');
        s.textContent = 'window.__injected = true;';
        document.head.appendChild(s);
        const st = document.createElement('style');
        st.textContent = '#status { color: rgb(1, 2, 3); }';
        document.head.appendChild(st);
        return new Promise((resolve) => setTimeout(() => resolve({
            injected: window.__injected === true,
            color: getComputedStyle(document.getElementById('status')).color,
            violations: window.__cspViolations.map((v) => v.directive)}), 100));""")
    check(not state["injected"], "an unhashed inline script ran")
    check(any(v.startswith("script-src") for v in state["violations"]), f"{state}")
    check(state["color"] == "rgb(1, 2, 3)", f"inline style blocked: {state}")
    app.script("window.__cspViolations.length = 0;")


def test_sigusr1_left_to_the_javascript_engine(app):
    # JavaScriptCore suspends threads with SIGUSR1: the program must neither ignore nor
    # block it (a handler of its own would deadlock the engine).
    with open(f"/proc/{app.pid()}/status") as f:
        fields = dict(line.split(":", 1) for line in f if ":" in line)
    bit = 1 << (10 - 1)  # SIGUSR1
    for field in ("SigIgn", "SigBlk"):
        check(not int(fields[field].strip(), 16) & bit, f"SIGUSR1 in {field}: {fields[field]}")
