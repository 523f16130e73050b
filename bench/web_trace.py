#!/usr/bin/python3
"""Where the page's main thread spends its time until the main window is first painted: the web
build's page against the static page of bench/web_startup.py (the same window as plain markup,
with the same stylesheet and fonts, and no script), read from Chromium's own trace.

Each round loads each page twice: a first visit (a new browser profile) and a later visit (the
browser quit and started again with that profile, as a pupil's next lesson: the drill's files
from its service worker's cache). Chromium records its trace from its own start
(--trace-startup). Of the page's main thread, from the page's navigation start until its first
contentful paint, printed per page and visit (medians over the rounds, ms): the time until the
paint, the thread's busy time (the CPU time of its tasks) and that busy time by kind: the
scripts (drill.js and the program's own code), the WebAssembly compiled function by function on
each function's first call (the browser compiles a module's functions lazily; with how many),
the rest of the WebAssembly's work on this thread (its arrival, compilation as it arrives,
instantiation), styles and layout, fonts, parsing, painting, garbage collection, and the rest of
its tasks, which the trace does not name.

usage: bench/web_trace.py [SITE_DIR [ROUNDS]] [--browser-flag FLAG]...
  default: build/web/site, 3 rounds. Each --browser-flag goes to Chromium for both pages, for
  comparisons such as --browser-flag=--js-flags=--no-wasm-lazy-compilation (every function
  compiled while the file arrives, off the main thread). Needs chromium, chromium-driver and
  python3-selenium (Debian).
"""

import argparse
import collections
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import web_startup  # noqa: E402  (the static page, the local server, the browser)

HERE = os.path.dirname(os.path.abspath(__file__))
PAGES = ("drill", "static page")
VISITS = ("first visit", "later visit")
LAZY = "WebAssembly compiled at first call"
WASM = "WebAssembly: arrival, compilation, instantiation"
REST = "the rest (tasks the trace leaves unnamed)"
KINDS = (LAZY, WASM, "scripts", "styles and layout", "fonts", "parsing", "painting",
         "garbage collection", REST)
TASKS = ("RunTask", "ThreadControllerImpl::RunTask")


def kind(name):
    """The kind of work an event of the trace is, or None where its caller's kind holds."""
    if name == "wasm.CompileLazy":
        return LAZY
    if name.startswith(("wasm.", "v8.wasm.")):
        return WASM
    if "GC" in name:
        return "garbage collection"
    if "Font" in name:
        return "fonts"
    if name.startswith(("V8.", "v8.")) or name in ("EvaluateScript", "FunctionCall", "TimerFire"):
        return "scripts"
    if "Parse" in name:
        return "parsing"
    if any(word in name for word in ("Style", "Layout", "Shape")):
        return "styles and layout"
    if any(word in name for word in ("Paint", "Commit", "Lifecycle", "Layerize")):
        return "painting"
    return None


def breakdown(trace_file, url):
    """The page's figures from a trace: ms to the first contentful paint, the main thread's busy
    time and its parts by kind, and how many functions were compiled at their first call."""
    with open(trace_file, encoding="utf-8") as f:
        events = json.load(f)["traceEvents"]
    starts = {e["args"]["data"]["navigationId"]: e for e in events
              if e.get("name") == "navigationStart"
              and e.get("args", {}).get("data", {}).get("documentLoaderURL") == url}
    paint = next(e for e in events if e.get("name") == "firstContentfulPaint"
                 and e["args"]["data"]["navigationId"] in starts)
    start = starts[paint["args"]["data"]["navigationId"]]
    pid = paint["pid"]
    thread = collections.Counter(e["tid"] for e in events if e.get("pid") == pid
                                 and e.get("name") == "ParseHTML").most_common(1)[0][0]
    begin, end = start["ts"], paint["ts"]
    spans = sorted((e for e in events if e.get("pid") == pid and e.get("tid") == thread
                    and e.get("ph") == "X" and begin <= e["ts"] < end),
                   key=lambda e: (e["ts"], -e.get("dur", 0)))
    parts = collections.Counter()
    lazy = 0
    stack = []  # the events that enclose the current one, innermost last, with their kinds
    for e in spans:
        while stack and stack[-1][0]["ts"] + stack[-1][0].get("dur", 0) <= e["ts"]:
            stack.pop()
        if not stack and e["name"] not in TASKS:
            continue  # outside any task: not the thread's own work
        # An event's own time (less that of the events within it) is of its kind, or of its
        # caller's where its name does not tell.
        cpu = e.get("tdur", e.get("dur", 0))
        mine = kind(e["name"]) or (stack[-1][1] if stack else REST)
        parts[mine] += cpu
        if stack:
            parts[stack[-1][1]] -= cpu
        lazy += e["name"] == "wasm.CompileLazy"
        stack.append((e, mine))
    out = {k: parts[k] / 1000 for k in KINDS}
    out["busy"] = sum(parts.values()) / 1000
    out["paint"] = (end - begin) / 1000
    out["functions compiled at first call"] = lazy
    return out


