#!/usr/bin/python3
"""Start-up of the web build in each engine that the site supports (tests/web/engines.py:
headless Chromium, headless Firefox ESR through WebDriver BiDi, WebKitGTK's MiniBrowser on Xvfb),
against a static HTML page with the same controls in the same engine, and the size of the site.

The probe is the page's first script, put in by the local server (no driver but Chromium's adds a
script to every new document): the drill's page names it by its digest in its policy, and its
service worker is served with that page's digest. Where an engine records no paint timing, the
measure is the end of the first frame that shows the answer field (an animation frame's callback
sees it, a message posted from there arrives once that frame is drawn); a page without the focus
(headless Firefox's) shows the window waiting for the pupil, and that frame counts, said so.

What is timed: from navigation start (the page's performance.timeOrigin) until the browser first
paints the main window: the page's First Contentful Paint, read from the paint timeline. Before
the program shows its main window the page holds no text or image that is displayed (the windows
are built hidden, the message box is a closed <dialog>), so the first contentful paint is the
frame in which the window, with its texts in the stand-in fonts, first appears. The moment the
program un-hides the window (a MutationObserver that this script adds to the page) is printed
beside it, with where the time before it goes: drill.js received, its WebAssembly compiled and
instantiated, the program's main run.

The static page is the drill's own main window taken from a running drill (its markup, with the
label texts and the controls' places as the program laid them out: three labels, the answer
<input>, the OK <button> with its check mark, the «Выход» <button>, the panel), with the same
site.css, so the same fonts and styles, and no script. Both pages link site.css. What separates
the two is then the program itself: loading and compiling it and laying out the windows, not the
fonts or the styles, which any page with this look would pay as well. Its only other
difference: it has no Content-Security-Policy, which would refuse the captured inline styles.

Both are served by one local server on 127.0.0.1 (Python's http.server, no compression; with
--compress it gzips the texts as Debian's Apache does by default: the pages, stylesheet and
scripts; the WebAssembly is compressed already). Each
round starts a fresh browser of each engine (a fresh profile, so nothing cached: a pupil's first
visit) for each page in turn, the order changing between rounds, loads the page, then, once the drill's
service worker is active, loads it again in the same tab (the browser's caches, for the drill its
service worker's, and whatever the tab still holds in memory: for the static page its decoded
stylesheet and fonts), then quits the browser, starts it again with the same profile and loads
the page once more: a pupil's later visit on another day, the files from the caches on disk and
nothing from memory.
The ratios are taken round by round and their median shown, so that a busy machine slows both
pages of a round alike.

With --without-worker, a diagnostic: the server refuses the drill's service worker (sw.js: 404)
and sends every file with Cache-Control: max-age=600, so the drill's later visit comes from the
browser's own cache, as the static page's does; against the ordinary run it tells how much of the
later visit the worker's control of the page takes (the drill without it keeps no offline copy).

With --breakdown, where the time until the main window's first frame goes, in each engine, page
and visit: each file's Resource Timing (and the page's Navigation Timing) entry, when its request
reached the local server (none: the service worker or the browser's cache answered it), where the
engine says it was delivered from, when drill.js begins and ends running, the fonts, compiling
and instantiating the WebAssembly, the program's making and showing of the window, and the spans
between them; medians over the rounds with the least and greatest value.

The site's size: every file raw and compressed with gzip -9, summed, the part that a visit over
http loads, and the biggest files.

usage: bench/web_startup.py [SITE_DIR [ROUNDS]] [--engine ENGINE]... [--also OTHER_SITE_DIR]
                            [--without-worker] [--breakdown]
                            [--compress] [--browser-flag FLAG]...
  default: build/web/site, 20 rounds; --also measures another build of the site in the same
  rounds (say, one from before a change), served by a second local server; each --browser-flag
  goes to Chromium for every page measured (say,
  --browser-flag=--js-flags=--no-wasm-lazy-compilation: what the browser's compiling of the
  WebAssembly function by function costs). --engine chromium|firefox|webkit measures that
  engine alone (again for more); the engines take turns in each round. Needs what the engine
  tests need: chromium, chromium-driver, python3-selenium, firefox-esr and tests/web's npm
  packages, webkit2gtk-driver and Xvfb (scripts/deps.sh web).
"""

