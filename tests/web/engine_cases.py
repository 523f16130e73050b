#!/usr/bin/python3
"""The site in one of the three engines that it supports (engines.py: chromium, firefox, webkit),
as a pupil meets it there:

- a series played with the keyboard: the box for «12a», two wrong answers, the result window
  with 18 right and its mark;
- every window's contents inside its window (nothing cut, nothing scrolled) at a desktop's, a
  tablet's and a phone's size, and each text drawn in the face that the site carries for it (the
  signature in its italic script face);
- the page started in another site's frame while that page keeps the focus: its window waits,
  shows no «Lb1» and takes nothing from the page around it, and the series begins when the pupil
  clicks into it;
- «Выход»: the page stays, with the program's icon;
- the site kept for use offline: visited over http, the server stopped, started again;
- axe-core over the main window, the message box and the result window.

Screenshots of each state go to OUTPUT_DIR/ENGINE-*.png to be looked at.

usage: engine_cases.py ENGINE SITE_DIR OUTPUT_DIR"""

import functools
import http.server
import json
import os
import re
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import engines  # noqa: E402

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what, flush=True)


class Quiet(http.server.SimpleHTTPRequestHandler):
    extensions_map = dict(http.server.SimpleHTTPRequestHandler.extensions_map,
                          **{".wasm": "application/wasm", ".js": "text/javascript",
                             ".webmanifest": "application/manifest+json"})

    def log_message(self, *_):
        pass


def serve(folder):
    server = http.server.ThreadingHTTPServer(
        ("127.0.0.1", 0), functools.partial(Quiet, directory=folder))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


# The page's state as the tests read it.
STATE = """
const shown = [...document.querySelectorAll('.window:not(#box)')]
  .filter(w => w.tagName === 'DIALOG' ? w.open : !w.hidden);
return {
  windows: shown.map(w => ({title: w.querySelector('.title').textContent,
    waiting: w.classList.contains('waiting'),
    clientVisible: getComputedStyle(w.querySelector('.client')).visibility === 'visible',
    labels: [...w.querySelectorAll('.label')].map(l => l.textContent)})),
  box: document.getElementById('box').open ? document.querySelector('#box .text').textContent : null,
  focus: document.activeElement ? (document.activeElement.className || document.activeElement.tagName) : null,
};
"""

# Where a window's contents do not fit it: the client area scrolled or scrollable, a control or
# the text in it outside the client area.
FIT = """
const faults = [];
for (const w of document.querySelectorAll('.window:not(#box)')) {
  if (w.tagName === 'DIALOG' ? !w.open : w.hidden) continue;
  const title = w.querySelector('.title').textContent;
  const client = w.querySelector('.client');
  if (client.scrollWidth > client.clientWidth || client.scrollHeight > client.clientHeight ||
      client.scrollLeft || client.scrollTop) {
    faults.push(`${title}: contents ${client.scrollWidth}x${client.scrollHeight} in ` +
                `${client.clientWidth}x${client.clientHeight}, scrolled ` +
                `${client.scrollLeft},${client.scrollTop}`);
  }
  const area = client.getBoundingClientRect();
  for (const c of client.children) {
    const range = document.createRange();
    range.selectNodeContents(c);
    for (const r of [c.getBoundingClientRect(), range.getBoundingClientRect()]) {
      if (r.width && (r.left < area.left - 0.5 || r.top < area.top - 0.5 ||
                      r.right > area.right + 0.5 || r.bottom > area.bottom + 0.5)) {
        faults.push(`${title}: «${c.textContent}» at ${[r.left, r.top, r.right, r.bottom]
          .map(Math.round)} outside ${[area.left, area.top, area.right, area.bottom].map(Math.round)}`);
        break;
      }
    }
  }
}
return faults;
"""