def traced_visit(url, profile, flags, scratch):
    """Starts Chromium on url with profile, its trace recorded from its start; the trace's file."""
    trace = os.path.join(scratch, "trace.json")
    if os.path.exists(trace):
        os.remove(trace)
    command = ["chromium", *web_startup.engines.CHROMIUM_FLAGS, "--window-size=800,600",
               "--user-data-dir=" + profile,
               "--trace-startup=devtools.timeline,disabled-by-default-devtools.timeline,blink,"
               "loading,v8,v8.wasm,fonts,blink.user_timing",
               "--trace-startup-format=json", "--trace-startup-duration=4",
               "--trace-startup-file=" + trace, *flags, url]
    browser = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        # The browser writes the trace once its four seconds are over.
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            time.sleep(0.5)
            try:
                with open(trace, encoding="utf-8") as f:
                    json.load(f)
                return trace
            except (OSError, ValueError):
                continue
        sys.exit("Chromium wrote no trace within a minute")
    finally:
        browser.terminate()
        browser.wait(timeout=30)


def main():
    parser = argparse.ArgumentParser(description="The main thread's work until the first paint, "
                                                 "the drill's page against a static page.")
    parser.add_argument("site", nargs="?", default=os.path.join(HERE, "..", "build", "web", "site"))
    parser.add_argument("rounds", nargs="?", type=int, default=3)
    parser.add_argument("--browser-flag", action="append", default=[],
                        help="a flag for Chromium, for both pages")
    args = parser.parse_args()
    site = os.path.abspath(args.site)
    # The drill's page with the probe, which the static page is taken with.
    made = web_startup.probed_site(site)
    server = web_startup.make_server(site, made)
    base = f"http://127.0.0.1:{server.server_address[1]}"
    urls = {"drill": base + "/index.html", "static page": base + web_startup.STATIC}
    results = collections.defaultdict(list)
    try:
        with web_startup.opened("chromium") as browser:
            made[web_startup.STATIC] = web_startup.static_page(site, browser, urls["drill"])
        # A browser just quit may still be writing to its profile while the folder goes.
        with tempfile.TemporaryDirectory(ignore_cleanup_errors=True) as scratch:
            for number in range(args.rounds):
                for page in PAGES[number % 2:] + PAGES[:number % 2]:
                    profile = os.path.join(scratch, f"profile-{number}-{len(page)}")
                    trace = traced_visit(urls[page], profile, args.browser_flag, scratch)
                    results[page, VISITS[0]].append(breakdown(trace, urls[page]))
                    # The drill's worker keeps its copy once the page has settled; the browser
                    # is then quit and started again on the page.
                    with web_startup.opened("chromium", profile) as browser:
                        web_startup.load(browser, urls[page])
                        web_startup.settle(browser)
                    trace = traced_visit(urls[page], profile, args.browser_flag, scratch)
                    results[page, VISITS[1]].append(breakdown(trace, urls[page]))
    finally:
        server.shutdown()
        server.server_close()

    flags = f", Chromium flags: {' '.join(args.browser_flag)}" if args.browser_flag else ""
    print(f"Chromium's trace, headless, {args.rounds} rounds{flags}; medians, ms of the page's "
          f"main thread from navigation start until the first contentful paint:")
    rows = ("paint", "busy") + KINDS + ("functions compiled at first call",)
    for visit in VISITS:
        print(f"{visit}:{'drill':>46}{'static page':>14}")
        for row in rows:
            label = {"paint": "first contentful paint",
                     "busy": "main thread busy"}.get(row, "  " + row)
            values = [statistics.median(r[row] for r in results[page, visit]) for page in PAGES]
            print(f"  {label:50}" + "".join(f"{v:8.1f}" if row != rows[-1] else f"{v:8.0f}"
                                            for v in values))


if __name__ == "__main__":
    main()