import argparse
import base64
import contextlib
import functools
import gzip
import hashlib
import http.server
import os
import re
import statistics
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "web"))
import engines  # noqa: E402

STATIC = "/bench-static.html"

# Added to each page before its own scripts: notes when the fonts are decoded, when the main
# window is made and un-hidden, and how long the WebAssembly takes to compile and instantiate.
PROBE = r"""
window.__bench = {};
(function () {
  const b = window.__bench;
  const note = function (name) { if (!(name in b)) b[name] = performance.now(); };
  // When the last of the page's fonts is decoded, and when the program makes its first window.
  const loadFont = FontFace.prototype.load;
  FontFace.prototype.load = function () {
    return loadFont.apply(this, arguments).then(function (face) {
      b['fonts loaded'] = performance.now();
      return face;
    });
  };
  // The first frame that shows the answer field: in an animation frame's callback the field is
  // there and visible; a message posted from it arrives once that frame is drawn. The measure in
  // an engine that records no paint timing (headless Firefox), and beside the paint elsewhere.
  // A page without the focus (headless Firefox's) shows the window waiting for the pupil, its
  // field hidden: that frame, noted as waiting.
  const shows = function () {
    const w = document.querySelector('section.window:not([hidden])');
    if (w && w.classList.contains('waiting')) { b.waiting = true; return true; }
    const field = document.querySelector('section.window:not([hidden]) input');
    if (!field || getComputedStyle(field).visibility !== 'visible') return false;
    const box = field.getBoundingClientRect();
    return box.width > 0 && box.height > 0;
  };
  const frame = function () {
    if (!shows()) { requestAnimationFrame(frame); return; }
    note('frame with the field begun');
    const after = new MessageChannel();
    after.port1.onmessage = function () { note('frame with the field'); };
    after.port2.postMessage(null);
  };
  requestAnimationFrame(frame);
  // drill.js begins to run: its first step asks for the page's fonts.
  const each = FontFaceSet.prototype.forEach;
  FontFaceSet.prototype.forEach = function () {
    note('drill.js runs');
    return each.apply(this, arguments);
  };
  const watch = new MutationObserver(function () {
    if (document.querySelector('section.window')) note('window made');
    const w = document.querySelector('section.window');
    if (w && !w.hidden) { note('shown'); watch.disconnect(); }
  });
  watch.observe(document, {subtree: true, childList: true, attributes: true,
                           attributeFilter: ['hidden']});
  for (const name of ['compile', 'instantiate', 'compileStreaming', 'instantiateStreaming']) {
    const original = WebAssembly[name];
    WebAssembly[name] = function () {
      const start = performance.now();
      return original.apply(WebAssembly, arguments).then(function (result) {
        b['wasm ' + name + ' start'] = b['wasm ' + name + ' start'] || start;
        b['wasm ' + name + ' end'] = performance.now();
        return result;
      });
    };
  }
})();
"""

