"""The browser figures of the game: the bundle's bytes as the page loads them (raw and gzip), and
the time from navigation to the game's first state payload and to a usable menu (first payload
and both page fonts in) in headless Chromium, on 127.0.0.1 and on an emulated slow link; the CPU
that the page costs while it waits on the menu and on a board; the bytes of a first visit, the
service worker's included; and Lighthouse's mobile audit of the page (node_modules/.bin/lighthouse,
pinned in package-lock.json), best of three runs.

    /usr/bin/python3 bench/web_figures.py [dist directory] [runs]   default: build-web/dist 5

Standard library only. Chromium is driven through its DevTools protocol over a small WebSocket
client: the page is served on 127.0.0.1 by web/serve.py's handler (gzip, as a real host serves
it), loaded with the HTTP cache and service workers off, and a script added before the page's own
records the moment `window.__nuvraGameUi.setState` is first called. The slow link is Chromium's
network emulation: 4 Mbit/s down, 1 Mbit/s up, 150 ms added to every response.

Idle CPU is read from outside, from /proc: the processor time of every process of the browser
(its session) over IDLE_SECONDS, as a share of one core. The first visit's bytes are counted by
the server: every byte it wrote, headers too, to a browser with a fresh profile and its HTTP cache
and service workers on, until the worker has kept the bundle.
"""

import base64
import functools
import gzip
import http.server
import json
import os
import shutil
import signal
import socket
import statistics
import struct
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse
import urllib.request

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "web"))
import serve as bundle_server  # noqa: E402  (web/serve.py)

BUNDLE_BUDGET_BYTES = 500_000
FIRST_VISIT_BUDGET_BYTES = 500_000
IDLE_BUDGET_PERCENT = 2.0
IDLE_SECONDS = 20
LIGHTHOUSE_RUNS = 3
REPO = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
LIGHTHOUSE = os.path.join(REPO, "node_modules", ".bin", "lighthouse")
FIRST_STATE_BUDGET_MS = 1000.0
SLOW_LINK_MENU_BUDGET_MS = 2000.0
CHROMIUM = "/usr/bin/chromium"
SLOW_LINK = {
    "offline": False,
    "latency": 150,
    "downloadThroughput": 4_000_000 / 8,
    "uploadThroughput": 1_000_000 / 8,
}
FAST_LINK = {"offline": False, "latency": 0, "downloadThroughput": -1, "uploadThroughput": -1}

# Runs before any script of the page: wraps setState as soon as the page installs its object.
FIRST_STATE_HOOK = """
(() => {
  let ui;
  Object.defineProperty(window, '__nuvraGameUi', {
    configurable: true,
    get() { return ui; },
    set(value) {
      ui = value;
      if (value && typeof value.setState === 'function') {
        const setState = value.setState;
        value.setState = function (...args) {
          if (window.__dalvoFirstState === undefined) {
            const first = performance.now();
            window.__dalvoFirstState = first;
            const family = '20px "Dalvo Noto Sans KR"';
            Promise.all([document.fonts.load('400 ' + family),
                         document.fonts.load('700 ' + family)])
              .then(() => { window.__dalvoMenuUsable = Math.max(first, performance.now()); });
          }
          return setState.apply(this, args);
        };
      }
    },
  });
})();
"""


def category(path):
    name = os.path.basename(path)
    if name.endswith(".wasm"):
        return "wasm"
    if name.endswith(".data"):
        return "data"
    if name == "dalvo_41.js":
        return "js"
    if path.startswith("fonts/"):
        return "fonts"
    return "page"