# Each text drawn in the face that the site carries for it: its width as drawn is the width of
# the same text set in that face alone, and differs from the text in a fallback face.
FACES = """
const site = ['Drill Sans A', 'Drill Sans B', 'Drill Serif', 'Drill Script'];
const out = [];
function width(text, style) {
  const s = document.createElement('span');
  s.style.cssText = 'position:absolute;white-space:pre;visibility:hidden';
  Object.assign(s.style, style);
  s.textContent = text;
  document.body.append(s);
  const w = s.getBoundingClientRect().width;
  s.remove();
  return w;
}
for (const c of document.querySelectorAll('.window .client > *')) {
  if (!c.offsetParent || !c.textContent.trim()) continue;
  const css = getComputedStyle(c);
  const face = css.fontFamily.split(',').map(f => f.trim().replace(/^"|"$/g, ''))
    .find(f => site.includes(f));
  const range = document.createRange();
  range.selectNodeContents(c.classList.contains('ok') ? c.lastChild : c);
  const style = {fontSize: css.fontSize, fontStyle: css.fontStyle, fontWeight: css.fontWeight};
  out.push({text: c.textContent, face: face, style: css.fontStyle,
            drawn: range.getBoundingClientRect().width,
            inFace: width(c.textContent, Object.assign({fontFamily: '"' + face + '"'}, style)),
            fallback: width(c.textContent, Object.assign({fontFamily: 'serif'}, style))});
}
return out;
"""


def state(b, frame=None):
    return b.js(STATE, frame=frame)


def main_window(b, frame=None):
    return state(b, frame)["windows"][0]


def started(b, frame=None):
    try:
        w = main_window(b, frame)
    except Exception:
        return False
    return not w["waiting"] and w["labels"][0] != "Lb1"


def come(b, frame_rect=None):
    """The pupil comes to a page that waits: a click into its window."""
    if frame_rect:
        x, y = frame_rect["x"] + frame_rect["w"] / 2, frame_rect["y"] + frame_rect["h"] / 2
    else:
        r = b.js("const r = document.querySelector('.window').getBoundingClientRect();"
                 "return {x: r.x + r.width / 2, y: r.y + r.height / 2}")
        x, y = r["x"], r["y"]
    b.click(x, y)


def open_site(b, url):
    """The site opened and its main window shown; where it waits for the pupil, a click."""
    b.get(url)
    b.wait("return !!document.querySelector('.window')", 20, "the main window")
    time.sleep(0.3)
    if main_window(b)["waiting"]:
        come(b)
    deadline = time.monotonic() + 10
    while not started(b) and time.monotonic() < deadline:
        time.sleep(0.05)
    check(started(b), f"{b.name}: the series began ({main_window(b)})")


def exercise_answer(text):
    m = re.fullmatch(r"\s*(\d+)\s*\+\s*(\d+)\s*=\s*", text)
    return int(m.group(1)) + int(m.group(2)) if m else None


def field_focused(b):
    return b.js("return document.activeElement && document.activeElement.classList.contains('edit')")


def fit(b, what):
    faults = b.js(FIT)
    check(not faults, f"{b.name}, {what}: the contents do not fit: {faults}")


def faces(b, what):
    for t in b.js(FACES):
        check(t["face"] is not None, f"{b.name}, {what}: «{t['text']}» names no face of the site")
        check(abs(t["drawn"] - t["inFace"]) <= 1.5,
              f"{b.name}, {what}: «{t['text']}» is {t['drawn']:.1f} px wide as drawn, "
              f"{t['inFace']:.1f} px in {t['face']} ({t['style']}): drawn in another face")
    script = [t for t in b.js(FACES) if t["face"] == "Drill Script"]
    check(script and all(t["style"] == "italic" for t in script),
          f"{b.name}, {what}: the signature is not asked in italic: {script}")


def series(b, out):
    """A series with the keyboard: Tab to the answer field, «12a» refused in the box, two wrong
    answers and eighteen right ones, the result window."""
    reject(b, out)
    b.press("Enter")
    b.wait("return !document.getElementById('box').open", 5, "the box closed")
    check(field_focused(b), f"{b.name}: the answer field has the focus back after the box")
    answer_all(b)
    result = state(b)["windows"][-1]
    check(result["title"] == "Оценка" and result["labels"][1] == "18"
          and result["labels"][3] in ("2", "3", "4", "5"),
          f"{b.name}: the result window: {result}")


