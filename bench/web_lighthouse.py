#!/usr/bin/python3
"""Lighthouse's view of the web build's start-up, against the same static page as
bench/web_startup.py (the drill's main window as plain markup, with the same site.css, so the
same fonts and styles, and no script), in Lighthouse's two presets: mobile (its default: a
phone's screen, a slowed processor and a slow network, all simulated) and desktop.

Each round runs Lighthouse once per preset, page and visit, in Debian's Chromium, headless:
a first visit (Lighthouse empties the browser's storage first: nothing cached) and a later
visit (the same browser profile again, storage kept: the browser's cache and, for the drill, its
service worker, as a pupil's next visit). Printed per preset and visit: each page's scores
(performance, accessibility, best practices; medians), its first and largest contentful paint
(FCP, LCP; medians, ms) and the ratios drill / static page of FCP and LCP, taken round by round
and their median shown.

A third page, on first visits only, downloads what the drill's page downloads before its window
shows and runs none of it: the static page fetching the program's scripts and its WebAssembly
from its head. Its ratio to the static page is the part of the drill's that the download alone
takes, whatever the program then does.

usage: bench/web_lighthouse.py [SITE_DIR [ROUNDS]] [--quick] [--compress]
  default: build/web/site, 3 rounds; --compress: the local server gzips the texts (see
  bench/web_startup.py); --quick: the mobile preset's first visit only (the tests run
  it so, once, so that the benchmark keeps working). Needs chromium, chromium-driver, python3-selenium (Debian)
  and Lighthouse from bench/lighthouse (scripts/deps.sh web installs it with npm).
"""

import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import web_startup  # noqa: E402  (the static page and the local server)

HERE = os.path.dirname(os.path.abspath(__file__))
LIGHTHOUSE = os.path.join(HERE, "lighthouse", "node_modules", "lighthouse", "cli", "index.js")
CATEGORIES = ("performance", "accessibility", "best-practices")
PRESETS = ("mobile", "desktop")
VISITS = ("first visit", "later visit")


def lighthouse(url, preset, profile, keep_storage, scratch):
    """Lighthouse's report of one load of url, as a dict."""
    report = os.path.join(scratch, "report.json")
    command = ["node", LIGHTHOUSE, url, "--quiet", "--output=json", "--output-path=" + report,
               "--only-categories=" + ",".join(CATEGORIES),
               "--chrome-flags=--headless=new --no-sandbox --disable-gpu --no-first-run "
               "--disable-background-networking --disable-component-update "
               "--user-data-dir=" + profile]
    if preset == "desktop":
        command.append("--preset=desktop")
    if keep_storage:
        command.append("--disable-storage-reset")
    environment = dict(os.environ, CHROME_PATH="/usr/bin/chromium")
    subprocess.run(command, check=True, env=environment, stdout=subprocess.DEVNULL,
                   timeout=300)
    with open(report, encoding="utf-8") as f:
        return json.load(f)


DOWNLOAD = "/bench-download.html"


def download_only(static):
    """The static page downloading what the drill's page downloads, and running none of it."""
    fetches = "".join(f"fetch('{name}').then(function (answer) {{ return answer.arrayBuffer(); }});"
                      for name in ("drill.wasm.gz", "drill.js"))
    return static.decode().replace("</title>", f"</title>\n<script>{fetches}</script>",
                                   1).encode()


def figures(report):
    audits = report["audits"]
    out = {name: report["categories"][name]["score"] for name in CATEGORIES}
    out["FCP"] = audits["first-contentful-paint"]["numericValue"]
    out["LCP"] = audits["largest-contentful-paint"]["numericValue"]
    return out


def main():
    parser = argparse.ArgumentParser(description="Lighthouse: the web build's start-up against "
                                                 "a static page with the same controls.")
    parser.add_argument("site", nargs="?", default=os.path.join(HERE, "..", "build", "web", "site"))
    parser.add_argument("rounds", nargs="?", type=int, default=3)
    parser.add_argument("--quick", action="store_true",
                        help="the mobile preset's first visit only")
    parser.add_argument("--compress", action="store_true",
                        help="the server compresses texts, as Debian's Apache does by default")
    args = parser.parse_args()
    presets, visits = (PRESETS[:1], VISITS[:1]) if args.quick else (PRESETS, VISITS)
    if not os.path.exists(LIGHTHOUSE):
        sys.exit(f"no Lighthouse at {LIGHTHOUSE}: run scripts/deps.sh web (as root)")
    site = os.path.abspath(args.site)
    # The drill's page with the probe, which the static page is taken with.
    made = web_startup.probed_site(site)
    server = web_startup.make_server(site, made, compress=args.compress)
    base = f"http://127.0.0.1:{server.server_address[1]}"
    pages = {"drill": base + "/index.html", "static page": base + web_startup.STATIC,
             "download only": base + DOWNLOAD}
    results = {(preset, visit, page): [] for preset in presets for visit in visits
               for page in pages}
    try:
        with web_startup.opened("chromium") as browser:
            made[web_startup.STATIC] = web_startup.static_page(site, browser, pages["drill"])
        made[DOWNLOAD] = download_only(made[web_startup.STATIC])
        with tempfile.TemporaryDirectory() as scratch:
            for number in range(args.rounds):
                names = list(pages)
                shift = number % len(names)
                for preset in presets:
                    for page in names[shift:] + names[:shift]:
                        profile = os.path.join(scratch, f"profile-{number}-{preset}-{len(page)}")
                        for visit in visits:
                            if page == "download only" and visit == "later visit":
                                continue
                            report = lighthouse(pages[page], preset, profile,
                                                visit == "later visit", scratch)
                            results[preset, visit, page].append(figures(report))
    finally:
        server.shutdown()
        server.server_close()

    version = report["lighthouseVersion"]
    print(f"Lighthouse {version}, Chromium headless, {args.rounds} rounds; medians; "
          f"FCP and LCP in ms (simulated for the preset's device and network)"
          f"{'; texts compressed by the server' if args.compress else ''}:")
    for preset in presets:
        for visit in visits:
            print(f"{preset}, {visit}:")
            for page in pages:
                rows = results[preset, visit, page]
                if not rows:
                    continue
                scores = "  ".join(f"{name} {statistics.median(r[name] for r in rows):.2f}"
                                   for name in CATEGORIES)
                paints = "  ".join(f"{m} {statistics.median(r[m] for r in rows):7.0f}"
                                   for m in ("FCP", "LCP"))
                print(f"  {page:14} {scores}  {paints}")
            for page in ("drill", "download only"):
                pairs = list(zip(results[preset, visit, page],
                                 results[preset, visit, "static page"]))
                if not pairs:
                    continue
                ratios = "  ".join(
                    f"{m} {statistics.median(a[m] / b[m] for a, b in pairs):.2f}"
                    for m in ("FCP", "LCP"))
                goal = "  (goal: at most 1.3)" if page == "drill" else ""
                print(f"  ratio {page} / static page: {ratios}{goal}")


if __name__ == "__main__":
    main()