READ = r"""
const fcp = performance.getEntriesByName('first-contentful-paint')[0];
const w = document.querySelector('section.window');
const b = window.__bench || {};
if (!w || w.hidden || !('frame with the field' in b)) return null;
if (!fcp && performance.now() < b['frame with the field'] + 1000) {
  // A paint entry may come a little after the frame; an engine that records none (headless
  // Firefox) has none a second later either.
  return null;
}
const out = Object.assign({}, b);
out.fcp = fcp ? fcp.startTime : null;
out.paint = fcp ? fcp.startTime : b['frame with the field'];
const nav = performance.getEntriesByType('navigation')[0];
out['DOMContentLoaded'] = nav.domContentLoadedEventStart;
out['load'] = nav.loadEventStart;
const js = performance.getEntriesByName(new URL('drill.js', location.href).href)[0];
if (js) out['drill.js received'] = js.responseEnd;
const wasm = performance.getEntriesByName(new URL('drill.wasm.gz', location.href).href)[0] ||
             performance.getEntriesByName(new URL('drill.wasm', location.href).href)[0];
if (wasm) out['drill.wasm received'] = wasm.responseEnd;
// The page itself came from the service worker, or from its cache by the worker's static routes.
// Every file's Resource Timing entry, and the page's own, for --breakdown.
const entry = function (e) {
  const o = {};
  for (const key of ['startTime', 'workerStart', 'fetchStart', 'requestStart', 'responseStart',
                     'responseEnd', 'domInteractive', 'domContentLoadedEventStart',
                     'domContentLoadedEventEnd', 'transferSize', 'encodedBodySize',
                     'decodedBodySize', 'deliveryType', 'initiatorType']) {
    if (e[key] !== undefined) o[key] = e[key];
  }
  return o;
};
out.entries = {'(page)': entry(nav)};
for (const e of performance.getEntriesByType('resource')) {
  const name = e.name.startsWith(location.origin + '/') ? e.name.slice(location.origin.length + 1)
                                                        : e.name.slice(0, 40);
  if (!(name in out.entries)) out.entries[name] = entry(e);
}
out.timeOrigin = performance.timeOrigin;
out.controlled = nav.workerStart > 0 || nav.workerFinalSourceType === 'cache' ||
                 !!(navigator.serviceWorker && navigator.serviceWorker.controller);
return out;
"""


@contextlib.contextmanager
def opened(engine, profile=None, flags=()):
    """A fresh browser of the engine (engines.py) with a page of 800x600 CSS pixels, for the
    length of a with block, quit after it; with profile, a folder that keeps its profile; flags,
    further command-line flags for Chromium."""
    options = {"flags": tuple(flags)} if engine == "chromium" and flags else {}
    browser = engines.start(engine, 800, 600, profile, **options)
    try:
        yield browser
    finally:
        browser.quit()


# Waits in the page for the main window's first paint, then reads the figures: asking the page
# from outside every few milliseconds would take the page's own thread from it while it starts.
# A promise, which each engine's driver waits for.
WAIT = "const read = function () {" + READ + "};\n" + r"""
return new Promise(function (done) {
  const look = function () {
    const figures = read();
    if (figures) done(figures); else setTimeout(look, 50);
  };
  look();
});
"""


def load(browser, url, server=None):
    """The probe's figures (ms from navigation start) of one load of url; with the server that
    serves it, the requests that reached the server during the load, each with the time it
    arrived (ms from navigation start: both clocks are this machine's)."""
    if server is not None:
        server.requests.clear()
    browser.get(url)
    figures = browser.js(WAIT)
    figures["page"] = url.rsplit("/", 1)[1]
    if server is not None:
        figures["asked"] = [(path, at - figures["timeOrigin"]) for at, path in server.requests]
    return figures


# A page that registers a service worker (the drill) comes back once the worker is active, as a
# pupil's next visit would, or once it has said that it keeps no copy (a server refusing the
# worker); the static page has none.
SETTLED = r"""
return new Promise(function (done) {
  if (!document.querySelector('link[rel="manifest"]') || !navigator.serviceWorker) return done(true);
  const refused = setInterval(function () {
    if (document.getElementById('offline-note')) { clearInterval(refused); done(true); }
  }, 50);
  navigator.serviceWorker.ready.then(function (r) {
    if (r.active.state === 'activated') return done(true);
    r.active.addEventListener('statechange', function () {
      if (r.active.state === 'activated') done(true);
    });
  });
});
"""


