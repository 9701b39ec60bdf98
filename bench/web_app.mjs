// The web app's sizes and speed in a phone-sized chromium (390x844, DPR 2) against a fresh demo
// server: the program's bytes raw and gzipped, when main was reached and the nearby cards
// shown, and how long full redraws of the nearby list take (the median and slowest of RUNS).
//
// usage: node bench/web_app.mjs [SERVER_BINARY] [WEBAPP_DIR] [RUNS]
// (defaults: build/release/cmd/qinghe-server, build/web/webapp, 200)
import { createRequire } from 'node:module';
import { mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { gzipSync } from 'node:zlib';
import { startAppServer } from '../tests/web/app_server.mjs';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const [serverBinary = join(root, 'build/release/cmd/qinghe-server'),
  webappDir = join(root, 'build/web/webapp'), runsText = '200'] = process.argv.slice(2);
const runs = Number(runsText);

for (const name of readdirSync(webappDir).sort()) {
  const bytes = readFileSync(join(webappDir, name));
  const gz = gzipSync(bytes, { level: 9 }).length;
  console.log(`${name.padEnd(40)} ${String(bytes.length).padStart(9)} B  gzip ${String(gz).padStart(8)} B`);
}

const require = createRequire(join(root, 'tests/console/package.json'));
const { chromium } = require('playwright-core');
const work = mkdtempSync(join(tmpdir(), 'qinghe-web-bench-'));
const app = await startAppServer(serverBinary, webappDir, join(work, 'data'));
const isRoot = process.getuid && process.getuid() === 0;
const context = await chromium.launchPersistentContext(join(work, 'profile'), {
  executablePath: process.env.QINGHE_CHROMIUM || '/usr/bin/chromium',
  headless: true,
  chromiumSandbox: !isRoot,
  args: ['--headless', '--disable-gpu', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', '--no-first-run'].concat(isRoot ? ['--no-sandbox'] : []),
  viewport: { width: 390, height: 844 },
  deviceScaleFactor: 2,
  isMobile: true,
  hasTouch: true,
  geolocation: { latitude: 22.68, longitude: 120.29 },
  permissions: ['geolocation'],
});
try {
  const page = context.pages()[0] || await context.newPage();
  const opened = Date.now();
  await page.goto(`${app.base}/app/`);
  await page.waitForFunction(() => {
    const q = window.qinghe;
    if (!q || !q.dumpTree) return false;
    const t = q.dumpTree();
    return t.scene === 'index' && t.texts.some((s) => s.text.startsWith('示範'));
  }, null, { timeout: 30000, polling: 50 });
  const cards = Date.now() - opened;
  await page.waitForTimeout(1000);
  const stats = await page.evaluate(() => window.qinghe.stats());
  // One redraw a frame, as the page draws: the browser shows each before the next.
  const times = await page.evaluate(async (n) => {
    const out = [];
    for (let i = 0; i < n; i++) {
      await new Promise((resolve) => requestAnimationFrame(resolve));
      out.push(window.qinghe.redraw());
    }
    return out;
  }, runs);
  const first = times.slice(0, 3).map((t) => t.toFixed(2)).join(', ');
  times.sort((a, b) => a - b);
  console.log(`main reached ${stats.startedMs.toFixed(0)} ms after navigation start; ` +
    `nearby cards shown ${cards} ms after the page was asked for`);
  console.log(`full redraw of the nearby list: median ${times[Math.floor(times.length / 2)].toFixed(2)} ms, ` +
    `slowest ${times[times.length - 1].toFixed(2)} ms over ${runs} (the first: ${first} ms)`);
} finally {
  await context.close();
  await app.stop();
  rmSync(work, { recursive: true, force: true });
}
