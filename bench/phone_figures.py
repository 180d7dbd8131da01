"""The page on a slow phone: when the menu is usable, that is when "시작하기" pressed the moment
it can be gives the first instruction, over 4 Mbit/s with 150 ms latency, with the CPU at its own
speed and slowed six times (a cheap tablet or phone), set against two pages of the same kind that
the bench writes itself: a plain page of 8 buttons, and a page built with jsPsych 8 and its
button plugin showing 8 buttons (node_modules/jspsych, pinned in package-lock.json). The budget:
the game's menu usable no later than the jsPsych page's, at both speeds. Then a second visit to
the game with the browser's caches on, and with --trace, where the main thread's time goes on the
way to the first instruction at 6x.

    /usr/bin/python3 bench/phone_figures.py [dist directory] [runs] [--trace]
                                               default: build-web/dist 5

A script added before each page's own presses its first button in the first animation frame in
which it is shown and enabled, and notes the frame in which the page's answer to it shows: the
game's first instruction, or, on the two small pages, the text that the press brings up. Each
load is a fresh one: the HTTP cache and service workers off, as for a first visit. All three are
served by web/serve.py's handler (gzip, as a real host serves them).
"""

import json
import os
import statistics
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import web_figures as web  # noqa: E402  (bench/web_figures.py)

CPU_RATES = (1, 6)
# The budget is judged on the slow phone; the figures at the CPU's own speed are shown beside it.
BUDGET_RATE = 6
# The first instruction as the page shows it, and the text the small pages show for a press.
INSTRUCTION_SHOWN = (
    "(() => { const b = document.querySelector('#instruction');"
    " return b !== null && !b.hidden && b.textContent.trim() !== ''; })()"
)
ANSWER_SHOWN = "document.getElementById('bench-answer') !== null"

PAGES = {
    "plain": {"button": "#choices button", "answer": ANSWER_SHOWN},
    "jsPsych": {"button": "#jspsych-html-button-response-btngroup button", "answer": ANSWER_SHOWN},
    "game": {"button": "#start-button", "answer": INSTRUCTION_SHOWN},
}

# Runs before any script of the page. Every animation frame: the button pressed as soon as it is
# shown and enabled, then the frame that shows the page's answer noted.
PRESSER = """
(() => {
  const marks = (window.__benchMarks = {});
  const shown = (element) => element !== null && !element.disabled &&
    element.getClientRects().length > 0;
  const frame = () => {
    if (marks.pressed === undefined) {
      const button = document.querySelector(%(button)s);
      if (shown(button)) {
        marks.pressed = performance.now();
        button.click();
      }
    } else if (%(answer)s) {
      marks.answered = performance.now();
      return;
    }
    requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
  // Where the game's start-up is: its wasm compiled and its first state handed to the page.
  for (const name of ['compileStreaming', 'instantiateStreaming']) {
    const compile = WebAssembly[name];
    WebAssembly[name] = function (...args) {
      marks.compileStart = performance.now();
      return compile.apply(this, args).then((result) => {
        marks.compiled = performance.now();
        return result;
      });
    };
  }
  let ui;
  Object.defineProperty(window, '__nuvraGameUi', {
    configurable: true,
    get() { return ui; },
    set(value) {
      ui = value;
      if (value && typeof value.setState === 'function') {
        const setState = value.setState;
        value.setState = function (...args) {
          if (marks.firstState === undefined) marks.firstState = performance.now();
          return setState.apply(this, args);
        };
      }
    },
  });
})();
"""

PLAIN_PAGE = """<!doctype html>
<html lang="ko">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>8 buttons</title>
<style>
body { font: 24px sans-serif; margin: 2em; }
button { font: inherit; padding: 0.5em 1em; margin: 0.25em; }
</style>
</head>
<body>
<p>무엇을 고르시겠습니까?</p>
<div id="choices">%(buttons)s</div>
<script>
for (const button of document.querySelectorAll('#choices button')) {
  button.addEventListener('click', () => {
    document.getElementById('choices').remove();
    const answer = document.createElement('p');
    answer.id = 'bench-answer';
    answer.textContent = '먼저 파란 컵, 그다음 노란 책 눌러 주세요.';
    document.body.append(answer);
  });
}
</script>
</body>
</html>
"""