def settle(browser):
    browser.js(SETTLED)


def static_page(site, browser, url):
    """The drill's main window as a page of plain markup, taken from the running drill, with the
    probe."""
    load(browser, url)
    # A page without the focus waits for the pupil (headless Firefox): a key pressed there
    # brings the window's contents, which the static page holds.
    for _ in range(3):
        if not browser.js("return !!document.querySelector('section.window.waiting')"):
            break
        browser.press("Tab")
    browser.wait("return !document.querySelector('section.window.waiting')", 10,
                 "the window out of waiting")
    body = browser.js(
        "const d = document.getElementById('desktop').cloneNode(true);"
        "d.querySelectorAll('dialog').forEach(e => e.remove());"
        "return d.outerHTML")
    with open(os.path.join(site, "index.html"), encoding="utf-8") as f:
        head = re.sub(r"<script\b.*?</script>\n?", "", f.read().split("<body>")[0], flags=re.S)
    head = "\n".join(line for line in head.splitlines() if "Content-Security-Policy" not in line)
    return with_probe((head + "\n<body>\n" + body + "\n</body>\n</html>\n").encode())


# The probe goes into each page as its first script, the same in every engine (none of whose
# drivers but Chromium's can add a script to every new document). The drill's page names it by
# its digest in its policy, and its service worker, which keeps only the files of its build,
# is served with the digest of the page as served.
PROBE_TAG = b"<script>" + PROBE.encode() + b"</script>\n"
PROBE_DIGEST = base64.b64encode(hashlib.sha256(PROBE.encode()).digest())


def with_probe(page):
    """page (bytes of HTML) with the probe after its <meta charset>, allowed by its policy."""
    page = page.replace(b"script-src 'self'", b"script-src 'self' 'sha256-" + PROBE_DIGEST + b"'", 1)
    at = page.index(b"\n", page.index(b"<meta charset")) + 1
    return page[:at] + PROBE_TAG + page[at:]


def probed_site(site):
    """The pages that the server sends in place of the site's own: its index.html with the probe,
    its sw.js with that page's digest."""
    with open(os.path.join(site, "index.html"), "rb") as f:
        page = f.read()
    with open(os.path.join(site, "sw.js"), "rb") as f:
        worker = f.read()
    made = with_probe(page)
    worker = worker.replace(hashlib.sha256(page).hexdigest().encode(),
                            hashlib.sha256(made).hexdigest().encode())
    return {"/index.html": (made, "text/html; charset=utf-8"),
            "/sw.js": (worker, "text/javascript")}


# What Debian's Apache compresses by default (mod_deflate's deflate.conf).
PACKED = {"text/html", "text/plain", "text/xml", "text/css", "text/javascript",
          "application/javascript", "application/x-javascript", "application/xml",
          "application/rss+xml"}


