#!/usr/bin/env python3
"""Writes the site's page (index.html) from its template, its Content-Security-Policy naming its
one inline script by digest, so that nothing else inline may run.

usage: make_page.py TEMPLATE SITE_DIR"""
import base64, hashlib, os, re, sys

template, site = sys.argv[1:3]


def digest(text):
    return "'sha256-%s'" % base64.b64encode(hashlib.sha256(text.encode()).digest()).decode()


with open(template, encoding='utf-8') as f:
    page = f.read()
inline = re.findall(r'<script>(.*?)</script>', page, re.S)
if len(inline) != 1 or '<style' in page:
    sys.exit('index.html: expected one inline script and no inline stylesheet, found %d and %d'
             % (len(inline), page.count('<style')))
page = page.replace('@SCRIPT_HASH@', digest(inline[0]), 1)
with open(os.path.join(site, 'index.html'), 'w', encoding='utf-8') as f:
    f.write(page)