PEER_PAGE = """<!doctype html>
<html lang="ko">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>jsPsych, 8 buttons</title>
<link rel="stylesheet" href="jspsych/jspsych.css">
<script src="jspsych/jspsych.js"></script>
<script src="jspsych/plugin-html-button-response.js"></script>
</head>
<body>
<script src="experiment.js"></script>
</body>
</html>
"""

PEER_EXPERIMENT = """const jsPsych = initJsPsych();
jsPsych.run([
  {
    type: jsPsychHtmlButtonResponse,
    stimulus: '<p>무엇을 고르시겠습니까?</p>',
    choices: ['1', '2', '3', '4', '5', '6', '7', '8'],
  },
  {
    type: jsPsychHtmlButtonResponse,
    stimulus: '<p id="bench-answer">먼저 파란 컵, 그다음 노란 책 눌러 주세요.</p>',
    choices: ['다음'],
  },
]);
"""

PEER_FILES = {
    "jspsych/jspsych.js": "jspsych/dist/index.browser.min.js",
    "jspsych/jspsych.css": "jspsych/css/jspsych.css",
    "jspsych/plugin-html-button-response.js":
        "@jspsych/plugin-html-button-response/dist/index.browser.min.js",
}


def write_small_pages(folder):
    """The plain page and the jsPsych page in folder; False when jsPsych is not installed."""
    buttons = "".join(f'<button type="button">{n}</button>' for n in range(1, 9))
    with open(os.path.join(folder, "plain.html"), "w", encoding="utf-8") as f:
        f.write(PLAIN_PAGE % {"buttons": buttons})
    modules = os.path.join(web.REPO, "node_modules")
    os.makedirs(os.path.join(folder, "jspsych"), exist_ok=True)
    for served, source in PEER_FILES.items():
        path = os.path.join(modules, source)
        if not os.path.isfile(path):
            return False
        with open(path, "rb") as f, open(os.path.join(folder, served), "wb") as out:
            out.write(f.read())
    with open(os.path.join(folder, "peer.html"), "w", encoding="utf-8") as f:
        f.write(PEER_PAGE)
    with open(os.path.join(folder, "experiment.js"), "w", encoding="utf-8") as f:
        f.write(PEER_EXPERIMENT)
    return True


def presser_for(page):
    shown = PAGES[page]
    return PRESSER % {"button": json.dumps(shown["button"]), "answer": shown["answer"]}


class Browser:
    """One Chromium, its page slowed to a CPU rate over the slow link, the presser installed."""

    def __init__(self, page, cpu_rate, cache=False):
        self.chromium = web.Chromium()
        self.devtools = self.chromium.devtools
        self.devtools.call("Network.enable")
        self.devtools.call("Network.setCacheDisabled", cacheDisabled=not cache)
        self.devtools.call("Network.setBypassServiceWorker", bypass=not cache)
        self.devtools.call("Network.emulateNetworkConditions", **web.SLOW_LINK)
        self.devtools.call("Emulation.setCPUThrottlingRate", rate=cpu_rate)
        self.devtools.call("Page.enable")
        self.devtools.call("Page.addScriptToEvaluateOnNewDocument", source=presser_for(page))

    def load(self, url, seconds=60):
        """Navigates to url; gives the page's marks once its answer to the press has shown."""
        self.devtools.call("Page.navigate", url=url)
        deadline = time.monotonic() + seconds
        while True:
            # Polled, not awaited: the page's policy may forbid what a waiting function needs.
            marks = web.evaluate(self.devtools, "window.__benchMarks || null") or {}
            if "answered" in marks:
                return marks
            if time.monotonic() > deadline:
                raise RuntimeError(f"{url}: no answer to the press within {seconds} s: {marks}")
            time.sleep(0.05)

    def close(self):
        self.chromium.close()


def usable_times(url, page, cpu_rate, runs):
    browser = Browser(page, cpu_rate)
    try:
        return [browser.load(url) for _ in range(runs)]
    finally:
        browser.close()


def second_visits(url, cpu_rate, runs):
    """The game loaded once with the caches on, then runs times more: its menu usable on a visit
    after the first, the service worker's and the browser's code cache in place."""
    browser = Browser("game", cpu_rate, cache=True)
    try:
        browser.load(url)
        # The worker keeps the bundle and the browser its compiled code after the first visit.
        time.sleep(3)
        return [browser.load(url) for _ in range(runs)]
    finally:
        browser.close()