def make_server(site, made, worker=True, compress=False):
    """A local server of the site folder; made maps further paths to pages made by the benchmark
    (filled in once the server runs). Without worker: sw.js refused, every file kept for 600 s.
    With compress: texts gzip-compressed for a browser that accepts it, as most servers do."""
    class Handler(http.server.SimpleHTTPRequestHandler):
        # Keeps its connections open between requests, as Apache and nginx do: a browser then
        # sends a page's further requests over the connections it has, without a new handshake
        # each (Lighthouse's simulated network counts one for every new connection).
        protocol_version = "HTTP/1.1"

        def end_headers(self):
            if not worker:
                self.send_header("Cache-Control", "max-age=600")
            super().end_headers()

        def do_GET(self):
            self.server.requests.append((time.time() * 1000, self.path.split("?")[0][1:]))
            path = self.translate_path(self.path)
            if not worker and self.path.split("?")[0].endswith("/sw.js"):
                self.send_error(404)
                return
            if self.path.split("?")[0] in made:
                body, changed = made[self.path.split("?")[0]], None
                body, kind = body if isinstance(body, tuple) else (body, "text/html; charset=utf-8")
            elif compress and os.path.isfile(path):
                with open(path, "rb") as f:
                    body = f.read()
                kind, changed = self.guess_type(path), os.path.getmtime(path)
            else:
                super().do_GET()
                return
            packed = (compress and kind.split(";")[0] in PACKED
                      and "gzip" in self.headers.get("Accept-Encoding", ""))
            if packed:
                body = gzip.compress(body, 6)
            self.send_response(200)
            self.send_header("Content-Type", kind)
            if packed:
                self.send_header("Content-Encoding", "gzip")
                self.send_header("Vary", "Accept-Encoding")
            if changed is not None:
                self.send_header("Last-Modified", self.date_time_string(int(changed)))
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def log_message(self, *args):
            pass

    class Server(http.server.ThreadingHTTPServer):
        def handle_error(self, request, client_address):
            # A browser that closes a kept-open connection while it is quit is not a fault of
            # the benchmark; anything else is printed as usual.
            if not isinstance(sys.exc_info()[1], ConnectionError):
                super().handle_error(request, client_address)

    server = Server(("127.0.0.1", 0), functools.partial(Handler, directory=site))
    server.requests = []  # (ms since the epoch, path) of each request, for --breakdown
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def site_size(site):
    rows = []
    for folder, _, names in os.walk(site):
        for name in names:
            path = os.path.join(folder, name)
            with open(path, "rb") as f:
                packed = subprocess.run(["gzip", "-9", "-n", "-c"], stdin=f, check=True,
                                        capture_output=True).stdout
            rows.append((os.path.relpath(path, site), os.path.getsize(path), len(packed)))
    return sorted(rows, key=lambda row: -row[2])


def _entry(name, key):
    def value(r):
        e = r.get("entries", {}).get(name)
        return e.get(key) if e and e.get(key) else None  # 0: not recorded by the engine
    return value


def _asked(name):
    def value(r):
        times = [at for path, at in r.get("asked", ()) if path == name]
        return times[0] if times else None
    return value


def _step(name):
    return lambda r: r.get(name)


def _between(first, then):
    def value(r):
        a, b = first(r), then(r)
        return b - a if a is not None and b is not None else None
    return value


def _wasm_name(r):
    return "drill.wasm" if "drill.wasm" in r.get("entries", {}) else "drill.wasm.gz"


def _wasm(key):
    return lambda r: _entry(_wasm_name(r), key)(r)


def _wasm_asked(r):
    return _asked(_wasm_name(r))(r)


def _compiled(r):
    return r.get("wasm compileStreaming end") or r.get("wasm instantiateStreaming end")


def _program_starts(r):
    ready = [r.get("fonts loaded"), r.get("wasm instantiate end") or
             r.get("wasm instantiateStreaming end")]
    return max(ready) if None not in ready else None


