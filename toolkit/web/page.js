// The page's half of the web backend: it builds the windows and controls as native elements,
// queues what happens to them for the program's loop, and carries out what the program asks.
// A typed or shown text only ever goes into textContent or value, never into markup.
// The page runs this script (in drill.js, deferred) once its markup is read: the elements that
// it looks up are there.
var Drill = (function () {
  'use strict';
  const CLICK = 1, FOCUS = 2, ACTIVATE = 3, CLOSE = 4, QUIT = 5;
  const LABEL = 0, EDIT = 1, BUTTON = 2, OKBUTTON = 3, PANEL = 4;
  const FRAME = 4, CAPTION = 23; // the frame's border and title bar, as the desktop builds have
  const KEYS = {Enter: 0, Escape: 1, Tab: 2, ArrowLeft: 3, ArrowRight: 4, ArrowUp: 5, ArrowDown: 6};
  const queue = [];
  let wake = null;
  const forms = [];
  let box = null;
  let boxReturn = null;
  let widest = 0;
  let measure = null; // one canvas context measures every font
  const metrics = new Map(); // a font's ascent and descent per 1000 pixels of its size
  let shownOnce = false;
  let pupilCame = false; // the pupil has been on the page since it started
  let sayTimer = 0;
  let boxOpening = false;

  function el(tag, cls) {
    const e = document.createElement(tag);
    if (cls) e.className = cls;
    return e;
  }
  function post(kind, form, control) {
    queue.push([kind, form, control]);
    if (wake) { const w = wake; wake = null; w(); }
  }

  // The page is the screen: scaled down to fit the widest window when the page is narrower.
  // Where a finger may tap, the title bar's close button is at least 24 CSS pixels square at
  // that scale, and the title bar as tall as it needs.
  const touch = window.matchMedia ? window.matchMedia('(any-pointer: coarse)') : {matches: false};
  let caption = CAPTION;
  function zoom() { return parseFloat(document.documentElement.style.zoom) || 1; }
  // The page's width as the screen gives it: a phone's browser widens its layout to the page's
  // content while that is wider (the windows placed for the screen before it was turned); the
  // visual viewport at its scale still tells the screen's width.
  function screenSize() {
    const v = window.visualViewport;
    return v ? [Math.min(window.innerWidth, Math.round(v.width * v.scale)),
                Math.min(window.innerHeight, Math.round(v.height * v.scale))]
             : [window.innerWidth, window.innerHeight];
  }
  function fit() {
    const margin = 8;
    const z = widest > 0 ? Math.min(1, screenSize()[0] / (widest + margin)) : 1;
    const root = document.documentElement;
    root.style.zoom = String(z);
    const close = touch.matches ? Math.ceil(24 / z) + 1 : 0;
    caption = Math.max(CAPTION, close + 4);
    root.style.setProperty('--caption', caption + 'px');
    if (close) root.style.setProperty('--close', close + 'px');
    else root.style.removeProperty('--close');
  }

  // When the page changes its size (a phone turned, a window made narrower, the browser's zoom),
  // the windows are placed again as on a screen of the new size, the page is as large as what
  // it shows, so that it scrolls to all of it, and the focused control stays in view.
  function relayout() {
    fit();
    forms.forEach(function (f) { if (f.placed) place(f); });
    if (box && box.open) placeBox();
    sizeDesktop();
    reveal(document.activeElement);
  }
  window.addEventListener('resize', relayout);
  if (touch.addEventListener) touch.addEventListener('change', relayout);

  function shown(f) { return f.modal ? f.root.open : !f.root.hidden; }
  function heightOf(f) { return f.height + caption - CAPTION; }
  function sizeDesktop() {
    let right = 0, bottom = 0;
    forms.forEach(function (f) {
      if (!shown(f)) return;
      right = Math.max(right, f.at[0] + f.width);
      bottom = Math.max(bottom, f.at[1] + heightOf(f));
    });
    if (box && box.open) {
      right = Math.max(right, parseFloat(box.style.left) + box.offsetWidth);
      bottom = Math.max(bottom, parseFloat(box.style.top) + box.offsetHeight);
    }
    const desktop = document.getElementById('desktop');
    desktop.style.minWidth = right + 'px';
    desktop.style.minHeight = bottom + 'px';
  }
  // The focused control in view, scrolling the page as little as needed.
  function reveal(c) {
    if (c && c !== document.body && c.scrollIntoView) {
      c.scrollIntoView({block: 'nearest', inline: 'nearest'});
    }
  }

  function controlOf(form, node) {
    const f = forms[form];
    for (let i = 0; i < f.controls.length; ++i) {
      if (f.controls[i].contains(node)) return i;
    }
    return -1;
  }

  // A window shown modally (the result window, the message box) keeps the others from taking
  // input, as on the desktop: they stay on the page, a screen reader still reads them, but a
  // click, a key or the focus that comes to them (a screen reader's browse mode moves it) does
  // nothing; the focus goes back to the window on top. The browser's own modal dialogs would
  // take the windows behind out of the screen reader's view at the moment the focus moves into
  // the dialog, and the screen reader then says nothing of the dialog (it has lost where it was).
  // A modal window opens, and takes the focus, once the browser has told a screen reader what
  // the program changed in the window below: Firefox tells of a change in the answer field after
  // a focus that moved on in the same moment, and the screen reader then takes the field for
  // focused again and says it over the new window, or nothing when the focus comes back.
  function modalOnTop() {
    if (box && (box.open || boxOpening)) return box;
    for (let i = forms.length - 1; i >= 0; --i) {
      if (forms[i].modal && (forms[i].root.open || forms[i].opening)) return forms[i].root;
    }
    return null;
  }
  function blocked(form) {
    const top = modalOnTop();
    return top !== null && top !== forms[form].root;
  }
  function backToModal() {
    const top = modalOnTop();
    if (!top) return;
    const f = forms.find(function (f) { return f.root === top; });
    const to = top === box ? box.querySelector('button.ok') : f && f.lastFocus;
    (to || top).focus({preventScroll: true});
  }
  function coverPage() {
    let cover = document.getElementById('cover');
    if (!cover) {
      cover = el('div', 'cover');
      cover.id = 'cover';
      cover.addEventListener('mousedown', function (e) { e.preventDefault(); });
      document.body.append(cover);
    }
    cover.hidden = !modalOnTop();
  }

  function onKey(form, event) {
    if (blocked(form)) {
      event.preventDefault();
      event.stopPropagation();
      return;
    }
    const key = KEYS[event.key];
    if (key === undefined || event.isComposing) return;
    const control = controlOf(form, document.activeElement);
    const consumed = Module._drill_key(form, control, key, event.shiftKey ? 1 : 0,
                                       event.ctrlKey || event.metaKey ? 1 : 0, event.altKey ? 1 : 0);
    // A dialog closes on Escape and a button clicks on Enter by themselves; Tab would leave the
    // window. The program has judged the key; the browser does nothing more with it.
    if (consumed || key === KEYS.Escape || key === KEYS.Tab) {
      event.preventDefault();
    }
    event.stopPropagation();
  }

  function frameOf(form, modal, caption, width, height) {
    const w = el(modal ? 'dialog' : 'section', 'window');
    w.style.width = width + 'px';
    w.style.height = height + 'px';
    w.hidden = !modal;
    const bar = el('div', 'caption');
    const icon = el('span', 'icon');
    const title = el('span', 'title');
    title.textContent = caption;
    title.id = 'caption' + form;
    const close = el('button', 'close');
    close.type = 'button';
    close.tabIndex = -1;
    close.setAttribute('aria-hidden', 'true');
    close.textContent = '\u00d7';
    close.addEventListener('click', function () { if (!blocked(form)) post(CLOSE, form, -1); });
    bar.append(icon, title, close);
    const client = el('div', 'client');
    client.tabIndex = -1;
    client.style.width = (width - 2 * FRAME) + 'px';
    client.style.height = (height - 2 * FRAME - CAPTION) + 'px';
    w.append(bar, client);
    w.setAttribute('aria-labelledby', title.id);
    let description = null;
    if (modal) {
      description = el('p', 'description');
      description.id = 'description' + form;
      description.hidden = true;
      w.append(description);
      w.setAttribute('aria-describedby', description.id);
    }
    if (!modal) w.setAttribute('role', 'dialog');
    w.addEventListener('keydown', function (e) { onKey(form, e); });
    w.addEventListener('cancel', function (e) { e.preventDefault(); });
    w.addEventListener('focusin', function (e) {
      if (blocked(form)) {
        backToModal();
        return;
      }
      forms[form].lastFocus = e.target;
      post(FOCUS, form, controlOf(form, e.target));
    });
    return {root: w, client: client, description: description, controls: [], modal: modal,
            left: 0, top: 0,
            width: width, height: height, at: [0, 0], placed: false, centred: false,
            asked: [0, 0]};
  }

  const api = {
    post: post,
    take: function () { return queue.shift(); },
    nextEvent: function () {
      return queue.length ? Promise.resolve() : new Promise(function (r) { wake = r; });
    },
    createForm: function (owned, caption, width, height) {
      const id = forms.length;
      const f = frameOf(id, owned !== 0, caption, width, height);
      forms.push(f);
      document.getElementById('desktop').append(f.root);
      widest = Math.max(widest, width);
      fit();
      return id;
    },
    createControl: function (form, kind, text, left, top, width, height, font, px, italic,
                             colour, tabStop) {
      const f = forms[form];
      let c;
      if (kind === LABEL) {
        c = el('span', 'label');
        c.textContent = text;
      } else if (kind === EDIT) {
        c = el('input', 'edit');
        c.type = 'text';
        c.inputMode = 'numeric';
        c.autocomplete = 'off';
        c.spellcheck = false;
        c.value = text;
        c.style.width = width + 'px';
        c.style.height = height + 'px';
      } else if (kind === PANEL) {
        c = el('div', 'panel');
        c.tabIndex = -1;
        c.textContent = text;
        c.style.width = width + 'px';
        c.style.height = height + 'px';
        // The panel takes the focus by the arrow keys only, never by a click.
        c.addEventListener('mousedown', function (e) { e.preventDefault(); });
      } else {
        c = el('button', kind === OKBUTTON ? 'button ok' : 'button');
        c.type = 'button';
        // A tap presses a button without taking the focus, as touch screens do: the answer
        // field keeps it, with its on-screen keyboard, and has it back after a message box.
        c.addEventListener('pointerdown', function (e) {
          if (e.pointerType !== 'mouse') e.preventDefault();
        });
        if (kind === OKBUTTON) {
          const mark = el('span', 'mark');
          mark.setAttribute('aria-hidden', 'true');
          const caption = el('span');
          caption.textContent = text;
          c.append(mark, caption);
        } else {
          c.textContent = text;
        }
        c.style.width = width + 'px';
        c.style.height = height + 'px';
        const id = f.controls.length;
        c.addEventListener('click', function (e) {
          e.preventDefault();
          if (!blocked(form)) post(CLICK, form, id);
        });
      }
      if (kind !== LABEL && !tabStop) c.tabIndex = -1;
      c.style.left = left + 'px';
      c.style.top = top + 'px';
      c.style.fontFamily = font;
      c.style.fontSize = px + 'px';
      // A face may have an italic style only (the script face): the italic is asked for, which
      // every engine finds; an engine need not stand an italic face in for the normal style.
      if (italic) c.style.fontStyle = 'italic';
      // A label's line is as tall as the program measured the font, in every engine: an
      // engine's own «normal» line adds a gap that differs from engine to engine.
      if (kind === LABEL) c.style.lineHeight = textHeight(font, px, italic) + 'px';
      if (colour === 1) c.style.color = 'rgb(128, 0, 0)';
      c.dataset.kind = kind;
      f.client.append(c);
      f.controls.push(c);
      return f.controls.length - 1;
    },
    // The controls go into the page in reading order (lines: their numbers line by line, each
    // line ended by -1), the order in which a screen reader takes them, so that a number follows
    // the caption beside it. A field is named by the label left of it on its line (the answer
    // field by its exercise); the line that says how many exercises are left («Осталось - 19»)
    // is said with it (see say). The label that names a field is the field's to say: reading the
    // page, a screen reader says the exercise once, with the field, not once more before it.
    controlsCreated: function (form, lines) {
      const f = forms[form];
      f.lines = [[]];
      lines.forEach(function (i) {
        if (i < 0) f.lines.push([]);
        else f.lines[f.lines.length - 1].push(f.controls[i]);
      });
      f.lines.pop();
      let n = 0;
      const labelId = function (label) {
        if (!label.id) label.id = 'f' + form + 'l' + (n++);
        return label.id;
      };
      const count = f.lines.find(function (line) {
        const first = line.find(function (c) { return c.dataset.kind == LABEL; });
        return first && first.textContent.trim().startsWith('Осталось');
      });
      f.lines.forEach(function (line) {
        line.forEach(function (c, at) {
          f.client.append(c);
          if (c.dataset.kind != EDIT) return;
          const caption = line.slice(0, at).reverse().find(function (l) {
            return l.dataset.kind == LABEL;
          });
          if (caption) {
            c.setAttribute('aria-labelledby', labelId(caption));
            caption.setAttribute('aria-hidden', 'true');
            caption.dataset.says = 'name';
          }
          if (count) {
            c.dataset.count = count.filter(function (l) {
              return l.dataset.kind == LABEL;
            }).map(function (l) { l.dataset.says = 'count'; return labelId(l); }).join(' ');
            c.addEventListener('focusin', function () {
              afterThisFrame(function () { if (document.activeElement === c) say([countOf(c)]); });
            });
          }
        });
      });
    },
    text: function (form, control) {
      const c = forms[form].controls[control];
      return c.tagName === 'INPUT' ? c.value : c.textContent;
    },
    setText: function (form, control, text) {
      const c = forms[form].controls[control];
      if (c.tagName === 'INPUT') c.value = text;
      else if (c.classList.contains('ok')) c.lastChild.textContent = text;
      else c.textContent = text;
      if (c.dataset.says) sayFocusedField();
    },
    isEnabled: function (form, control) { return forms[form].controls[control].disabled ? 0 : 1; },
    setEnabled: function (form, control, enabled) {
      const c = forms[form].controls[control];
      if ('disabled' in c) c.disabled = !enabled;
    },
    focus: function (form, control, select) {
      const f = forms[form];
      const c = control < 0 ? f.client : f.controls[control];
      if (f.opening) {
        f.pendingFocus = {control: control, select: select};
        return;
      }
      // A page without the system's focus (a background window, headless Firefox) moves its
      // focus without the focus events: the program is told all the same.
      let told = false;
      const tell = function () { told = true; };
      f.root.addEventListener('focusin', tell);
      c.focus({preventScroll: true});
      f.root.removeEventListener('focusin', tell);
      if (!told && document.activeElement === c) post(FOCUS, form, control);
      if (select && c.tagName === 'INPUT') c.select();
      reveal(c);
    },
    hasFocus: function (form, control) {
      const f = forms[form];
      const c = f.controls[control];
      if (f.opening) return f.pendingFocus && f.pendingFocus.control === control ? 1 : 0;
      return document.activeElement === c ? 1 : 0;
    },
    bounds: function (form, control) {
      const c = forms[form].controls[control];
      return [c.offsetLeft, c.offsetTop, c.offsetWidth, c.offsetHeight];
    },
    // centred: the window is centred on the screen, and stays centred when the screen changes;
    // any other window keeps its place, moved only as far as it must to stay on the screen.
    moveTo: function (form, left, top, centred) {
      const f = forms[form];
      f.left = left; f.top = top;
      f.centred = centred !== 0;
      f.asked = api.desktop();
      f.placed = true;
      place(f);
      sizeDesktop();
    },
    // Where the window is now, which the program reads when it places a window over it.
    frame: function (form) { return forms[form].at; },
    show: function (form) {
      const f = forms[form];
      if (f.modal) {
        // A dialog is described by its labels, line by line: «Ответили правильно на 16. Оценка 4»,
        // which a screen reader says as the dialog opens, after its caption.
        f.description.textContent = f.lines.map(function (line) {
          return line.filter(function (c) { return c.dataset.kind == LABEL; })
            .map(function (c) { return c.textContent; }).join(' ').replace(/\s+/g, ' ').trim();
        }).filter(function (phrase) { return phrase; }).join('. ');
        f.closing = false;
        if (!f.root.open && !f.opening) {
          f.opening = true;
          coverPage();
          afterThisFrame(function () {
            f.opening = false;
            const focus = f.pendingFocus;
            f.pendingFocus = null;
            if (f.closing) {
              f.closing = false;
              coverPage();
              return;
            }
            f.root.show();
            place(f);
            sizeDesktop();
            if (focus) api.focus(form, focus.control, focus.select);
          });
        }
      } else {
        f.root.hidden = false;
        if (!shownOnce) {
          shownOnce = true;
          // What keeps the site for use offline (over http(s) only) is loaded only now.
          afterFirstPaint(function () {
            if (!location.protocol.startsWith('http')) return;
            const script = el('script');
            script.src = 'offline.js';
            document.head.append(script);
          });
        }
      }
      place(f);
      sizeDesktop();
    },
    hide: function (form) {
      const f = forms[form];
      if (f.modal) {
        if (f.opening) f.closing = true;
        if (f.root.open) f.root.close();
      } else f.root.hidden = true;
      coverPage();
      sizeDesktop();
    },
    isVisible: function (form) {
      const f = forms[form];
      return (f.modal ? (f.root.open || f.opening) && !f.closing : !f.root.hidden) ? 1 : 0;
    },
    desktop: function () {
      const z = zoom();
      const size = screenSize();
      return [Math.floor(size[0] / z), Math.floor(size[1] / z)];
    },
    zeroHeight: function (font, px, italic) { return textHeight(font, px, italic); },
    // A window's activation. The series begins when the pupil is on the page: a page started
    // without the focus (in another site's frame that keeps the focus, in a background tab or
    // window) shows its main window waiting, with nothing in it but a line that asks for a
    // click, and activates it when the pupil first comes to the page (a click, a key, Tab into
    // the frame, the tab or window switched to). It takes nothing from the page around it.
    activate: function (form) {
      const f = forms[form];
      if (pupilCame || f.modal || document.hasFocus()) {
        pupilCame = true;
        post(ACTIVATE, form, -1);
        return;
      }
      f.root.classList.add('waiting');
      f.root.tabIndex = 0;
      const note = el('p', 'waiting-note');
      note.textContent = 'Нажмите здесь, чтобы начать';
      f.root.append(note);
      const come = function () {
        if (pupilCame) return;
        pupilCame = true;
        window.removeEventListener('focus', come);
        document.removeEventListener('pointerdown', come, true);
        document.removeEventListener('keydown', come, true);
        f.root.removeEventListener('focusin', come);
        note.remove();
        f.root.classList.remove('waiting');
        f.root.removeAttribute('tabindex');
        post(ACTIVATE, form, -1);
      };
      window.addEventListener('focus', come);
      document.addEventListener('pointerdown', come, true);
      document.addEventListener('keydown', come, true);
      f.root.addEventListener('focusin', come);
    },
    // The box speaks for the window that has the focus, and sits centred over it, as on the
    // desktop. Its text is the program's failure message, in English.
    showBox: function (caption, text) {
      boxReturn = document.activeElement;
      box = document.getElementById('box');
      box.querySelector('.title').textContent = caption;
      const message = box.querySelector('.text');
      message.textContent = text;
      message.lang = 'en';
      boxOpening = true;
      coverPage();
      afterThisFrame(function () {
        boxOpening = false;
        box.show();
        placeBox();
        sizeDesktop();
        const ok = box.querySelector('button.ok');
        ok.focus({preventScroll: true});
        reveal(ok);
      });
    },
    boxOpen: function () { return box && (box.open || boxOpening) ? 1 : 0; },
    // The program has ended: the page shows the windows closed and the program's icon, which
    // starts a new series. The page never closes its tab: Firefox would close a tab whose first
    // page it is and the other engines would not, and a tab that vanishes loses the pupil.
    ended: function () {
      forms.forEach(function (f) {
        if (f.modal && f.opening) f.closing = true;
        if (f.modal && f.root.open) f.root.close();
        f.root.hidden = true;
      });
      coverPage();
      const again = document.getElementById('again');
      again.hidden = false;
      again.focus();
    },
  };

  // Runs a function once the browser has drawn the page and told a screen reader of what has
  // changed so far (Firefox tells of a change made in a focus event before the focus itself);
  // in a page that draws nothing (a background tab) after a tenth of a second.
  function afterThisFrame(then) {
    let done = false;
    const once = function () { if (!done) { done = true; then(); } };
    requestAnimationFrame(function () { setTimeout(once, 0); });
    setTimeout(once, 100);
  }

  // A listening pupil hears how many exercises are left when coming to the answer field and,
  // with the next exercise, after each answer, as the desktop's screen reader reads the field's
  // name and description. In a browser the page says both: a browser tells a screen reader
  // nothing of a changed name, and a changed description it tells in its own time (Firefox when
  // the field next has the focus), so that the count would come before the exercise, or twice.
  // The page's live region says the count once the browser has told the screen reader of the
  // field that the focus came to, and after an answer the new exercise and the count, once the
  // program has set both and only while the field still has the focus (after the last answer
  // the result window has it): «85 + 8 =. Осталось - 18», one phrase in one paragraph, as a
  // browser tells of several changes made together in no fixed order, even a moment apart. A
  // screen reader reads what the page said from the page, and may come to it a while later: a
  // paragraph stays until four newer ones have come or the page has said nothing for a few
  // seconds, so that reading the page the pupil hears nothing stale.
  function textOf(ids) {
    return (ids || '').split(' ').map(function (id) {
      const label = id && document.getElementById(id);
      return label ? label.textContent : '';
    }).join(' ').replace(/\s+/g, ' ').trim();
  }
  function countOf(field) { return textOf(field.dataset.count); }
  function sayFocusedField() {
    if (sayTimer) return;
    sayTimer = setTimeout(function () {
      sayTimer = 0;
      const field = document.activeElement;
      if (!field || field.tagName !== 'INPUT' || !field.getAttribute('aria-labelledby')) return;
      say([textOf(field.getAttribute('aria-labelledby')), countOf(field)]);
    }, 0);
  }
  let sayClear = 0;
  function say(phrases) {
    const region = document.getElementById('said');
    const p = el('p');
    p.textContent = phrases.filter(function (phrase) { return phrase; }).join('. ');
    region.append(p);
    while (region.childElementCount > 4) region.firstElementChild.remove();
    clearTimeout(sayClear);
    sayClear = setTimeout(function () { region.textContent = ''; }, 5000);
  }

  // The height of a font's line, ascent and descent, as the engine draws them: measured once
  // per font at 1000 pixels and scaled, each rounded as the engines round them at their size.
  // Measured at the size itself, engines that round up (Firefox) come out a pixel or two larger
  // than the others with the same font; the program scales its windows' contents by it.
  function textHeight(font, px, italic) {
    const key = (italic ? 'italic ' : '') + font;
    let m = metrics.get(key);
    if (!m) {
      measure = measure || document.createElement('canvas').getContext('2d');
      measure.font = (italic ? 'italic ' : '') + '1000px ' + font;
      const t = measure.measureText('0');
      m = [t.fontBoundingBoxAscent, t.fontBoundingBoxDescent];
      metrics.set(key, m);
    }
    return Math.round(m[0] * px / 1000) + Math.round(m[1] * px / 1000);
  }

  // The page's later work (the copy for use offline, whose worker keeps the browser busy for a
  // while) waits until the main window is on the screen: until the browser reports its first
  // contentful paint, which is that window, not merely the frame that the page has drawn.
  // Where it reports none (no paint timing, or a page that paints nothing while in a background
  // tab), a second and a half at most.
  function afterFirstPaint(then) {
    let done = false;
    const once = function () {
      if (!done) { done = true; setTimeout(then, 0); }
    };
    if (typeof PerformanceObserver === 'function') {
      try {
        new PerformanceObserver(function (list, observer) {
          if (list.getEntriesByName('first-contentful-paint').length) {
            observer.disconnect();
            once();
          }
        }).observe({type: 'paint', buffered: true});
      } catch (e) { /* the timer below */ }
    }
    setTimeout(once, 1500);
  }

  // Inside the page, as the screen: a window is not placed where it could not be reached. A
  // window larger than the screen starts at its top left corner, and the page scrolls.
  function place(f) {
    const d = api.desktop();
    let left = f.left, top = f.top;
    if (f.centred) {
      left += Math.round((d[0] - f.asked[0]) / 2);
      top += Math.round((d[1] - f.asked[1]) / 2);
    }
    left = Math.max(0, Math.min(left, d[0] - f.width));
    top = Math.max(0, Math.min(top, d[1] - heightOf(f)));
    f.at = [left, top];
    f.root.style.left = left + 'px';
    f.root.style.top = top + 'px';
    f.root.style.height = heightOf(f) + 'px';
  }

  // Centred over the window it speaks for, and inside the part of the page in view.
  function placeBox() {
    const z = zoom();
    const owner = forms.find(function (f) { return shown(f) && f.root.contains(boxReturn); }) ||
                  forms.slice().reverse().find(shown);
    const view = [window.scrollX / z, window.scrollY / z,
                  document.documentElement.clientWidth / z, document.documentElement.clientHeight / z];
    const over = owner ? [owner.at[0], owner.at[1], owner.width, heightOf(owner)] : view;
    const w = box.offsetWidth, h = box.offsetHeight;
    const left = Math.max(view[0], Math.min(over[0] + (over[2] - w) / 2, view[0] + view[2] - w));
    const top = Math.max(view[1], Math.min(over[1] + (over[3] - h) / 2, view[1] + view[3] - h));
    box.style.left = Math.round(Math.max(0, left)) + 'px';
    box.style.top = Math.round(Math.max(0, top)) + 'px';
  }

  function closeBox() {
    if (!box || !box.open) return;
    box.close();
    coverPage();
    sizeDesktop();
    if (boxReturn && boxReturn.focus) {
      boxReturn.focus({preventScroll: true});
      reveal(boxReturn);
    }
    post(6, -1, -1);
  }

  const b = document.getElementById('box');
  b.querySelector('button.ok').addEventListener('click', closeBox);
  b.addEventListener('cancel', function (e) { e.preventDefault(); });
  b.addEventListener('keydown', function (e) {
    if (e.key === 'Escape' || e.key === 'Tab') e.preventDefault();
    // Enter closes the box itself, as Enter presses the windows' buttons: Firefox does not click
    // a button on Enter in a page that lacks the system's focus.
    if (e.key === 'Enter' && !e.isComposing) {
      e.preventDefault();
      closeBox();
    }
  });
  document.getElementById('again').addEventListener('click', function () {
    location.reload();
  });
  return api;
})();

