"""The real page in the real window: it loads from the page table under its policy, the
pre-paint theme script runs, and window.api reaches the real commands."""

from harness import check, wait_until

BINARY = "real"


def test_page_loads_from_the_table_without_policy_violations(app):
    state = app.script("""return {url: location.href, title: document.title,
        api: typeof window.api, violations: window.__automation.cspViolations,
        mermaid: typeof window.mermaid, status: document.getElementById('status-message').textContent}""")
    check(state["url"] == "app://localhost/index.html", f"url {state['url']}")
    check(state["title"] == "Quillet", f"title {state['title']}")
    check(state["api"] == "object", "window.api missing")
    check(state["violations"] == [], f"policy violations at start: {state['violations']}")
    check(state["mermaid"] == "undefined", "the diagram renderer loaded at start-up")
    check(state["status"] == "Ready", f"status {state['status']!r}")


def test_pre_paint_theme_script_runs(app):
    app.script("localStorage.setItem('quillet-theme', 'tavenor-dark'); location.reload();")
    wait_until(lambda: app.script(app.ready_script) and app.script(
        "return window.__automation.rootAttributes.length > 0"), timeout=20,
        what="the reloaded page")
    changes = app.script("return window.__automation.rootAttributes")
    # The inline script sets the stored theme before the page's module runs; the module
    # then applies the settings' theme.
    check(changes[0] == ["data-theme", "tavenor-dark"], f"root attribute changes: {changes}")
    check(app.script("return window.__automation.cspViolations") == [],
          f"violations after reload: {app.script('return window.__automation.cspViolations')}")


def test_window_api_reaches_real_commands(app):
    result = app.script_async("""const done = arguments[arguments.length - 1];
        (async () => {
          const settings = await window.api.getSettings();
          let error = null;
          try { await window.api.readFile('/no/such/dir/x.md'); }
          catch (e) { error = String(e && e.message !== undefined ? e.message : e); }
          return {settings, error, folder: await window.api.restoreFolder('relative/path')};
        })().then(done, (e) => done({failed: String(e)}));""")
    check("failed" not in result, f"a command failed: {result}")
    check(isinstance(result["settings"], dict) and "theme" in result["settings"],
          f"getSettings answered {result['settings']!r}")
    check(result["error"], "readFile outside any folder did not fail")
    check(result["folder"] is None, f"restoreFolder of a relative path: {result['folder']!r}")