# What --breakdown prints of each load: the moments (ms from navigation start), and then the
# spans between them that make up the time until the main window's first frame.
MOMENTS = [
    ("page: worker started", _entry("(page)", "workerStart")),
    ("page: request sent", _entry("(page)", "requestStart")),
    ("page: reached the server", lambda r: _asked(r["page"])(r)),
    ("page: first byte", _entry("(page)", "responseStart")),
    ("page: received", _entry("(page)", "responseEnd")),
    *[(f"{name}: {what}", f) for name in ("site.css", "drill.js") for what, f in (
        ("asked", _entry(name, "startTime")),
        ("worker started", _entry(name, "workerStart")),
        ("reached the server", _asked(name)),
        ("first byte", _entry(name, "responseStart")),
        ("received", _entry(name, "responseEnd")))],
    ("WebAssembly: asked", _wasm("startTime")),
    ("WebAssembly: worker started", _wasm("workerStart")),
    ("WebAssembly: reached the server", _wasm_asked),
    ("WebAssembly: first byte", _wasm("responseStart")),
    ("WebAssembly: received", _wasm("responseEnd")),
    ("page parsed (domInteractive)", _entry("(page)", "domInteractive")),
    ("drill.js runs", _step("drill.js runs")),
    ("drill.js has run (DOMContentLoaded)", _entry("(page)", "domContentLoadedEventStart")),
    ("fonts loaded", _step("fonts loaded")),
    ("compileStreaming begun", _step("wasm compileStreaming start")),
    ("compileStreaming done", _step("wasm compileStreaming end")),
    ("instantiateStreaming begun", _step("wasm instantiateStreaming start")),
    ("instantiateStreaming done", _step("wasm instantiateStreaming end")),
    ("instantiate begun", _step("wasm instantiate start")),
    ("instantiate done", _step("wasm instantiate end")),
    ("window made", _step("window made")),
    ("window shown", _step("shown")),
    ("frame with the field begun", _step("frame with the field begun")),
    ("frame with the field drawn", _step("frame with the field")),
    ("first contentful paint", _step("fcp")),
]
SPANS = [
    ("navigation start -> page received", _entry("(page)", "responseEnd")),
    ("page received -> parsed", _between(_entry("(page)", "responseEnd"),
                                         _entry("(page)", "domInteractive"))),
    ("site.css asked -> received", _between(_entry("site.css", "startTime"),
                                            _entry("site.css", "responseEnd"))),
    ("drill.js asked -> received", _between(_entry("drill.js", "startTime"),
                                            _entry("drill.js", "responseEnd"))),
    ("WebAssembly asked -> received", _between(_wasm("startTime"), _wasm("responseEnd"))),
    ("drill.js received -> runs", _between(_entry("drill.js", "responseEnd"),
                                           _step("drill.js runs"))),
    ("drill.js runs -> has run", _between(_step("drill.js runs"),
                                          _entry("(page)", "domContentLoadedEventStart"))),
    ("WebAssembly received -> compiled", _between(_wasm("responseEnd"), _compiled)),
    ("instantiate (linking)", _between(_step("wasm instantiate start"),
                                       _step("wasm instantiate end"))),
    ("fonts and instance in -> window made", _between(_program_starts, _step("window made"))),
    ("window made -> shown", _between(_step("window made"), _step("shown"))),
    ("shown -> frame with the field drawn", _between(_step("shown"),
                                                     _step("frame with the field"))),
    ("frame drawn -> first contentful paint", _between(_step("frame with the field"),
                                                       _step("fcp"))),
]


def breakdown(figures, engine, drills, visits):
    """Where the time until the main window's first frame goes in each page and visit of one
    engine: medians with the least and greatest value, over the rounds."""
    def cell(results, measure):
        values = [v for v in (measure(r) for r in results) if v is not None]
        if not values:
            return f"{'':>22}"
        spread = f"{min(values):.0f}-{max(values):.0f}"
        return f"{statistics.median(values):7.1f} {spread:>11} {len(values):2}"
    pages = [*drills, "static page"]
    for visit in visits:
        print(f"  breakdown, {visit} (ms; median, least-greatest, loads with the figure):")
        print(f"    {'':40}" + "".join(f"{page:>24}" for page in pages))
        for title, rows in (("moments from navigation start", MOMENTS), ("spans", SPANS)):
            print(f"    {title}:")
            for label, measure in rows:
                cells = [cell(figures[engine, page, visit], measure) for page in pages]
                if any(c.strip() for c in cells):
                    print(f"    {label:40}" + "".join(f"  {c}" for c in cells))
        for page in pages:
            results = figures[engine, page, visit]
            served = {}
            for r in results:
                for name, e in r.get("entries", {}).items():
                    if name != "(page)" and e.get("startTime", 0) > r["paint"]:
                        continue  # asked after the window's first paint (offline.js, the worker)
                    name = r["page"] if name == "(page)" else name
                    asked = any(path == name for path, _ in r.get("asked", ()))
                    how = "server" if asked else "no request to the server"
                    if e.get("deliveryType"):
                        how += f", delivered from {e['deliveryType']}"
                    served.setdefault(name, {}).setdefault(how, 0)
                    served[name][how] += 1
            print(f"    {page}: where each file came from, of {len(results)} loads: "
                  + "; ".join(f"{name} " + ", ".join(f"{how} {n}" for how, n in ways.items())
                              for name, ways in served.items()))


