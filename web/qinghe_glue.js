// The page side of the browser backend (engine/backends/web), included ahead of the compiled
// program: the canvas and its 2D context, text measuring, picture decoding, fetch, position,
// input events and the page's own hooks. The program calls in through Module.qh; the page calls
// the program through its exported functions, never while the program is running (events that
// arrive then wait for a turn of their own).
Module.qh = (function () {
  'use strict';
  const qh = {};
  let page = 0;
  let depth = 0;
  const later = [];

  // Calls into the program; an event that arrives while the program runs waits its turn.
  function enter(fn) {
    if (depth > 0) {
      later.push(fn);
      if (later.length === 1) setTimeout(drain, 0);
      return;
    }
    depth++;
    try {
      fn();
    } finally {
      depth--;
    }
  }
  function drain() {
    while (later.length && depth === 0) {
      const fn = later.shift();
      depth++;
      try {
        fn();
      } finally {
        depth--;
      }
    }
  }
  qh.enter = enter;

  function utf8(ptr, len) {
    return len < 0 ? UTF8ToString(ptr) : UTF8ToString(ptr, len);
  }
  // A string copied into the program's memory; the program frees it.
  function toHeap(text) {
    const size = lengthBytesUTF8(text) + 1;
    const ptr = _malloc(size);
    stringToUTF8(text, ptr, size);
    return ptr;
  }
  qh.toHeap = toHeap;

  // ---- the canvas -------------------------------------------------------------------------
  let canvas = null;
  let ctx = null;
  let cssWidth = 0;
  let cssHeight = 0;
  let ratio = 1;

  function colour(r, g, b, a) {
    return 'rgba(' + Math.round(r * 255) + ',' + Math.round(g * 255) + ',' + Math.round(b * 255) +
      ',' + a + ')';
  }

  function fitCanvas() {
    const rect = canvas.getBoundingClientRect();
    cssWidth = rect.width || window.innerWidth;
    cssHeight = rect.height || window.innerHeight;
    ratio = window.devicePixelRatio || 1;
    const w = Math.max(1, Math.round(cssWidth * ratio));
    const h = Math.max(1, Math.round(cssHeight * ratio));
    if (canvas.width !== w) canvas.width = w;
    if (canvas.height !== h) canvas.height = h;
    if (page) enter(() => _qinghe_web_resize(page, w, h, ratio));
  }

  qh.canvasWidth = () => canvas.width;
  qh.canvasHeight = () => canvas.height;
  qh.ratio = () => ratio;
  qh.save = () => ctx.save();
  qh.restore = () => ctx.restore();
  qh.transform = (a, b, c, d, e, f) => ctx.transform(a, b, c, d, e, f);
  // Narrows the clip without touching the current path.
  qh.clipRect = (x, y, w, h) => {
    const box = new Path2D();
    box.rect(x, y, w, h);
    ctx.clip(box);
  };
  qh.clip = () => ctx.clip();
  qh.beginPath = () => ctx.beginPath();
  qh.moveTo = (x, y) => ctx.moveTo(x, y);
  qh.lineTo = (x, y) => ctx.lineTo(x, y);
  qh.rect = (x, y, w, h) => ctx.rect(x, y, w, h);
  qh.arc = (x, y, r, a0, a1) => ctx.arc(x, y, r, a0, a1, false);
  qh.closePath = () => ctx.closePath();
  qh.fillSolid = (r, g, b, a) => {
    ctx.fillStyle = colour(r, g, b, a);
    ctx.fill('nonzero');
  };
  qh.fillGradient = (top, bottom, r0, g0, b0, a0, r1, g1, b1, a1) => {
    const gradient = ctx.createLinearGradient(0, top, 0, bottom);
    gradient.addColorStop(0, colour(r0, g0, b0, a0));
    gradient.addColorStop(1, colour(r1, g1, b1, a1));
    ctx.fillStyle = gradient;
    ctx.fill('nonzero');
  };
  qh.stroke = (r, g, b, a, width) => {
    ctx.strokeStyle = colour(r, g, b, a);
    ctx.lineWidth = width;
    ctx.stroke();
  };
  qh.clear = (r, g, b, a) => {
    ctx.save();
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.globalCompositeOperation = 'copy';
    ctx.fillStyle = colour(r, g, b, a);
    ctx.fillRect(0, 0, canvas.width, canvas.height);
    ctx.restore();
  };

  // ---- text -------------------------------------------------------------------------------
  const cjk = '"PingFang TC", "Heiti TC", "Noto Sans CJK TC", "Noto Sans TC", ' +
    '"Microsoft JhengHei", sans-serif';
  const fonts = new Map();
  // The CSS font of one of the app's font names at a size in content units.
  function cssFont(name, size) {
    const key = name + '|' + size;
    let font = fonts.get(key);
    if (font === undefined) {
      let weight = 400;
      let families = 'Roboto, ' + cjk;
      if (name === 'Roboto-Bold') weight = 700;
      else if (name !== 'Roboto-Regular' && name !== 'system' && name !== '') {
        families = '"' + name.replace(/["\\]/g, '') + '", ' + cjk;
      }
      font = weight + ' ' + size + 'px ' + families;
      fonts.set(key, font);
    }
    return font;
  }
  let measurer = null;
  qh.measure = (textPtr, textLen, fontPtr, size) => {
    if (!measurer) measurer = document.createElement('canvas').getContext('2d');
    measurer.font = cssFont(UTF8ToString(fontPtr), size);
    return measurer.measureText(utf8(textPtr, textLen)).width;
  };
  qh.fillText = (textPtr, textLen, fontPtr, size, x, baseline, r, g, b, a) => {
    ctx.font = cssFont(UTF8ToString(fontPtr), size);
    ctx.fillStyle = colour(r, g, b, a);
    ctx.textBaseline = 'alphabetic';
    ctx.fillText(utf8(textPtr, textLen), x, baseline);
  };
  // The ascent of the font's em box over its height, for placing the baseline in a line.
  qh.ascent = (fontPtr, size) => {
    if (!measurer) measurer = document.createElement('canvas').getContext('2d');
    measurer.font = cssFont(UTF8ToString(fontPtr), size);
    const m = measurer.measureText('中Hg');
    const ascent = m.fontBoundingBoxAscent;
    const descent = m.fontBoundingBoxDescent;
    if (!(ascent > 0) || !(descent > 0)) return 0.8;
    return ascent / (ascent + descent);
  };

  // ---- pictures ---------------------------------------------------------------------------
  const pictures = new Map();
  let nextPicture = 1;
  // Decodes the file's bytes in the background; tells `owner` when it is ready.
  qh.decodePicture = (owner, pathPtr, mimePtr) => {
    const id = nextPicture++;
    const path = UTF8ToString(pathPtr);
    const mime = UTF8ToString(mimePtr);
    let bytes;
    try {
      bytes = FS.readFile(path);
    } catch (e) {
      return 0;
    }
    pictures.set(id, null);
    createImageBitmap(new Blob([bytes], { type: mime })).then((bitmap) => {
      if (!pictures.has(id)) {
        bitmap.close();
        return;
      }
      pictures.set(id, bitmap);
      enter(() => _qinghe_web_picture_ready(owner, id, 1));
    }, () => {
      if (pictures.has(id)) enter(() => _qinghe_web_picture_ready(owner, id, 0));
    });
    return id;
  };
  qh.dropPicture = (id) => {
    const bitmap = pictures.get(id);
    if (bitmap) bitmap.close();
    pictures.delete(id);
  };
  qh.drawPicture = (id, sx, sy, sw, sh, dx, dy, dw, dh, alpha) => {
    const bitmap = pictures.get(id);
    if (!bitmap) return;
    const before = ctx.globalAlpha;
    ctx.globalAlpha = before * alpha;
    ctx.imageSmoothingQuality = 'high';
    ctx.drawImage(bitmap, sx, sy, sw, sh, dx, dy, dw, dh);
    ctx.globalAlpha = before;
  };

  // ---- the loop ---------------------------------------------------------------------------
  let frameRequested = false;
  let timer = 0;
  let timerDue = -1;
  qh.requestFrame = () => {
    if (frameRequested) return;
    frameRequested = true;
    requestAnimationFrame(() => {
      frameRequested = false;
      if (page) enter(() => _qinghe_web_frame(page));
    });
  };
  // Wakes the program after ms (replacing an earlier wake-up); a negative ms cancels it.
  qh.wakeAfter = (ms) => {
    if (timer && timerDue === ms && ms !== 0) return;
    if (timer) clearTimeout(timer);
    timer = 0;
    timerDue = -1;
    if (ms < 0) return;
    timerDue = ms;
    timer = setTimeout(() => {
      timer = 0;
      timerDue = -1;
      if (page) enter(() => _qinghe_web_wake(page));
    }, ms);
  };
  qh.framePending = () => frameRequested;
  qh.wakePending = () => timer !== 0;

  // ---- input ------------------------------------------------------------------------------
  const fingers = new Map();
  let nextFinger = 1;
  function pointer(phase, e) {
    const rect = canvas.getBoundingClientRect();
    const x = (e.clientX - rect.left) * ratio;
    const y = (e.clientY - rect.top) * ratio;
    let id = fingers.get(e.pointerId);
    if (phase === 0) {
      if (id !== undefined) return;
      if (e.pointerType === 'mouse' && e.button !== 0) return;
      id = nextFinger++;
      fingers.set(e.pointerId, id);
      try {
        canvas.setPointerCapture(e.pointerId);
      } catch (err) {
        // the pointer is already gone
      }
    } else if (id === undefined) {
      return;
    }
    if (phase >= 2) fingers.delete(e.pointerId);
    e.preventDefault();
    enter(() => _qinghe_web_touch(page, phase, id, x, y));
  }

  let field = null;
  let composing = false;
  function text(fn, value) {
    const ptr = toHeap(value);
    enter(() => {
      fn(page, ptr);
      _free(ptr);
    });
  }
  function makeField() {
    field = document.createElement('textarea');
    field.setAttribute('autocapitalize', 'off');
    field.setAttribute('aria-hidden', 'true');
    field.style.cssText = 'position:fixed;left:0;top:0;width:1px;height:1px;opacity:0;' +
      'border:0;padding:0;margin:0;resize:none;overflow:hidden;background:transparent;' +
      'color:transparent;caret-color:transparent;font-size:16px;z-index:1;pointer-events:none';
    field.addEventListener('compositionstart', () => {
      composing = true;
    });
    field.addEventListener('compositionupdate', (e) => {
      text(_qinghe_web_compose, e.data || '');
    });
    field.addEventListener('compositionend', (e) => {
      composing = false;
      field.value = '';
      text(_qinghe_web_type, e.data || '');
    });
    field.addEventListener('beforeinput', (e) => {
      if (composing || e.isComposing) return;
      if (e.inputType === 'deleteContentBackward') {
        e.preventDefault();
        enter(() => _qinghe_web_key(page, 3, 1));
      } else if (e.inputType === 'insertLineBreak' || e.inputType === 'insertParagraph') {
        e.preventDefault();
        enter(() => _qinghe_web_key(page, 2, 1));
      }
    });
    field.addEventListener('input', (e) => {
      if (composing || e.isComposing) return;
      const value = field.value;
      field.value = '';
      if (value) text(_qinghe_web_type, value);
    });
    field.addEventListener('keydown', (e) => {
      if (composing || e.isComposing || e.keyCode === 229) return;
      if (e.key === 'Enter') {
        e.preventDefault();
        enter(() => _qinghe_web_key(page, 2, 1));
      } else if (e.key === 'Backspace' && field.value === '') {
        e.preventDefault();
        enter(() => _qinghe_web_key(page, 3, 1));
      }
    });
    document.body.appendChild(field);
  }
  // The phone's keyboard comes up for the field at this CSS box.
  qh.focusField = (x, y, w, h, keyboard) => {
    if (!field) makeField();
    field.style.left = x + 'px';
    field.style.top = y + 'px';
    field.style.width = Math.max(1, w) + 'px';
    field.style.height = Math.max(1, h) + 'px';
    field.inputMode = keyboard === 1 ? 'tel' : keyboard === 2 ? 'url' : 'text';
    if (document.activeElement !== field) {
      field.value = '';
      composing = false;
      field.focus({ preventScroll: true });
    }
  };
  qh.blurField = () => {
    if (field && document.activeElement === field) field.blur();
    composing = false;
  };

  // ---- history and visibility --------------------------------------------------------------
  let ended = false;
  function keepHistory() {
    history.replaceState({ qinghe: 'base' }, '');
    history.pushState({ qinghe: 'app' }, '');
  }
  qh.ended = () => {
    ended = true;
  };


  // ---- fetch --------------------------------------------------------------------------------
  const transfers = new Map();
  // Starts a transfer; the program hears of it through its fetch callbacks for `owner`.
  qh.fetch = (owner, id, methodPtr, urlPtr, headersPtr, bodyPtr, bodyLen, timeoutMs, maxBytes,
    progress) => {
    const method = UTF8ToString(methodPtr);
    const url = UTF8ToString(urlPtr);
    const lines = UTF8ToString(headersPtr).split('\n');
    const headers = new Headers();
    const transfer = { abort: new AbortController(), timedOut: false, cancelled: false };
    transfers.set(id, transfer);
    const finish = (status, error, bytes) => {
      if (!transfers.has(id)) return;
      transfers.delete(id);
      clearTimeout(transfer.timer);
      let ptr = 0;
      let len = 0;
      if (bytes && bytes.length) {
        ptr = _malloc(bytes.length);
        HEAPU8.set(bytes, ptr);
        len = bytes.length;
      }
      const errPtr = toHeap(error || '');
      enter(() => _qinghe_web_fetch_done(owner, id, status, errPtr, ptr, len));
    };
    let body;
    try {
      for (let i = 0; i + 1 < lines.length; i += 2) headers.append(lines[i], lines[i + 1]);
      if (method === 'POST') body = HEAPU8.slice(bodyPtr, bodyPtr + bodyLen);
    } catch (e) {
      setTimeout(() => finish(0, 'invalid request: ' + e.message, null), 0);
      return;
    }
    transfer.timer = setTimeout(() => {
      transfer.timedOut = true;
      transfer.abort.abort();
    }, timeoutMs);
    fetch(url, { method, headers, body, signal: transfer.abort.signal, redirect: 'follow',
      credentials: 'same-origin', cache: 'no-store' }).then(async (response) => {
      const total = Number(response.headers.get('Content-Length') || -1);
      if (transfers.has(id)) {
        enter(() => _qinghe_web_fetch_began(owner, id, response.status, total));
      }
      const chunks = [];
      let received = 0;
      if (response.body && response.body.getReader) {
        const reader = response.body.getReader();
        for (;;) {
          const { done, value } = await reader.read();
          if (done) break;
          received += value.length;
          if (received > maxBytes) {
            transfer.abort.abort();
            finish(0, 'response body too large', null);
            return;
          }
          chunks.push(value);
          if (progress && transfers.has(id)) {
            enter(() => _qinghe_web_fetch_progress(owner, id, received, total));
          }
        }
      } else {
        const all = new Uint8Array(await response.arrayBuffer());
        if (all.length > maxBytes) {
          finish(0, 'response body too large', null);
          return;
        }
        chunks.push(all);
        received = all.length;
      }
      const bytes = new Uint8Array(received);
      let at = 0;
      for (const c of chunks) {
        bytes.set(c, at);
        at += c.length;
      }
      finish(response.status, '', bytes);
    }).catch((e) => {
      if (!transfers.has(id)) return;
      finish(0, transfer.timedOut ? 'Operation timed out after ' + timeoutMs + ' milliseconds'
        : 'network error: ' + (e && e.message ? e.message : e), null);
    });
  };
  qh.fetchCancel = (id) => {
    const transfer = transfers.get(id);
    if (!transfer) return;
    transfers.delete(id);
    clearTimeout(transfer.timer);
    transfer.abort.abort();
  };

  // ---- position -----------------------------------------------------------------------------
  let watch = null;
  qh.watchPosition = (owner) => {
    if (watch !== null) navigator.geolocation.clearWatch(watch);
    watch = null;
    const report = (ok, lat, lon, code, message) => {
      const ptr = toHeap(message);
      enter(() => {
        _qinghe_web_position(owner, ok, lat, lon, code, ptr);
        _free(ptr);
      });
    };
    if (!navigator.geolocation) {
      setTimeout(() => report(0, 0, 0, 2, 'location unavailable'), 0);
      return;
    }
    watch = navigator.geolocation.watchPosition(
      (p) => report(1, p.coords.latitude, p.coords.longitude, 0, ''),
      (e) => report(0, 0, 0, e.code || 2, e.message || 'location unavailable'),
      { enableHighAccuracy: false, maximumAge: 60000, timeout: 20000 });
  };
  qh.stopPosition = () => {
    if (watch !== null && navigator.geolocation) navigator.geolocation.clearWatch(watch);
    watch = null;
  };

  // ---- the device ---------------------------------------------------------------------------
  // This browser's own id: made once from the browser's random numbers and kept.
  qh.deviceId = () => {
    const key = 'qinghe.deviceId';
    let id = null;
    try {
      id = localStorage.getItem(key);
    } catch (e) {
      id = null;
    }
    if (!id || !/^[0-9a-f]{16}$/.test(id)) {
      const bytes = new Uint8Array(8);
      crypto.getRandomValues(bytes);
      id = Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');
      try {
        localStorage.setItem(key, id);
      } catch (e) {
        // private browsing: the id lasts as long as the page
      }
    }
    return toHeap(id);
  };
  // 1 on iPhone and iPad (an iPad may say it is a Mac, but has touch points), else 0.
  qh.isApple = () => {
    const ua = navigator.userAgent || '';
    if (/iPhone|iPad|iPod/.test(ua)) return 1;
    return navigator.platform === 'MacIntel' && navigator.maxTouchPoints > 1 ? 1 : 0;
  };
  qh.origin = () => toHeap(location.origin);
  qh.openUrl = (urlPtr) => {
    const url = UTF8ToString(urlPtr);
    if (/^https?:/i.test(url)) {
      // A new tab (window.open answers null for 'noopener', so the opener is cut here); where
      // pop-ups are blocked, this tab goes there.
      const opened = window.open(url, '_blank');
      if (opened) {
        try {
          opened.opener = null;
        } catch (e) {
          // another origin already
        }
      } else {
        location.href = url;
      }
    } else {
      location.href = url;
    }
    return 1;
  };
  qh.canShare = () => (navigator.share ? 1 : 0);
  qh.share = (textPtr, urlPtr) => {
    const data = { text: UTF8ToString(textPtr) };
    const url = UTF8ToString(urlPtr);
    if (url) data.url = url;
    navigator.share(data).catch(() => {});
  };

  // ---- starting -----------------------------------------------------------------------------
  // Sizes the canvas and listens to the page; the program reads the size once this returns.
  qh.start = (handle) => {
    fitCanvas();
    page = handle;
    canvas.addEventListener('pointerdown', (e) => pointer(0, e));
    canvas.addEventListener('pointermove', (e) => pointer(1, e));
    canvas.addEventListener('pointerup', (e) => pointer(2, e));
    canvas.addEventListener('pointercancel', (e) => pointer(3, e));
    canvas.addEventListener('contextmenu', (e) => e.preventDefault());
    window.addEventListener('resize', fitCanvas);
    if (window.visualViewport) window.visualViewport.addEventListener('resize', fitCanvas);
    window.addEventListener('keydown', (e) => {
      if (e.target === field) return;
      if (e.key === 'Escape' || (e.key === 'Backspace' && !e.repeat)) {
        e.preventDefault();
        if (!e.repeat) enter(() => _qinghe_web_key(page, 1, 1));
      }
    });
    window.addEventListener('keyup', (e) => {
      if (e.target === field) return;
      if (e.key === 'Escape' || e.key === 'Backspace') {
        e.preventDefault();
        enter(() => _qinghe_web_key(page, 1, 0));
      }
    });
    keepHistory();
    window.addEventListener('popstate', () => {
      if (ended) return;
      enter(() => {
        _qinghe_web_key(page, 1, 1);
        _qinghe_web_key(page, 1, 0);
      });
      if (!ended) history.pushState({ qinghe: 'app' }, '');
    });
    document.addEventListener('visibilitychange', () => {
      enter(() => _qinghe_web_visible(page, document.visibilityState === 'visible' ? 1 : 0));
    });
    window.qinghe = {
      dumpTree() {
        let tree = null;
        enter(() => {
          const ptr = _qinghe_web_dump(page);
          tree = UTF8ToString(ptr);
          _free(ptr);
        });
        return tree === null ? null : JSON.parse(tree);
      },
      toPage(x, y) {
        let out = null;
        enter(() => {
          out = { x: _qinghe_web_page_x(page, x, y) / ratio, y: _qinghe_web_page_y(page, x, y) / ratio };
        });
        return out;
      },
      // Draws the whole app now (for measuring); its milliseconds.
      redraw() {
        let ms = 0;
        enter(() => {
          ms = _qinghe_web_redraw(page);
        });
        return ms;
      },
      stats() {
        let out = null;
        enter(() => {
          out = { framesDrawn: _qinghe_web_frames(page), lastFrameMs: _qinghe_web_frame_ms(page),
            framePending: frameRequested, wakePending: timer !== 0, startedMs: startedMs };
        });
        return out;
      },
    };
  };

  let startedMs = 0;
  Module.preRun = Module.preRun || [];
  Module.preRun.push(() => {
    canvas = document.getElementById('screen');
    ctx = canvas.getContext('2d', { alpha: false });
    // The served fonts measure as drawn only once they are loaded. The icon font is left to
    // load when a text first asks for it: no screen draws with it today.
    if (document.fonts && document.fonts.load) {
      addRunDependency('fonts');
      Promise.all([
        document.fonts.load('400 16px Roboto'),
        document.fonts.load('700 16px Roboto'),
      ]).catch(() => {}).then(() => removeRunDependency('fonts'));
    }
  });
  Module.onRuntimeInitialized = () => {
    startedMs = performance.now();
  };
  return qh;
})();