def reject(b, out):
    for _ in range(3):
        if field_focused(b):
            break
        b.press("Tab")
    check(field_focused(b), f"{b.name}: Tab reaches the answer field ({state(b)['focus']})")
    b.type("12a")
    b.press("Enter")
    try:
        b.wait("return document.getElementById('box').open", 5, "the message box")
    except TimeoutError as e:
        check(False, str(e))
    b.screenshot(os.path.join(out, f"{b.name}-box.png"))
    check(state(b)["box"] and "12a" in state(b)["box"], f"{b.name}: the box for «12a»: {state(b)}")


def answer_all(b):
    for n in range(20):
        w = main_window(b)
        right = exercise_answer(w["labels"][0])
        if right is None:
            check(False, f"{b.name}: exercise {n + 1} reads «{w['labels'][0]}»")
            return
        check(w["labels"][4] == str(20 - n), f"{b.name}: «Осталось» before answer {n + 1}: "
              f"{w['labels'][4]}")
        b.js("document.querySelector('.edit').select()")
        b.type(str(right + 1 if n < 2 else right))
        b.press("Enter")
        if n < 19:
            b.wait(f"return document.querySelector('.label').textContent !== {json.dumps(w['labels'][0])}"
                   f" || document.querySelectorAll('.label')[4].textContent !== '{20 - n}'",
                   5, f"answer {n + 1} taken")
    b.wait("return [...document.querySelectorAll('dialog.window')].some(d => d.open && d.id !== 'box')",
           5, "the result window")
    time.sleep(0.3)


def play(b, url, out):
    open_site(b, url)
    b.screenshot(os.path.join(out, f"{b.name}-main.png"))
    fit(b, "main window, 800x600")
    faces(b, "main window")
    series(b, out)
    b.screenshot(os.path.join(out, f"{b.name}-result.png"))
    fit(b, "result window, 800x600")
    faces(b, "result window")
    for width, height in ((768, 1024), (360, 640)):
        b.viewport(width, height)
        time.sleep(0.5)
        fit(b, f"result window, {width}x{height}")
    b.screenshot(os.path.join(out, f"{b.name}-result-phone.png"))


def phone(b, url, out):
    """The main window on a phone's screen, from the start; then «Выход», which leaves the page
    open with the program's icon in every engine."""
    b.viewport(360, 640)
    open_site(b, url)
    fit(b, "main window, 360x640")
    b.screenshot(os.path.join(out, f"{b.name}-phone.png"))
    b.js("document.querySelector('.window .button:not(.ok)').focus()")
    b.press("Enter")
    try:
        b.wait("return !document.getElementById('again').hidden", 5, "the program's icon")
        check(b.js("return document.activeElement.id") == "again",
              f"{b.name}: after «Выход» the icon has the focus")
    except Exception as e:
        check(False, f"{b.name}: «Выход» leaves the page with the program's icon: {e}")


HOST = """<!DOCTYPE html>
<html lang="ru"><head><meta charset="utf-8"><title>Платформа</title></head>
<body style="margin: 0">
<label>Ответ платформе <input id="host" autofocus></label>
<iframe id="lesson" title="Сложение чисел (2 класс)" src="{url}" width="600" height="400"
        style="display: block; border: 0"></iframe>
</body></html>
"""