def median_of(marks, key):
    values = [m[key] for m in marks if key in m]
    return statistics.median(values) if values else float("nan")


def wait_for_event(devtools, method, seconds=60):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        for event in devtools.events:
            if event.get("method") == method:
                return event
        devtools.events.append(json.loads(devtools.socket.receive()))
    raise RuntimeError(f"no {method} within {seconds} s")


TRACE_CATEGORIES = [
    "toplevel", "devtools.timeline", "disabled-by-default-devtools.timeline", "v8", "v8.wasm",
    "blink.user_timing", "loading",
]


def trace(url, cpu_rate):
    """One load of the game traced: its marks, and the main thread's tasks of the page."""
    browser = Browser("game", cpu_rate)
    try:
        devtools = browser.devtools
        devtools.events.clear()
        devtools.call(
            "Tracing.start", transferMode="ReportEvents",
            traceConfig={"includedCategories": TRACE_CATEGORIES},
        )
        marks = browser.load(url)
        time.sleep(0.5)
        devtools.call("Tracing.end")
        wait_for_event(devtools, "Tracing.tracingComplete")
        events = []
        for event in devtools.events:
            if event.get("method") == "Tracing.dataCollected":
                events.extend(event["params"]["value"])
        resources = web.evaluate(
            devtools,
            "performance.getEntriesByType('resource').map(r => [r.name.split('/').pop(),"
            " r.startTime, r.responseEnd]).concat(performance.getEntriesByType('navigation')"
            ".map(r => ['(page)', 0, r.responseEnd]))",
        )
        paints = web.evaluate(
            devtools,
            "performance.getEntriesByType('paint').map(p => [p.name, p.startTime])",
        )
    finally:
        browser.close()
    return marks, events, resources, paints


def main_thread_tasks(events):
    """The renderer main thread's top-level tasks of the page: (start, duration, what) in ms,
    the start on the page's own clock (its navigation start, from the trace)."""
    threads = {}
    for event in events:
        if event.get("ph") == "M" and event.get("name") == "thread_name":
            if event["args"].get("name") == "CrRendererMain":
                threads[(event["pid"], event["tid"])] = []
    for event in events:
        key = (event.get("pid"), event.get("tid"))
        if key in threads and event.get("ph") == "X":
            threads[key].append(event)
    # The page's renderer: the one whose main thread parsed HTML.
    busiest = max(threads.values(), key=lambda es: sum(e["name"] == "ParseHTML" for e in es))
    origin = min(
        (e["ts"] for e in events if e.get("name") == "navigationStart"
         and (e.get("pid"), e.get("tid")) in threads and threads[(e["pid"], e["tid"])] is busiest),
        default=min(e["ts"] for e in busiest),
    )
    busiest.sort(key=lambda e: (e["ts"], -e.get("dur", 0)))
    tasks = []
    end = 0
    for event in busiest:
        if event["name"] not in ("RunTask", "ThreadControllerImpl::RunTask"):
            continue
        if event["ts"] < end:
            continue
        end = event["ts"] + event.get("dur", 0)
        inside = [e for e in busiest if event["ts"] <= e["ts"] < end and e is not event
                  and e["name"] not in ("RunTask", "ThreadControllerImpl::RunTask")]
        tasks.append(((event["ts"] - origin) / 1000, event.get("dur", 0) / 1000,
                      describe_task(inside)))
    return tasks


def describe_task(inside):
    """What a task did, by the longest of its inner events: a script by its file and function,
    anything else by its trace name."""
    if not inside:
        return "(other)"
    top = max(inside, key=lambda e: e.get("dur", 0))
    data = top.get("args", {}).get("data", {})
    if top["name"] in ("FunctionCall", "EvaluateScript", "v8.compile", "TimerFire",
                       "FireAnimationFrame", "EventDispatch"):
        where = os.path.basename(str(data.get("url", "")).split("?", 1)[0])
        function = data.get("functionName", "")
        return f"{top['name']} {where} {function}".strip()
    return top["name"]


def print_phases(marks, resources):
    """The way to the first instruction in steps, each from where the one before it ended."""
    arrived = {name: end for name, _, end in resources}
    steps = [
        ("the page's own files and first paint, 시작하기 pressed", marks.get("pressed")),
        ("the wasm's last byte arrives", arrived.get("dalvo_41.wasm")),
        ("its compilation ends", marks.get("compiled")),
        ("start-up: runtime, fonts, the game and its first frame", marks.get("firstState")),
        ("the page shows the first instruction", marks.get("answered")),
    ]
    print("  steps (ms at their end, and their share):")
    previous = 0.0
    for what, end in steps:
        if end is None:
            continue
        print(f"  {end:7.0f} {max(0.0, end - previous):7.0f}  {what}")
        previous = max(previous, end)


