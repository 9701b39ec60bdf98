// The web app in Debian's chromium, for the browser journeys and the web benchmark: finds the
// browser and Playwright (tests/console/node_modules), starts a fresh qinghe-server with the
// demo data that also serves the app under /app/, opens the app as a phone (390x844 CSS
// pixels, DPR 2, touch, geolocation granted in 高雄市左營區) and drives it with real touch
// events at the places its tree dump names.
//
// The page's contract: window.qinghe.dumpTree() is the headless runner's tree dump (scene,
// overlay, history, alert, texts and images with boxes in content units, fields,
// platformLog), window.qinghe.toPage(x, y) turns content units into CSS pixels and
// window.qinghe.stats() counts at least framesDrawn.
import { spawn } from 'node:child_process';
import { accessSync, constants, existsSync, mkdtempSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { delimiter, join } from 'node:path';
import { createInterface } from 'node:readline';

export const PHONE = { width: 390, height: 844 };
export const POSITION = { latitude: 22.666634, longitude: 120.304028 };
export const SKIPPED = 77;

function onPath(name) {
  for (const dir of (process.env.PATH || '').split(delimiter)) {
    const candidate = join(dir, name);
    try {
      accessSync(candidate, constants.X_OK);
      return candidate;
    } catch {
      // not here
    }
  }
  return null;
}

// Exits 77 (skipped) with a message when the web build or the browser is missing; exits 1
// when Playwright is. Resolves to { chromium, chromiumPath }.
export async function requirements(webDir, caller) {
  if (!webDir || !existsSync(join(webDir, 'index.html'))) {
    console.log(`SKIPPED: ${caller}: no web build in ${webDir} (index.html is missing); ` +
      '`make web` builds it');
    process.exit(SKIPPED);
  }
  const chromiumPath = process.env.QINGHE_CHROMIUM || onPath('chromium');
  if (!chromiumPath) {
    console.log(`SKIPPED: ${caller}: no chromium on PATH and QINGHE_CHROMIUM is not set ` +
      '(tools/install-deps.sh installs Debian\'s chromium)');
    process.exit(SKIPPED);
  }
  const require = createRequire(new URL('../console/package.json', import.meta.url));
  try {
    const { chromium } = require('playwright-core');
    return { chromium, chromiumPath };
  } catch {
    console.error(`${caller}: playwright-core is missing in tests/console/node_modules; ` +
      'run tools/install-deps.sh (it runs npm ci there)');
    process.exit(1);
  }
}

export async function launchBrowser(chromium, chromiumPath) {
  const root = typeof process.getuid === 'function' && process.getuid() === 0;
  const args = ['--disable-gpu', '--disable-background-networking', '--disable-component-update',
    '--disable-sync', '--no-first-run'];
  if (root) args.push('--no-sandbox');
  return chromium.launch({ executablePath: chromiumPath, headless: true, chromiumSandbox: !root,
    args });
}

// A phone's browser context: its own storage, service workers and cache.
export function phoneContext(browser) {
  return browser.newContext({
    viewport: PHONE, deviceScaleFactor: 2, hasTouch: true, isMobile: true, locale: 'zh-TW',
    geolocation: POSITION, permissions: ['geolocation'],
  });
}

// A fresh `qinghe-server serve` with the demo data and the local stand-ins on a free port,
// serving webDir under /app/. Resolves to { base, stop() }; base is http://HOST:PORT.
export function startServer(serverBinary, webDir) {
  const work = mkdtempSync(join(tmpdir(), 'qinghe-web-'));
  const child = spawn(serverBinary, ['serve', '--address', '127.0.0.1', '--port', '0',
    '--data', join(work, 'data'), '--dev-services', '--seed-demo-if-empty', '--quiet',
    '--web-dir', webDir], {
    stdio: ['ignore', 'pipe', 'pipe'],
    env: { ...process.env, ASAN_OPTIONS: 'detect_leaks=0' },
  });
  let errors = '';
  child.stderr.on('data', (chunk) => { errors += chunk; });
  const stop = async () => {
    if (child.exitCode === null && child.signalCode === null) {
      const ended = new Promise((resolve) => child.once('exit', resolve));
      child.kill('SIGTERM');
      await ended;
    }
    rmSync(work, { recursive: true, force: true });
  };
  return new Promise((resolve, reject) => {
    createInterface({ input: child.stdout }).on('line', (line) => {
      const m = line.match(/listening on (http:\/\/[^/]+)\/v1\//);
      if (m) resolve({ base: m[1], stop });
    });
    child.once('exit', (code) => {
      rmSync(work, { recursive: true, force: true });
      reject(new Error(`qinghe-server ended with ${code} before listening: ${errors.trim()}`));
    });
  });
}

export const sleep = (ms) => new Promise((resolve) => { setTimeout(resolve, ms); });

export async function tree(page) {
  return page.evaluate(() => {
    const t = window.qinghe.dumpTree();
    return typeof t === 'string' ? JSON.parse(t) : t;
  });
}

export async function stats(page) {
  return page.evaluate(() => window.qinghe.stats());
}

// Content units to CSS pixels, as the page maps them.
export async function toPage(page, x, y) {
  const p = await page.evaluate(([px, py]) => window.qinghe.toPage(px, py), [x, y]);
  return Array.isArray(p) ? { x: p[0], y: p[1] } : { x: p.x, y: p.y };
}

export function describe(t) {
  if (!t) return 'no tree';
  const texts = (t.texts || []).map((x) => x.text).join(' | ');
  const images = (t.images || []).map((x) => x.file.split('/').pop()).join(' ');
  return `scene=${t.scene} overlay=${t.overlay} history=${JSON.stringify(t.history)} ` +
    `alert=${JSON.stringify(t.alert)}\n  texts: ${texts}\n  images: ${images}`;
}

// Polls the tree until `accept(tree)` holds; throws with the last tree after timeoutMs.
export async function waitForTree(page, what, accept, timeoutMs = 15000) {
  const end = Date.now() + timeoutMs;
  let last = null;
  let failure = '';
  for (;;) {
    try {
      last = await tree(page);
      failure = '';
      if (accept(last)) return last;
    } catch (e) {
      // The page is loading, or the predicate met a tree it did not expect.
      failure = `; last error: ${e.message}`;
    }
    if (Date.now() > end) {
      throw new Error(`${what}: not seen within ${timeoutMs / 1000} s${failure}; ` +
        `last tree: ${describe(last)}`);
    }
    await sleep(50);
  }
}

// Resolves once window.qinghe answers.
export async function appRunning(page, timeoutMs = 20000) {
  try {
    await page.waitForFunction(() => window.qinghe && typeof window.qinghe.dumpTree === 'function',
      null, { timeout: timeoutMs });
  } catch (e) {
    throw new Error(`the app did not start: no window.qinghe within ${timeoutMs / 1000} s ` +
      `(${e.message.split('\n')[0]})`);
  }
}

// Waits until nothing is drawn for quietMs (the end of a fade or a scroll), at most maxMs.
export async function settle(page, quietMs = 250, maxMs = 5000) {
  const end = Date.now() + maxMs;
  let frames = (await stats(page)).framesDrawn;
  let since = Date.now();
  while (Date.now() < end) {
    await sleep(50);
    const now = (await stats(page)).framesDrawn;
    if (now !== frames) {
      frames = now;
      since = Date.now();
    } else if (Date.now() - since >= quietMs) {
      return;
    }
  }
}

// The demo stores' names as the cards draw them, top to bottom.
export function storeNames(t) {
  return (t.texts || []).filter((x) => /^示範.+店）$/.test(x.text))
    .sort((a, b) => a.y - b.y).map((x) => x.text);
}

export const hasText = (t, text) => (t.texts || []).some((x) => x.text === text);
export const hasImage = (t, file) => (t.images || []).some((x) => x.file === file);

// The topmost text or image that matches, or undefined.
export function findText(t, text) {
  const match = typeof text === 'function' ? text : (x) => x.text === text;
  return [...(t.texts || [])].reverse().find(match);
}
export function findImage(t, file) {
  return [...(t.images || [])].reverse().find((x) => x.file === file);
}

export function centre(box) {
  return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
}

// Real touch events through the DevTools protocol, at CSS pixels.
export class Finger {
  constructor(cdp, page) {
    this.cdp = cdp;
    this.page = page;
  }

  static async on(page) {
    return new Finger(await page.context().newCDPSession(page), page);
  }

  touch(type, points) {
    return this.cdp.send('Input.dispatchTouchEvent', {
      type,
      touchPoints: points.map((p, i) => ({ x: p.x, y: p.y, id: i, radiusX: 4, radiusY: 4,
        force: 1 })),
    });
  }

  async tapPage(p) {
    await this.touch('touchStart', [p]);
    await sleep(60);
    await this.touch('touchEnd', []);
  }

  // Taps the centre of a box given in content units.
  async tapBox(box) {
    const c = centre(box);
    await this.tapPage(await toPage(this.page, c.x, c.y));
  }

  // Moves every finger from `from[i]` to `to[i]` (CSS pixels) in `steps` moves a frame apart.
  async move(from, to, steps = 20, frameMs = 16) {
    await this.touch('touchStart', from);
    for (let s = 1; s <= steps; ++s) {
      await sleep(frameMs);
      await this.touch('touchMove', from.map((p, i) => ({
        x: p.x + ((to[i].x - p.x) * s) / steps, y: p.y + ((to[i].y - p.y) * s) / steps,
      })));
    }
    await sleep(frameMs);
    await this.touch('touchEnd', []);
  }

  // A one-finger drag between two points in content units.
  async drag(fromUnits, toUnits, steps = 20) {
    const a = await toPage(this.page, fromUnits.x, fromUnits.y);
    const b = await toPage(this.page, toUnits.x, toUnits.y);
    await this.move([a], [b], steps);
  }

  // Two fingers around `centreUnits` (content units), spreading from `fromPx` to `toPx` CSS
  // pixels apart horizontally.
  async pinch(centreUnits, fromPx, toPx, steps = 20) {
    const c = await toPage(this.page, centreUnits.x, centreUnits.y);
    const at = (d) => [{ x: c.x - d / 2, y: c.y }, { x: c.x + d / 2, y: c.y }];
    await this.move(at(fromPx), at(toPx), steps);
  }
}