def framed(b, url, out, folder):
    """Inside another site's page, which keeps the focus; then the pupil clicks into it."""
    with open(os.path.join(folder, "host.html"), "w", encoding="utf-8") as f:
        f.write(HOST.format(url=url))
    host = serve(folder)
    try:
        b.get(f"http://127.0.0.1:{host.server_address[1]}/host.html")
        b.js("document.getElementById('host').focus()")
        try:
            end = time.monotonic() + 20
            while time.monotonic() < end:
                try:
                    if b.js("return !!document.querySelector('.window')", frame="index.html"):
                        break
                except Exception:
                    pass
                time.sleep(0.1)
            time.sleep(1.0)  # whatever the page would do unasked, it has done by now
            w = main_window(b, "index.html")
        except Exception as e:
            check(False, f"{b.name}: the framed page did not start: {e}")
            return
        b.screenshot(os.path.join(out, f"{b.name}-frame-waiting.png"))
        check(w["waiting"] and not w["clientVisible"],
              f"{b.name}: in the frame without the focus the window waits: {w}")
        check(b.js("return document.activeElement && document.activeElement.id") == "host",
              f"{b.name}: the page around the frame keeps its focus")
        rect = b.js("const r = document.getElementById('lesson').getBoundingClientRect();"
                    "return {x: r.x, y: r.y, w: r.width, h: r.height}")
        come(b, rect)
        end = time.monotonic() + 10
        while not started(b, "index.html") and time.monotonic() < end:
            time.sleep(0.05)
        w = main_window(b, "index.html")
        b.screenshot(os.path.join(out, f"{b.name}-frame-started.png"))
        check(started(b, "index.html") and w["clientVisible"] and
              exercise_answer(w["labels"][0]) is not None and w["labels"][4] == "20",
              f"{b.name}: a click into the frame begins the series: {w}")
    finally:
        host.shutdown()


def offline(b, site, out):
    server = serve(site)
    url = f"http://127.0.0.1:{server.server_address[1]}/index.html"
    open_site(b, url)
    try:
        b.js("return navigator.serviceWorker.ready.then(() => true)")
        b.get(url)  # the worker now serves the page
        b.wait("return !!(navigator.serviceWorker && navigator.serviceWorker.controller)", 20,
               "the site kept for use offline")
    except Exception as e:
        check(False, f"{b.name}: the site is not kept for use offline: {e}")
        server.shutdown()
        return
    server.shutdown()
    server.server_close()
    open_site(b, url)
    b.screenshot(os.path.join(out, f"{b.name}-offline.png"))


AXE = os.path.join(HERE, "node_modules", "axe-core", "axe.min.js")
AXE_RUN = """
return axe.run(document, {resultTypes: ['violations']}).then(r => ({version: axe.version,
  violations: r.violations.map(v => v.id + ': ' + v.nodes.map(n => n.target.join(' ')).join(', '))}));
"""


def audit(b, url, out):
    with open(AXE, encoding="utf-8") as f:
        source = f.read()
    open_site(b, url)
    for what in ("at start", "message box", "result window"):
        if what == "message box":
            reject(b, out)
        if what == "result window":
            b.press("Enter")
            b.wait("return !document.getElementById('box').open", 5, "the box closed")
            answer_all(b)
        b.js(source + "\nreturn true")
        result = b.js(AXE_RUN)
        print(f"{b.name}: axe {result['version']}, {what}: {result['violations']}", flush=True)
        check(not result["violations"], f"{b.name}, axe, {what}: {result['violations']}")


def main():
    name, site, out = sys.argv[1:4]
    os.makedirs(out, exist_ok=True)
    server = serve(site)
    url = f"http://127.0.0.1:{server.server_address[1]}/index.html"
    steps = [("series", lambda b: play(b, url, out)),
             ("phone", lambda b: phone(b, url, out)),
             ("frame", lambda b: framed(b, url, out, out)),
             ("offline", lambda b: offline(b, site, out)),
             ("axe", lambda b: audit(b, url, out))]
    for step, run in steps:
        started_at = time.monotonic()
        try:
            with engines.start(name, 800, 600) as b:
                if step == "series":
                    print(f"{name} {b.version}", flush=True)
                run(b)
        except Exception as e:
            check(False, f"{name}, {step}: {type(e).__name__}: {e}")
        print(f"{name}, {step}: {time.monotonic() - started_at:.1f} s", flush=True)
    server.shutdown()
    if failures:
        print(f"{len(failures)} failures in {name}")
        sys.exit(1)
    print(f"{name}: every case passes")


if __name__ == "__main__":
    main()