// Where the program cannot run (a browser without WebAssembly or without dialogs, a server that
// forbids running WebAssembly), the page says so in words instead of staying empty; with
// JavaScript switched off, index.html says it itself. The first reason found is the one shown.
function drillCannotRun(text, detail) {
  if (detail) console.error('Drill cannot run:', detail);
  const show = function () {
    const note = document.getElementById('cannot-run');
    if (!note || !note.hidden) return;
    note.textContent = text;
    note.hidden = false;
  };
  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', show);
  else show();
}
const drillLacks = typeof WebAssembly !== 'object' ? 'WebAssembly'
  : typeof HTMLDialogElement !== 'function' || !HTMLDialogElement.prototype.showModal ? 'dialog'
  : '';
if (drillLacks) {
  drillCannotRun(drillLacks === 'WebAssembly'
    ? 'Программа не может работать в этом браузере: в нём нет WebAssembly или оно отключено. ' +
      'Откройте эту страницу в современном браузере.'
    : 'Программа не может работать в этом браузере: он слишком старый (в нём нет диалоговых ' +
      'окон). Обновите браузер или откройте эту страницу в другом.', 'no ' + drillLacks);
}
Module.onAbort = function (what) {
  const refused = /Content Security Policy|wasm-eval|wasm-unsafe-eval/i.test(String(what));
  drillCannotRun(refused
    ? 'Программа не запустилась: сервер не разрешает браузеру выполнять её код. В заголовке ' +
      'Content-Security-Policy, который отдаёт сервер, в script-src нужно разрешить ' +
      '\'wasm-unsafe-eval\'.'
    : 'Программа не запустилась: браузер не смог выполнить её код. Обновите страницу; если ' +
      'не поможет, откройте её в другом браузере.', what);
};

// The program starts once the stand-in fonts are in: the layout is scaled by their measure. The
// stylesheet that declares them has loaded before this script runs, so they are decoded now,
// while the program's WebAssembly is being compiled, not after.
const drillFonts = [];
document.fonts.forEach(function (face) { drillFonts.push(face.load().catch(function () {})); });
// While the WebAssembly is still on its way, the canvas that measures the fonts is made and has
// measured each of them once: the first measure costs far more than the later ones.
const drillFontsIn = Promise.all(drillFonts).then(function () {
  try {
    document.fonts.forEach(function (face) {
      if (face.status === 'loaded') {
        Drill.zeroHeight('"' + face.family.replace(/"/g, '') + '"', 13, face.style === 'italic');
      }
    });
  } catch (e) { /* measured again when the program asks */ }
});
Module.preRun = Module.preRun || [];
Module.preRun.push(function () {
  if (drillLacks) addRunDependency('a browser that can run it'); // never there: no start
  addRunDependency('fonts');
  drillFontsIn.then(function () { removeRunDependency('fonts'); });
});