class WebSocket:
    """Just enough of RFC 6455 for the DevTools protocol: text frames, masked on the way out."""

    def __init__(self, url):
        parts = urllib.parse.urlparse(url)
        self.sock = socket.create_connection((parts.hostname, parts.port), timeout=30)
        key = base64.b64encode(os.urandom(16)).decode()
        request = (
            f"GET {parts.path} HTTP/1.1\r\nHost: {parts.hostname}:{parts.port}\r\n"
            "Upgrade: websocket\r\nConnection: Upgrade\r\n"
            f"Sec-WebSocket-Key: {key}\r\nSec-WebSocket-Version: 13\r\n\r\n"
        )
        self.sock.sendall(request.encode())
        response = b""
        while b"\r\n\r\n" not in response:
            chunk = self.sock.recv(4096)
            if not chunk:
                raise ConnectionError("DevTools closed the connection")
            response += chunk
        head, self.buffer = response.split(b"\r\n\r\n", 1)
        if b" 101 " not in head.split(b"\r\n", 1)[0]:
            raise ConnectionError(head.decode(errors="replace"))

    def _read(self, count):
        while len(self.buffer) < count:
            chunk = self.sock.recv(65536)
            if not chunk:
                raise ConnectionError("DevTools closed the connection")
            self.buffer += chunk
        data, self.buffer = self.buffer[:count], self.buffer[count:]
        return data

    def _send_frame(self, opcode, payload):
        mask = os.urandom(4)
        length = len(payload)
        if length < 126:
            header = struct.pack("!BB", 0x80 | opcode, 0x80 | length)
        elif length < 1 << 16:
            header = struct.pack("!BBH", 0x80 | opcode, 0x80 | 126, length)
        else:
            header = struct.pack("!BBQ", 0x80 | opcode, 0x80 | 127, length)
        masked = bytes(b ^ mask[i % 4] for i, b in enumerate(payload))
        self.sock.sendall(header + mask + masked)

    def send(self, text):
        self._send_frame(0x1, text.encode())

    def receive(self):
        message = b""
        while True:
            first, second = self._read(2)
            opcode = first & 0x0F
            length = second & 0x7F
            if length == 126:
                (length,) = struct.unpack("!H", self._read(2))
            elif length == 127:
                (length,) = struct.unpack("!Q", self._read(8))
            payload = self._read(length)
            if opcode == 0x8:
                raise ConnectionError("DevTools closed the connection")
            if opcode == 0x9:
                self._send_frame(0xA, payload)
                continue
            if opcode in (0x0, 0x1, 0x2):
                message += payload
                if first & 0x80:
                    return message.decode()


class DevTools:
    def __init__(self, url):
        self.socket = WebSocket(url)
        self.next_id = 0
        self.events = []

    def call(self, method, **params):
        self.next_id += 1
        self.socket.send(json.dumps({"id": self.next_id, "method": method, "params": params}))
        while True:
            message = json.loads(self.socket.receive())
            if message.get("id") == self.next_id:
                if "error" in message:
                    raise RuntimeError(f"{method}: {message['error']}")
                return message.get("result", {})
            self.events.append(message)


class Chromium:
    def __init__(self):
        self.profile = tempfile.mkdtemp(prefix="dalvo_chromium.")
        args = [
            CHROMIUM,
            "--headless",
            "--disable-gpu",
            "--disable-quic",
            "--no-first-run",
            "--disable-background-networking",
            "--disable-component-update",
            "--disable-sync",
            f"--user-data-dir={self.profile}",
            "--remote-debugging-port=0",
        ]
        if os.geteuid() == 0:
            args.append("--no-sandbox")
        args.append("about:blank")
        self.process = subprocess.Popen(
            args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True
        )
        port = self._devtools_port()
        with urllib.request.urlopen(f"http://127.0.0.1:{port}/json/list") as response:
            targets = json.load(response)
        page = next(t for t in targets if t["type"] == "page")
        self.devtools = DevTools(page["webSocketDebuggerUrl"])

    def _devtools_port(self):
        """The port Chromium chose, from the file it writes once its endpoint listens."""
        port_file = os.path.join(self.profile, "DevToolsActivePort")
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline and self.process.poll() is None:
            try:
                with open(port_file) as f:
                    lines = f.read().splitlines()
                if len(lines) >= 2:
                    return int(lines[0])
            except FileNotFoundError:
                pass
            time.sleep(0.05)
        raise RuntimeError("Chromium did not start its DevTools endpoint")

    def close(self):
        self.process.terminate()
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            # The browser's own helpers live in the session it was started in.
            os.killpg(self.process.pid, signal.SIGKILL)
            self.process.wait()
        shutil.rmtree(self.profile, ignore_errors=True)


class CountingHandler(bundle_server.BundleHandler):
    """web/serve.py's handler, counting every byte it writes and every request it answers."""

    lock = threading.Lock()
    sent = 0
    requests = 0

    class Counter:
        def __init__(self, raw):
            self.raw = raw

        def write(self, data):
            with CountingHandler.lock:
                CountingHandler.sent += len(data)
            return self.raw.write(data)

        def __getattr__(self, name):
            return getattr(self.raw, name)

    def setup(self):
        super().setup()
        self.wfile = CountingHandler.Counter(self.wfile)

    def send_response_only(self, code, message=None):
        with CountingHandler.lock:
            CountingHandler.requests += 1
        super().send_response_only(code, message)

    @classmethod
    def reset(cls):
        with cls.lock:
            cls.sent = 0
            cls.requests = 0


