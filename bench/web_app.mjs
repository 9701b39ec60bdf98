// The web app's benchmark, in Debian's chromium as a phone (390x844, DPR 2, touch) against a
// qinghe-server with the demo data on loopback that serves the web build under /app/.
// Prints one table:
// - the .wasm file's size, raw and gzipped (level 9), and every file of the build gzipped;
// - the first screen with its cards from navigation start, with a cold cache (a fresh browser
//   context per run) and warm (the same context again, once its service worker controls the
//   page): the time, on the page's own clock, of the first animation frame at which the tree
//   dump shows `index` with three store cards; the median of RUNS runs; beside it, when the
//   program was running (stats().startedMs), which parts the page's loading from the app's
//   own start-up, and the time from the areas' answer (/v1/meal/test/city) to the nearby
//   list's request (the splash's hold and the fade to index, from the page's resource timing);
// - the median frame time while scrolling `index` with touch drags: the time the page spends
//   in each animation frame callback that drew a frame (requestAnimationFrame is wrapped before
//   the app loads; a callback drew when stats().framesDrawn grew across it), and of that the
//   painting alone as the app times it (stats().lastFrameMs, read after each such frame);
// - full redraws of `index`, one a frame, when the page offers window.qinghe.redraw();
// - the frames drawn in 2 s at rest, once the page has settled.
// Before the table, every file of the build with its size raw and gzipped.
//
// usage: node bench/web_app.mjs [SERVER_BINARY] [WEB_DIR] [RUNS]
// (defaults: build/release/cmd/qinghe-server, build/web/webapp, 5). QINGHE_CHROMIUM names the
// browser. Exits 77 when the web build or the browser is missing.
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { gzipSync } from 'node:zlib';
import {
  Finger, appRunning, launchBrowser, phoneContext, requirements, settle, sleep, startServer,
  stats, storeNames, tree, waitForTree,
} from '../tests/web/app_page.mjs';

const root = resolve(new URL('..', import.meta.url).pathname);
const serverBinary = process.argv[2] || join(root, 'build/release/cmd/qinghe-server');
const webDir = process.argv[3] || join(root, 'build/web/webapp');
const runs = Number(process.argv[4] || 5);
const { chromium, chromiumPath } = await requirements(webDir, 'web_app.mjs');