def summary(values):
    return f"median {statistics.median(values):7.1f}  min {min(values):7.1f}"


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description="Start-up of the web build against a static "
                                                 "page with the same controls; the site's size.")
    parser.add_argument("site", nargs="?",
                        default=os.path.join(here, "..", "build", "web", "site"))
    parser.add_argument("rounds", nargs="?", type=int, default=20)
    parser.add_argument("--engine", action="append", choices=engines.NAMES,
                        help="an engine to measure (again for more); default: all three")
    parser.add_argument("--also", help="another build of the site, measured alongside")
    parser.add_argument("--without-worker", action="store_true",
                        help="refuse the service worker; files kept by the browser's cache")
    parser.add_argument("--compress", action="store_true",
                        help="the server compresses texts, as Debian's Apache does by default")
    parser.add_argument("--breakdown", action="store_true",
                        help="print where the time until the first frame goes, file by file and "
                             "step by step, for each engine, page and visit")
    parser.add_argument("--browser-flag", action="append", default=[],
                        help="a flag for Chromium, for every page")
    args = parser.parse_args()
    site, rounds = os.path.abspath(args.site), args.rounds
    chosen = [name for name in engines.NAMES if name in (args.engine or engines.NAMES)]
    worker = not args.without_worker
    made = probed_site(site)
    servers = [make_server(site, made, worker, args.compress)]
    base = f"http://127.0.0.1:{servers[0].server_address[1]}"
    pages = {"drill": base + "/index.html", "static page": None}
    if args.also:
        also = os.path.abspath(args.also)
        servers.append(make_server(also, probed_site(also), worker, args.compress))
        pages["drill (--also)"] = f"http://127.0.0.1:{servers[-1].server_address[1]}/index.html"
    visits = ("first visit", "same tab again", "later visit, browser started again")
    figures = {(engine, page, visit): [] for engine in chosen for page in pages
               for visit in visits}
    versions = {}
    try:
        # The static page of each engine holds the window as the drill lays it out there.
        for engine in chosen:
            with opened(engine, flags=args.browser_flag) as browser:
                versions[engine] = browser.version
                made[f"/bench-static-{engine}.html"] = static_page(site, browser, pages["drill"])
        names = list(pages)
        # Each round in another order. With more than one round the first only warms the
        # machine's caches; a single round (the tests' run, which only shows that the benchmark
        # works) is counted as it is. The engines take their turns within each round, so that a
        # busy spell of the machine falls on each of them.
        warm = 1 if rounds > 1 else 0
        for number in range(rounds + warm):
            shift = number % len(names)
            for engine in chosen:
                for page in names[shift:] + names[:shift]:
                    url = pages[page] or f"{base}/bench-static-{engine}.html"
                    server = servers[1 if page == "drill (--also)" else 0]
                    with tempfile.TemporaryDirectory(prefix="drill-bench-",
                                                     ignore_cleanup_errors=True) as profile:
                        with opened(engine, profile, args.browser_flag) as browser:
                            results = [load(browser, url, server)]
                            settle(browser)
                            results.append(load(browser, url, server))
                        with opened(engine, profile, args.browser_flag) as browser:
                            results.append(load(browser, url, server))
                    if number >= warm:
                        for visit, result in zip(visits, results):
                            figures[engine, page, visit].append(result)
    finally:
        for server in servers:
            server.shutdown()
            server.server_close()

    drills = [page for page in pages if page != "static page"]
    print(f"{rounds} interleaved rounds, ms from navigation start until the main window is first "
          f"painted: the first contentful paint, or where the engine records none, the end of "
          f"the first frame that shows the answer field"
          f"{'' if worker else '; the service worker refused, files from the browser cache'}"
          f"{'; texts compressed by the server' if args.compress else ''}"
          f"{'; Chromium flags: ' + ' '.join(args.browser_flag) if args.browser_flag else ''}")
    ratios = []
    for engine in chosen:
        results = [r for page in pages for visit in visits
                   for r in figures[engine, page, visit]]
        painted = sum(r["fcp"] is not None for r in results)
        waiting = sum(bool(r.get("waiting")) for r in results)
        print(f"\n{engine} {versions[engine]}: "
              + (f"first contentful paint in all {painted} loads" if painted == len(results) else
                 f"first contentful paint in {painted} of {len(results)} loads, the frame with "
                 f"the field in the others")
              + (f"; in {waiting} loads the page had no focus, the window's first frame showed "
                 f"it waiting for the pupil (its field hidden)" if waiting else ""))
        for visit in visits:
            print(f"{visit}:")
            for page in pages:
                values = [r["paint"] for r in figures[engine, page, visit]]
                print(f"  {page:16} {summary(values)}")
            for page in pages:
                results = figures[engine, page, visit]
                for step in ("drill.js received", "drill.wasm received", "fonts loaded",
                             "DOMContentLoaded",
                             "wasm instantiate start", "wasm instantiate end",
                             "wasm instantiateStreaming start", "wasm instantiateStreaming end",
                             "window made", "shown", "frame with the field begun",
                             "frame with the field", "load"):
                    values = [r[step] for r in results if r.get(step) is not None]
                    if values and (page in drills or step in ("fonts loaded",
                                                              "frame with the field")):
                        print(f"    {page}: {step:31} {summary(values)}")
                controlled = sum(r["controlled"] for r in results)
                if controlled:
                    print(f"    {page}: served by its service worker or its cache in "
                          f"{controlled} of {len(results)} loads")
            for page in drills:
                pairs = zip(figures[engine, page, visit], figures[engine, "static page", visit])
                ratio = statistics.median(a["paint"] / b["paint"] for a, b in pairs)
                ratios.append(f"  {engine:8} {page} / static page, {visit}: {ratio:.2f}")
                print(f"  ratio {page} / static page ({visit}): {ratio:.2f}  "
                      f"(goal: at most 1.3)")
        if args.breakdown:
            breakdown(figures, engine, drills, visits)
    print("\nmedian ratios, goal at most 1.3:")
    print("\n".join(ratios))
    print()

    rows = site_size(site)
    raw, packed = sum(r[1] for r in rows), sum(r[2] for r in rows)
    print(f"site {site}: {len(rows)} files, {raw} bytes ({raw / 1024:.0f} KB) raw, "
          f"{packed} bytes ({packed / 1024:.0f} KB) with each file gzip -9")
    # drill.wasm.js serves only a page opened from the folder; over http drill.wasm.gz is loaded
    # (drill.wasm only by a browser that cannot unpack it).
    spare = ("drill.wasm.js", "drill.wasm")
    web = [r for r in rows if r[0] not in spare]
    raw, packed = sum(r[1] for r in web), sum(r[2] for r in web)
    print(f"  a pupil's first visit over http downloads all but {', '.join(spare)}: "
          f"{raw} bytes "
          f"({raw / 1024:.0f} KB) from a server that sends files as they are, {packed} bytes "
          f"({packed / 1024:.0f} KB) from one that compresses")
    print("  biggest files (raw, gzip -9 bytes):")
    for name, size, small in rows[:4]:
        print(f"    {name:24} {size:8} {small:8}")


if __name__ == "__main__":
    main()