def serve(directory, counting=False):
    if counting:
        handler = functools.partial(CountingHandler, directory=directory)
        CountingHandler.quiet = True
        server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    else:
        server = bundle_server.make_server(directory, quiet=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def load_once(devtools, url):
    """Navigates to the page; gives the milliseconds to the first setState and to a usable menu,
    and the paths the page fetched from the server."""
    devtools.events.clear()
    devtools.call("Page.navigate", url=url)
    deadline = time.monotonic() + 30
    while True:
        result = devtools.call(
            "Runtime.evaluate",
            expression="[window.__dalvoFirstState, window.__dalvoMenuUsable]",
            returnByValue=True,
        )
        value = result.get("result", {}).get("value") or [None, None]
        if all(isinstance(v, (int, float)) for v in value):
            break
        if time.monotonic() > deadline:
            raise RuntimeError("the game handed the page no state, or its fonts, within 30 s")
        time.sleep(0.02)
    prefix = url.rsplit("/", 1)[0] + "/"
    paths = set()
    for event in devtools.events:
        if event.get("method") == "Network.responseReceived":
            fetched = event["params"]["response"]["url"]
            if fetched.startswith(prefix):
                path = urllib.parse.urlparse(fetched).path.lstrip("/") or "index.html"
                paths.add(urllib.parse.unquote(path))
    return value, paths


def bundle_table(dist, paths):
    rows = []
    for path in sorted(paths, key=lambda p: (category(p), p)):
        with open(os.path.join(dist, path), "rb") as f:
            data = f.read()
        # What goes over the wire: web/serve.py sends already compressed files as they are.
        compressed = os.path.splitext(path)[1] in bundle_server.UNCOMPRESSED
        sent = len(data) if compressed else len(gzip.compress(data, 9))
        rows.append((category(path), path, len(data), sent))
    return rows


def print_bundle(rows):
    print("browser bundle, every file the page loads before its menu (build-web/dist):")
    for kind in ("wasm", "js", "data", "page", "fonts"):
        for cat, path, raw, packed in rows:
            if cat == kind:
                print(f"  {kind:<6} {path:<36} {raw:>9} B raw {packed:>9} B sent")
    raw_total = sum(r[2] for r in rows)
    gzip_total = sum(r[3] for r in rows)
    print(f"  {'total':<6} {'':<36} {raw_total:>9} B raw {gzip_total:>9} B sent (gzip)")
    return gzip_total


def verdict(met):
    return "met   " if met else "MISSED"


def timed_loads(devtools, url, runs, link):
    devtools.call("Network.emulateNetworkConditions", **link)
    firsts, usables, loaded = [], [], set()
    for _ in range(runs):
        (first, usable), paths = load_once(devtools, url)
        firsts.append(first)
        usables.append(usable)
        loaded |= paths
    return firsts, usables, loaded


def print_times(label, firsts, usables):
    print(
        f"{label}: first setState median {statistics.median(firsts):.0f} ms, menu usable "
        f"median {statistics.median(usables):.0f} ms of {len(firsts)} ("
        + ", ".join(f"{t:.0f}" for t in usables)
        + ")"
    )


def evaluate(devtools, expression):
    result = devtools.call(
        "Runtime.evaluate", expression=expression, returnByValue=True, awaitPromise=True
    )
    return result.get("result", {}).get("value")


def wait_until(devtools, expression, what, seconds=30):
    deadline = time.monotonic() + seconds
    while not evaluate(devtools, expression):
        if time.monotonic() > deadline:
            raise RuntimeError(f"{what} did not happen within {seconds} s")
        time.sleep(0.05)


def session_cpu_seconds(session):
    """The processor time so far of every process of a session, from /proc."""
    ticks = 0
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open(f"/proc/{name}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        # After the name: state, ppid, pgrp, session, ... utime and stime are the 12th and 13th.
        if int(fields[3]) == session:
            ticks += int(fields[11]) + int(fields[12])
    return ticks / os.sysconf("SC_CLK_TCK")


def idle_percent(browser, seconds):
    start = session_cpu_seconds(browser.process.pid)
    began = time.monotonic()
    time.sleep(seconds)
    used = session_cpu_seconds(browser.process.pid) - start
    return 100.0 * used / (time.monotonic() - began)


def idle_figures(url, seconds):
    """The CPU of the whole browser while the page waits on the menu, then on a board."""
    browser = Chromium()
    try:
        devtools = browser.devtools
        devtools.call("Page.enable")
        devtools.call("Page.addScriptToEvaluateOnNewDocument", source=FIRST_STATE_HOOK)
        devtools.call("Page.navigate", url=url)
        wait_until(devtools, "window.__dalvoMenuUsable !== undefined", "the menu")
        time.sleep(2)
        menu = idle_percent(browser, seconds)
        evaluate(devtools, "document.getElementById('start-button').click()")
        wait_until(devtools, "!document.getElementById('hud').hidden", "the board")
        time.sleep(2)
        board = idle_percent(browser, seconds)
    finally:
        browser.close()
    return menu, board


# Resolves once the service worker has kept every file it keeps on installing.
WORKER_FILLED = """
(async () => {
  const registration = await navigator.serviceWorker.ready;
  const names = await caches.keys();
  if (names.length !== 1) return false;
  const kept = await (await caches.open(names[0])).keys();
  return registration.active !== null && kept.length >= %d;
})()
"""


def first_visit(dist):
    """The bytes and responses of a first visit: the page up to its menu, then the service
    worker's install, in a fresh profile with the HTTP cache on."""
    with open(os.path.join(dist, "sw.js"), encoding="utf-8") as f:
        worker = f.read()
    kept = len(json.loads(worker.split("const FILES = ", 1)[1].split(";", 1)[0]))
    server = serve(dist, counting=True)
    browser = Chromium()
    try:
        devtools = browser.devtools
        devtools.call("Page.enable")
        devtools.call("Page.addScriptToEvaluateOnNewDocument", source=FIRST_STATE_HOOK)
        CountingHandler.reset()
        devtools.call("Page.navigate", url=f"http://127.0.0.1:{server.server_address[1]}/")
        wait_until(devtools, "window.__dalvoMenuUsable !== undefined", "the menu")
        wait_until(devtools, WORKER_FILLED % kept, "the service worker's cache")
        time.sleep(1)
        return CountingHandler.sent, CountingHandler.requests
    finally:
        browser.close()
        server.shutdown()


LIGHTHOUSE_AUDITS = {
    "lcp": "largest-contentful-paint",
    "tbt": "total-blocking-time",
    "cls": "cumulative-layout-shift",
    "fcp": "first-contentful-paint",
    "bytes": "total-byte-weight",
}


def lighthouse_runs(dist, runs):
    """Lighthouse's default (mobile) audit of the page as make serve serves it, runs times."""
    server = serve(dist)
    url = f"http://127.0.0.1:{server.server_address[1]}/"
    flags = "--headless=new --disable-gpu" + (" --no-sandbox" if os.geteuid() == 0 else "")
    results = []
    try:
        for _ in range(runs):
            with tempfile.TemporaryDirectory(prefix="dalvo_lighthouse.") as folder:
                report = os.path.join(folder, "report.json")
                subprocess.run(
                    [LIGHTHOUSE, url, "--quiet", f"--chrome-flags={flags}", "--output=json",
                     f"--output-path={report}",
                     "--only-categories=performance,accessibility,best-practices,seo"],
                    env={**os.environ, "CHROME_PATH": CHROMIUM},
                    check=True, timeout=300, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                )
                with open(report, encoding="utf-8") as f:
                    data = json.load(f)
            figures = {name: c["score"] for name, c in data["categories"].items()}
            for key, audit in LIGHTHOUSE_AUDITS.items():
                figures[key] = data["audits"][audit]["numericValue"]
            results.append(figures)
    finally:
        server.shutdown()
    return results


def print_lighthouse(results):
    best = max(results, key=lambda r: (r["performance"], -r["tbt"]))
    scores = ", ".join(f"{r['performance']:.2f}" for r in results)
    print(
        f"Lighthouse 12 mobile (slow 4G, 4x CPU slowdown) on make serve, best of {len(results)}: "
        f"performance {scores}"
    )
    checks = [
        (best["performance"] >= 0.95, f"performance at least 0.95: {best['performance']:.2f}"),
        (best["lcp"] < 2000, f"Largest Contentful Paint under 2 s: {best['lcp'] / 1000:.2f} s"),
        (best["tbt"] < 150, f"Total Blocking Time under 150 ms: {best['tbt']:.0f} ms"),
        (round(best["cls"], 3) == 0, f"Cumulative Layout Shift 0: {best['cls']:.3f}"),
        (best["accessibility"] == 1, f"accessibility 1.0: {best['accessibility']:.2f}"),
        (best["seo"] == 1, f"SEO 1.0: {best['seo']:.2f}"),
    ]
    for met, text in checks:
        print(f"  {verdict(met)} {text}")
    print(
        f"  (best practices {best['best-practices']:.2f}, First Contentful Paint "
        f"{best['fcp'] / 1000:.2f} s, {best['bytes'] / 1e6:.3f} MB transferred)"
    )
    return [met for met, _ in checks]


def main():
    dist = sys.argv[1] if len(sys.argv) > 1 else "build-web/dist"
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    if not os.path.exists(os.path.join(dist, "dalvo_41.js")):
        print(f"browser figures: skipped, {dist}/dalvo_41.js does not exist (make web builds it)")
        return 0
    if not os.access(CHROMIUM, os.X_OK):
        print(f"browser figures: skipped, {CHROMIUM} is missing (Debian package chromium)")
        return 0
    server = serve(dist)
    url = f"http://127.0.0.1:{server.server_address[1]}/index.html"
    browser = Chromium()
    try:
        devtools = browser.devtools
        devtools.call("Network.enable")
        devtools.call("Network.setCacheDisabled", cacheDisabled=True)
        devtools.call("Network.setBypassServiceWorker", bypass=True)
        devtools.call("Page.enable")
        devtools.call("Page.addScriptToEvaluateOnNewDocument", source=FIRST_STATE_HOOK)
        local = timed_loads(devtools, url, runs, FAST_LINK)
        slow = timed_loads(devtools, url, max(1, (runs + 1) // 2), SLOW_LINK)
    finally:
        browser.close()
        server.shutdown()
    gzip_total = print_bundle(bundle_table(dist, local[2] | slow[2]))
    print_times("headless Chromium on 127.0.0.1, HTTP cache off", local[0], local[1])
    print_times("the same over 4 Mbit/s, 150 ms latency", slow[0], slow[1])
    first = statistics.median(local[0])
    usable_slow = statistics.median(slow[1])
    met = [
        gzip_total <= BUNDLE_BUDGET_BYTES,
        first < FIRST_STATE_BUDGET_MS,
        usable_slow <= SLOW_LINK_MENU_BUDGET_MS,
    ]
    print(f"  {verdict(met[0])} bundle at most 0.5 MB gzip: {gzip_total / 1e6:.3f} MB")
    print(f"  {verdict(met[1])} first payload under 1 s on localhost: {first:.0f} ms")
    print(
        f"  {verdict(met[2])} menu usable within 2 s on the slow link: {usable_slow:.0f} ms"
    )
    sent, responses = first_visit(dist)
    met.append(sent <= FIRST_VISIT_BUDGET_BYTES)
    print(
        f"  {verdict(met[-1])} a first visit, service worker included, "
        f"at most 0.5 MB: {sent / 1e6:.3f} MB in {responses} responses"
    )
    served = serve(dist)
    try:
        menu, board = idle_figures(f"http://127.0.0.1:{served.server_address[1]}/", IDLE_SECONDS)
    finally:
        served.shutdown()
    print(f"idle CPU of the whole browser over {IDLE_SECONDS} s, as a share of one core:")
    for label, percent in (("menu", menu), ("board", board)):
        met.append(percent < IDLE_BUDGET_PERCENT)
        print(f"  {verdict(met[-1])} idle on the {label} under 2 %: {percent:.1f} %")

    if not os.access(LIGHTHOUSE, os.X_OK):
        print(f"Lighthouse: skipped, {LIGHTHOUSE} is missing (npm ci installs it)")
        return 0 if all(met) else 1
    met.extend(print_lighthouse(lighthouse_runs(dist, LIGHTHOUSE_RUNS)))
    return 0 if all(met) else 1


if __name__ == "__main__":
    sys.exit(main())