const median = (xs) => {
  if (xs.length === 0) return NaN;
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
const kb = (n) => `${(n / 1024).toFixed(1)} KB`;

function files(dir) {
  return readdirSync(dir, { withFileTypes: true }).flatMap((e) => (e.isDirectory()
    ? files(join(dir, e.name)) : [join(dir, e.name)]));
}

// Before the app loads: the first-screen probe and the frame timer.
function instrument() {
  const cards = (t) => t.scene === 'index' &&
    t.texts.filter((x) => /^示範.+店）$/.test(x.text)).length >= 3;
  window.__bench = { firstScreenMs: null, frames: [], timing: false };
  const original = window.requestAnimationFrame.bind(window);
  const stats = () => {
    try {
      return window.qinghe.stats();
    } catch {
      return null;
    }
  };
  window.requestAnimationFrame = (callback) => original((time) => {
    if (!window.__bench.timing) return callback(time);
    const before = stats();
    const start = performance.now();
    const result = callback(time);
    const ms = performance.now() - start;
    const now = stats();
    if (before && now && now.framesDrawn > before.framesDrawn) {
      window.__bench.frames.push({ whole: ms, painted: now.lastFrameMs });
    }
    return result;
  });
  const probe = () => {
    try {
      if (window.qinghe && window.__bench.firstScreenMs === null) {
        const t = window.qinghe.dumpTree();
        if (cards(typeof t === 'string' ? JSON.parse(t) : t)) {
          window.__bench.firstScreenMs = performance.now();
          return;
        }
      }
    } catch {
      // not running yet
    }
    if (window.__bench.firstScreenMs === null) original(probe);
  };
  original(probe);
}

async function firstScreen(page, url) {
  await page.goto(url);
  await page.waitForFunction(() => window.__bench.firstScreenMs !== null, null,
    { timeout: 30000 });
  return page.evaluate(() => {
    const entry = (part) => performance.getEntriesByType('resource')
      .find((e) => e.name.includes(part));
    const areas = entry('/v1/meal/test/city');
    const nearby = entry('/v1/meal/test/countyallDistance');
    const files = performance.getEntriesByType('resource').filter((e) => e.name.includes('/app/'));
    return { cards: window.__bench.firstScreenMs, started: window.qinghe.stats().startedMs,
      held: areas && nearby ? nearby.startTime - areas.responseEnd : NaN,
      throughWorker: files.filter((e) => e.workerStart > 0).length, files: files.length };
  });
}

const browser = await launchBrowser(chromium, chromiumPath);
const server = await startServer(serverBinary, webDir);
const url = `${server.base}/app/`;
const rows = [];
try {
  const all = files(webDir);
  const wasm = all.filter((f) => f.endsWith('.wasm'));
  const wasmRaw = wasm.reduce((n, f) => n + statSync(f).size, 0);
  const wasmGz = wasm.reduce((n, f) => n + gzipSync(readFileSync(f), { level: 9 }).length, 0);
  const allGz = all.reduce((n, f) => n + gzipSync(readFileSync(f), { level: 9 }).length, 0);
  if (wasm.length === 0) throw new Error(`no .wasm file in ${webDir}`);
  rows.push(['wasm size, raw', kb(wasmRaw), '']);
  rows.push(['wasm size, gzipped', kb(wasmGz), wasmGz <= 600 * 1024 ? '<= 600 KB: ok' : '<= 600 KB: OVER']);
  rows.push([`all ${all.length} files of the build, gzipped`, kb(allGz), '']);
  for (const f of all.sort()) {
    const bytes = readFileSync(f);
    console.log(`${f.slice(webDir.length + 1).padEnd(44)} ${kb(bytes.length).padStart(10)}  ` +
      `gzip ${kb(gzipSync(bytes, { level: 9 }).length).padStart(10)}`);
  }

  const cold = [];
  const warm = [];
  let worker = true;
  for (let i = 0; i < runs; ++i) {
    const context = await phoneContext(browser);
    await context.addInitScript(instrument);
    const page = await context.newPage();
    cold.push(await firstScreen(page, url));
    const controlled = await page.evaluate(async () => {
      if (!navigator.serviceWorker) return false;
      await Promise.race([navigator.serviceWorker.ready, new Promise((r) => { setTimeout(r, 5000); })]);
      return !!(await navigator.serviceWorker.getRegistration());
    });
    worker &&= controlled;
    await page.goto('about:blank');
    warm.push(await firstScreen(page, url));
    worker &&= await page.evaluate(() => !!navigator.serviceWorker?.controller);
    await context.close();
  }
  const coldMs = median(cold.map((r) => r.cards));
  const warmMs = median(warm.map((r) => r.cards));
  rows.push(['program running (stats().startedMs), cold / warm',
    `${median(cold.map((r) => r.started)).toFixed(0)} / ${median(warm.map((r) => r.started)).toFixed(0)} ms`, '']);
  rows.push(['from the areas\' answer to the nearby request, cold / warm',
    `${median(cold.map((r) => r.held)).toFixed(0)} / ${median(warm.map((r) => r.held)).toFixed(0)} ms`, '']);
  rows.push([`first screen with cards, cold (median of ${runs})`, `${coldMs.toFixed(0)} ms`,
    coldMs <= 1500 ? '<= 1500 ms: ok' : '<= 1500 ms: OVER']);
  const last = warm[warm.length - 1];
  rows.push([`first screen with cards, warm (${worker ? 'service worker' : 'NO service worker'}: ` +
    `${last.throughWorker} of ${last.files} files through it)`,
    `${warmMs.toFixed(0)} ms`, warmMs <= 300 ? '<= 300 ms: ok' : '<= 300 ms: OVER']);

  const context = await phoneContext(browser);
  await context.addInitScript(instrument);
  const page = await context.newPage();
  await page.goto(url);
  await appRunning(page);
  await waitForTree(page, 'the nearby list', (t) => t.scene === 'index' && storeNames(t).length >= 3);
  await settle(page, 500);
  const finger = await Finger.on(page);
  await page.evaluate(() => { window.__bench.timing = true; });
  const framesBefore = (await stats(page)).framesDrawn;
  for (let i = 0; i < 6; ++i) {
    await finger.drag({ x: 160, y: 420 }, { x: 160, y: 120 }, 30);
    await sleep(300);
    await finger.drag({ x: 160, y: 120 }, { x: 160, y: 420 }, 30);
    await sleep(300);
  }
  await page.evaluate(() => { window.__bench.timing = false; });
  const framesScrolling = (await stats(page)).framesDrawn - framesBefore;
  const frames = await page.evaluate(() => window.__bench.frames);
  const wholeMs = median(frames.map((f) => f.whole));
  rows.push([`median frame time scrolling index, DPR 2 (${frames.length} of ${framesScrolling} frames)`,
    `${wholeMs.toFixed(2)} ms`, wholeMs <= 4 ? '<= 4 ms: ok' : '<= 4 ms: OVER']);
  const paintedMs = median(frames.map((f) => f.painted).filter((ms) => typeof ms === 'number'));
  rows.push(['  of which painting (stats().lastFrameMs)', `${paintedMs.toFixed(2)} ms`, '']);

  // Full redraws of the nearby list, one a frame, where the page offers them.
  if (await page.evaluate(() => typeof window.qinghe.redraw === 'function')) {
    const redraws = await page.evaluate(async (n) => {
      const out = [];
      for (let i = 0; i < n; i++) {
        await new Promise((r) => { requestAnimationFrame(r); });
        out.push(window.qinghe.redraw());
      }
      return out;
    }, 200);
    rows.push(['full redraw of index (qinghe.redraw), median / slowest of 200',
      `${median(redraws).toFixed(2)} / ${Math.max(...redraws).toFixed(2)} ms`, '']);
  }

  await settle(page, 500, 10000);
  const restBefore = (await stats(page)).framesDrawn;
  await sleep(2000);
  const atRest = (await stats(page)).framesDrawn - restBefore;
  rows.push(['frames drawn in 2 s at rest', String(atRest), atRest === 0 ? '0: ok' : '0: OVER']);
  const final = await tree(page);
  if (final.scene !== 'index') rows.push(['(the scene at the end)', final.scene, '']);
  await context.close();
} finally {
  await browser.close();
  await server.stop();
}

const widths = [0, 1, 2].map((c) => Math.max(...rows.map((r) => r[c].length), 6));
const line = (r) => `| ${r.map((v, c) => v.padEnd(widths[c])).join(' | ')} |`;
console.log(line(['measure', 'value', 'target']));
console.log(`|${widths.map((w) => '-'.repeat(w + 2)).join('|')}|`);
for (const r of rows) console.log(line(r));
