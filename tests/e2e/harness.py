"""Shared helpers of the end-to-end tests: a private X display with a window manager, a
session bus, WebKitWebDriver driving the real program, xdotool for native keys.

Everything listens on loopback only. Python 3 standard library only.
"""

import json
import os
import random
import shutil
import signal
import socket
import subprocess
import tempfile
import time
import urllib.error
import urllib.request

HTTP_TIMEOUT = 30
# Helper programs given to run.py (name -> path), e.g. "drag_source".
TOOLS = {}


class Failure(AssertionError):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def wait_until(predicate, timeout=10.0, interval=0.05, what="condition"):
    """Polls predicate until it returns a truthy value; returns that value."""
    deadline = time.monotonic() + timeout
    last = None
    while time.monotonic() < deadline:
        last = predicate()
        if last:
            return last
        time.sleep(interval)
    raise Failure(f"timed out after {timeout:.1f}s waiting for {what} (last: {last!r})")


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def stop_process(proc, grace=5.0):
    if proc is None or proc.poll() is not None:
        return
    try:
        os.killpg(proc.pid, signal.SIGTERM)
    except ProcessLookupError:
        return
    try:
        proc.wait(grace)
    except subprocess.TimeoutExpired:
        try:
            os.killpg(proc.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        proc.wait(grace)


def process_alive(pid):
    """True while the process exists and is not a zombie."""
    try:
        with open(f"/proc/{pid}/stat", encoding="utf-8", errors="replace") as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except (OSError, IndexError):
        return False


def start_xvfb(size):
    """Xvfb on a free display number, answered once it accepts clients."""
    for _ in range(20):
        n = random.randint(100, 2000)
        if os.path.exists(f"/tmp/.X{n}-lock") or os.path.exists(f"/tmp/.X11-unix/X{n}"):
            continue
        proc = subprocess.Popen(
            ["Xvfb", f":{n}", "-screen", "0", f"{size[0]}x{size[1]}x24", "-nolisten", "tcp",
             "-noreset"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
        deadline = time.monotonic() + 15
        while proc.poll() is None and time.monotonic() < deadline:
            probe = subprocess.run(["xprop", "-display", f":{n}", "-root", "-len", "0"],
                                   capture_output=True)
            if probe.returncode == 0:
                return proc, f":{n}"
            time.sleep(0.1)
        stop_process(proc)
    raise Failure("Xvfb did not start on any display")


class Desktop:
    """Xvfb on a free display, a window manager (for full screen and size hints) and a
    private session bus. Used as a context manager."""

    def __init__(self, workdir, size=(1920, 1080)):
        self.workdir = workdir
        self.size = size
        self.display = None
        self.env = {}
        self._procs = []

    def __enter__(self):
        try:
            return self._start()
        except BaseException:
            self.__exit__(None, None, None)
            raise

    def _start(self):
        xvfb, self.display = start_xvfb(self.size)
        self._procs.append(xvfb)
        self.env["DISPLAY"] = self.display

        bus = subprocess.Popen(
            ["dbus-daemon", "--session", "--nofork", "--print-address=1"],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, start_new_session=True)
        self._procs.append(bus)
        address = bus.stdout.readline().decode().strip()
        if address:
            self.env["DBUS_SESSION_BUS_ADDRESS"] = address

        wm = shutil.which("openbox")
        if wm is None:
            raise Failure("no window manager: install openbox (scripts/install-deps.sh)")
        env = dict(os.environ, **self.env)
        self._wm_log = open(os.path.join(self.workdir, "window-manager.log"), "wb")
        self._procs.append(subprocess.Popen(
            [wm, "--sm-disable"], env=env, stdout=self._wm_log, stderr=self._wm_log,
            start_new_session=True))
        # The window manager owns the screen once its supporting window is announced.
        try:
            wait_until(lambda: "_NET_SUPPORTING_WM_CHECK(WINDOW)" in subprocess.run(
                ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=env, capture_output=True,
                text=True).stdout, timeout=30, what="the window manager")
        except Failure as e:
            self._wm_log.flush()
            with open(self._wm_log.name, "rb") as f:
                raise Failure(f"{e}; its output: {f.read()[-2000:]!r}") from None
        return self

    def __exit__(self, *exc):
        for proc in reversed(self._procs):
            stop_process(proc)
        if getattr(self, "_wm_log", None):
            self._wm_log.close()
        return False


class Program:
    """The program started through WebKitWebDriver with automation allowed, in a fresh
    HOME and XDG_DATA_HOME. Its standard error is captured."""

    READY_SCRIPT = "return window.__pageReady === true"
    REAL_READY_SCRIPT = ("const app = document.getElementById('app');"
                         " return !!app && app.classList.contains('ready')")

    def __init__(self, binary, desktop, workdir, extra_env=None, ready_script=None):
        self.binary = binary
        self.desktop = desktop
        self.workdir = workdir
        self.home = tempfile.mkdtemp(prefix="home-", dir=workdir)
        self.stderr_path = os.path.join(workdir, "program-stderr.log")
        self.extra_env = extra_env or {}
        self.ready_script = ready_script or self.READY_SCRIPT
        self.port = None
        self.driver = None
        self.session = None
        self._stderr = None
        self.window_id = None

    # -- WebDriver plumbing -------------------------------------------------------------
    def _request(self, method, path, body=None, timeout=HTTP_TIMEOUT):
        url = f"http://127.0.0.1:{self.port}{path}"
        data = None if body is None else json.dumps(body).encode()
        req = urllib.request.Request(url, data=data, method=method,
                                     headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(req, timeout=timeout) as resp:
                payload = json.loads(resp.read().decode() or "null")
        except urllib.error.HTTPError as e:
            payload = json.loads(e.read().decode() or "null")
            value = (payload or {}).get("value", {})
            raise Failure(f"WebDriver {method} {path}: {value.get('error')}: "
                          f"{value.get('message')}") from None
        return payload.get("value") if isinstance(payload, dict) else payload

    def start(self):
        self.port = free_port()
        env = dict(os.environ)
        env.update(self.desktop.env)
        env.update({
            "HOME": self.home,
            "XDG_DATA_HOME": os.path.join(self.home, "data"),
            "XDG_CONFIG_HOME": os.path.join(self.home, "config"),
            "XDG_CACHE_HOME": os.path.join(self.home, "cache"),
            "XDG_RUNTIME_DIR": tempfile.mkdtemp(prefix="run-", dir=self.workdir),
            "QUILLET_AUTOMATION": "1",
            "NO_AT_BRIDGE": "1",
            "GTK_A11Y": "none",
        })
        env.update(self.extra_env)
        self._stderr = open(self.stderr_path, "wb")
        self.driver = subprocess.Popen(
            ["WebKitWebDriver", f"--port={self.port}", "--host=127.0.0.1"], env=env,
            stdout=self._stderr, stderr=self._stderr, start_new_session=True)

        def up():
            try:
                return self._request("GET", "/status", timeout=2).get("ready")
            except (OSError, Failure, ValueError):
                return False
        wait_until(up, timeout=20, what="WebKitWebDriver")
        caps = {"capabilities": {"alwaysMatch": {
            "webkitgtk:browserOptions": {"binary": self.binary, "args": []}}}}
        self.session = self._request("POST", "/session", caps, timeout=60)["sessionId"]
        wait_until(lambda: self.script(self.ready_script), timeout=20,
                   what="the page to load")
        self.window_id = wait_until(self._find_window, timeout=10, what="the main window")
        return self

    def stop(self):
        # The program holds its data folder while it runs: a restart waits for it to end.
        pid = None
        if self.session and self.window_id:
            try:
                pid = self.pid()
            except (Failure, ValueError, subprocess.TimeoutExpired):
                pid = None
        if self.session:
            try:
                self._request("DELETE", f"/session/{self.session}", timeout=15)
            except (OSError, Failure):
                pass
            self.session = None
        stop_process(self.driver)
        if pid:
            wait_until(lambda: not process_alive(pid), timeout=20, what=f"program {pid} to end")
        if self._stderr:
            self._stderr.close()
            self._stderr = None

    def stderr_text(self):
        with open(self.stderr_path, "rb") as f:
            return f.read().decode(errors="replace")

    # -- page --------------------------------------------------------------------------
    def script(self, source, *args):
        return self._request("POST", f"/session/{self.session}/execute/sync",
                             {"script": source, "args": list(args)})

    def script_async(self, source, *args):
        """Runs source with a completion callback as its last argument; returns its value."""
        return self._request("POST", f"/session/{self.session}/execute/async",
                             {"script": source, "args": list(args)})

    def invoke(self, cmd, args=None, raw_args=False):
        """Calls a command the way the page does; returns ("ok", value) or ("error", text).
        The program answers with the JSON text of the value, which is parsed here."""
        source = """
            const done = arguments[arguments.length - 1];
            const message = { cmd: arguments[0] };
            if (arguments[2]) message.args = new Uint8Array([1, 2, 3]);
            else message.args = arguments[1];
            window.webkit.messageHandlers.quillet.postMessage(message).then(
                (value) => done(["ok", typeof value === "string" ? JSON.parse(value) : null]),
                (error) => done(["error", String(error && error.message !== undefined
                                                 ? error.message : error)]));
        """
        return tuple(self.script_async(source, cmd, {} if args is None else args, raw_args))

    def events(self):
        return self.script("return window.__events.slice()")

    def keys(self):
        return self.script("return window.__keys.slice()")

    def clear_records(self):
        self.script("window.__events.length = 0; window.__keys.length = 0;")

    # -- native window -----------------------------------------------------------------
    def _xdotool(self, *args, check_rc=True):
        env = dict(os.environ, **self.desktop.env)
        res = subprocess.run(["xdotool", *args], env=env, capture_output=True, text=True,
                             timeout=20)
        if check_rc and res.returncode != 0:
            raise Failure(f"xdotool {' '.join(args)}: {res.stderr.strip()}")
        return res.stdout.strip()

    def _find_window(self):
        out = self._xdotool("search", "--onlyvisible", "--name", "^Quillet$", check_rc=False)
        ids = out.split()
        return ids[0] if ids else None

    def press(self, keys):
        """Focuses the main window and sends one key combination (xdotool syntax)."""
        self._xdotool("windowactivate", "--sync", self.window_id, check_rc=False)
        self._xdotool("windowfocus", "--sync", self.window_id)
        self._xdotool("key", "--clearmodifiers", keys)

    def type_text(self, text):
        """Focuses the main window and types text through xdotool."""
        self._xdotool("windowactivate", "--sync", self.window_id, check_rc=False)
        self._xdotool("windowfocus", "--sync", self.window_id)
        self._xdotool("type", "--delay", "15", text)

    def data_dir(self):
        """The program's application data directory (created on demand)."""
        path = os.path.join(self.home, "data", "com.quillet.app")
        os.makedirs(path, exist_ok=True)
        return path

    def screenshot(self, path):
        """Writes a PNG of the window as the X server shows it to path. (WebDriver's own
        screenshot waits for the next repaint, which an idle page without layer
        compositing never makes.)"""
        os.makedirs(os.path.dirname(path), exist_ok=True)
        subprocess.run(["import", "-window", str(self.window_id), path],
                       env=dict(os.environ, **self.desktop.env), check=True, timeout=60,
                       capture_output=True)

    def pid(self):
        return int(self._xdotool("getwindowpid", self.window_id))

    def resize(self, width, height):
        self._xdotool("windowsize", self.window_id, str(width), str(height))

    def geometry(self):
        out = self._xdotool("getwindowgeometry", "--shell", self.window_id)
        values = dict(line.split("=", 1) for line in out.splitlines() if "=" in line)
        return int(values["WIDTH"]), int(values["HEIGHT"])
