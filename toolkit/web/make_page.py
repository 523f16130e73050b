#!/usr/bin/env python3
"""Writes the site's page (index.html) from its template, its Content-Security-Policy naming its
one inline script by digest, so that nothing else inline may run. The page's title is the main
window's caption: what a pupil sees on the tab and hears first, as on the desktop.

usage: make_page.py TEMPLATE SITE_DIR MAIN_WINDOW_LAYOUT"""
import base64, hashlib, html, json, os, re, sys

template, site, layout = sys.argv[1:4]


def digest(text):
    return "'sha256-%s'" % base64.b64encode(hashlib.sha256(text.encode()).digest()).decode()


with open(template, encoding='utf-8') as f:
    page = f.read()
inline = re.findall(r'<script>(.*?)</script>', page, re.S)
if len(inline) != 1 or '<style' in page:
    sys.exit('index.html: expected one inline script and no inline stylesheet, found %d and %d'
             % (len(inline), page.count('<style')))
page = page.replace('@SCRIPT_HASH@', digest(inline[0]), 1)
with open(layout, encoding='utf-8') as f:
    page = page.replace('@TITLE@', html.escape(json.load(f)['caption']), 1)
with open(os.path.join(site, 'index.html'), 'w', encoding='utf-8') as f:
    f.write(page)