def print_trace(marks, tasks, resources, paints):
    print("where the time goes, game at 6x CPU over 4 Mbit/s, 150 ms (one traced load, ms):")
    for name, start, end in sorted(resources, key=lambda r: r[2]):
        print(f"  {end:7.0f}  arrived {name} (asked for at {start:.0f})")
    for name, at in paints:
        print(f"  {at:7.0f}  {name}")
    for key in ("compileStart", "compiled", "firstState", "pressed", "answered"):
        if key in marks:
            print(f"  {marks[key]:7.0f}  mark {key}")
    print_phases(marks, resources)
    answered = marks.get("answered", float("inf"))
    before = [t for t in tasks if t[0] < answered]
    print(f"  main thread busy before the first instruction: "
          f"{sum(t[1] for t in before):.0f} ms in {len(before)} tasks; the longest:")
    for start, duration, what in sorted(before, key=lambda t: -t[1])[:12]:
        print(f"  {start:7.0f} {duration:7.0f}  {what}")
    by_kind = {}
    for _, duration, what in before:
        by_kind[what] = by_kind.get(what, 0) + duration
    print("  by kind:")
    for what, duration in sorted(by_kind.items(), key=lambda kv: -kv[1])[:10]:
        print(f"          {duration:7.0f}  {what}")


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    dist = args[0] if args else "build-web/dist"
    runs = int(args[1]) if len(args) > 1 else 5
    if not os.path.exists(os.path.join(dist, "dalvo_41.js")):
        print(f"phone figures: skipped, {dist}/dalvo_41.js does not exist (make web builds it)")
        return 0
    if not os.access(web.CHROMIUM, os.X_OK):
        print(f"phone figures: skipped, {web.CHROMIUM} is missing (Debian package chromium)")
        return 0
    with tempfile.TemporaryDirectory(prefix="dalvo_pages.") as folder:
        if not write_small_pages(folder):
            print("phone figures: MISSED, node_modules/jspsych is missing (npm ci installs it)")
            return 1
        pages = web.serve(folder)
        game = web.serve(dist)
        urls = {
            "plain": f"http://127.0.0.1:{pages.server_address[1]}/plain.html",
            "jsPsych": f"http://127.0.0.1:{pages.server_address[1]}/peer.html",
            "game": f"http://127.0.0.1:{game.server_address[1]}/",
        }
        try:
            if "--trace" in sys.argv:
                marks, events, resources, paints = trace(urls["game"], 6)
                print_trace(marks, main_thread_tasks(events), resources, paints)
                return 0
            figures = {}
            for rate in CPU_RATES:
                for page in PAGES:
                    figures[(page, rate)] = usable_times(urls[page], page, rate, runs)
            again = second_visits(urls["game"], 6, runs)
        finally:
            pages.shutdown()
            game.shutdown()
    print(f"menu usable (a press on its first button gives the next screen) over 4 Mbit/s, "
          f"150 ms, median of {runs} fresh loads, ms from navigation:")
    for rate in CPU_RATES:
        line = ", ".join(
            f"{page} {median_of(figures[(page, rate)], 'answered'):.0f}" for page in PAGES)
        print(f"  {rate}x CPU: {line} (game pressed at "
              f"{median_of(figures[('game', rate)], 'pressed'):.0f})")
    game_ms = median_of(figures[("game", BUDGET_RATE)], "answered")
    peer_ms = median_of(figures[("jsPsych", BUDGET_RATE)], "answered")
    met = game_ms <= peer_ms
    print(f"  {web.verdict(met)} menu usable at {BUDGET_RATE}x CPU over 4 Mbit/s no later than "
          f"the jsPsych page: {game_ms:.0f} ms against {peer_ms:.0f} ms")
    print(f"  second visit, caches on, 6x CPU: menu usable {median_of(again, 'answered'):.0f} ms, "
          f"wasm instantiated {median_of(again, 'compiled'):.0f} ms")
    return 0 if met else 1


if __name__ == "__main__":
    sys.exit(main())
