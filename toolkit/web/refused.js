// Where the server sends a Content-Security-Policy of its own that refuses the page's inline
// stylesheet and program (it does not name them by their digests, as the page's own policy
// does), the page takes both from their files beside it, which the site carries for this: the
// stylesheet first, since the program measures the fonts that it declares.
(function () {
  'use strict';
  if (window.drillLoaded) return; // the page's own copy of the program runs
  const program = function () {
    const script = document.createElement('script');
    script.src = 'drill.js';
    document.body.append(script);
  };
  const style = document.querySelector('head > style');
  if (style && style.sheet) {
    program();
    return;
  }
  const link = document.createElement('link');
  link.rel = 'stylesheet';
  link.href = 'site.css';
  link.addEventListener('load', program);
  link.addEventListener('error', program);
  document.head.append(link);
})();
