#!/usr/bin/env python3
"""Writes the site's page (index.html) from its template: with the stylesheet (site.css) and the
program's script (drill.js) inside it, and its Content-Security-Policy naming each of its inline
scripts and its stylesheet by digest, so that nothing else inline may run.

usage: make_page.py TEMPLATE SITE_DIR"""
import base64, hashlib, os, re, sys

template, site = sys.argv[1:3]


def read(name):
    with open(os.path.join(site, name), encoding='utf-8') as f:
        return f.read()


def digest(text):
    return "'sha256-%s'" % base64.b64encode(hashlib.sha256(text.encode()).digest()).decode()


with open(template, encoding='utf-8') as f:
    page = f.read()
css, program = read('site.css'), read('drill.js')
# Each goes in as it is: the page's parser would end either at its closing tag.
for name, text, tag in (('site.css', css, '</style'), ('drill.js', program, '</script')):
    if tag in text.lower():
        sys.exit('%s holds %s>, which would end it inside the page' % (name, tag))
page = page.replace('@SITE_CSS@', css).replace('@DRILL_JS@', program)
# After the copies are in: the hashes are of the texts as the page holds them.
inline = re.findall(r'<script>(.*?)</script>', page, re.S)
styles = re.findall(r'<style>(.*?)</style>', page, re.S)
if len(inline) != 2 or len(styles) != 1:
    sys.exit('index.html: expected two inline scripts and one stylesheet, found %d and %d'
             % (len(inline), len(styles)))
page = page.replace('@SCRIPT_HASHES@', ' '.join(digest(text) for text in inline), 1)
page = page.replace('@STYLE_HASH@', digest(styles[0]), 1)
with open(os.path.join(site, 'index.html'), 'w', encoding='utf-8') as f:
    f.write(page)
