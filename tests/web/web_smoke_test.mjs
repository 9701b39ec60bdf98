// The web app in a phone-sized chromium: a fresh demo qinghe-server that serves the built app
// from WEBAPP_DIR at /app/, beside its API. At 390x844, DPR 2, touch, with the position granted
// (左營): the nearby list shows store cards, a tap on one opens its page, the video's watch page
// opens in a tab of its own, the browser's back button returns to the list, and at rest no frame
// is drawn; the search field takes typing through the hidden field, with an IME composition
// (注音) shown before it is committed; an activity's downloaded picture opens full screen and
// grows under two fingers. Screenshots go to OUT_DIR.
//
// usage: node web_smoke_test.mjs SERVER_BINARY WEBAPP_DIR OUT_DIR
// QINGHE_CHROMIUM names the browser; else `chromium` on PATH. Exits 77 (skipped) without one.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { spawn } from 'node:child_process';
import { accessSync, constants, mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { delimiter, dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { startAppServer } from './app_server.mjs';

const [serverBinary, webappDir, outDir] = process.argv.slice(2);
if (!serverBinary || !webappDir || !outDir) {
  console.error('usage: node web_smoke_test.mjs SERVER_BINARY WEBAPP_DIR OUT_DIR');
  process.exit(2);
}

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

const chromiumPath = process.env.QINGHE_CHROMIUM || onPath('chromium');
if (!chromiumPath) {
  console.log('SKIPPED: no chromium on PATH and QINGHE_CHROMIUM is not set');
  process.exit(77);
}

// Playwright comes with the console's browser test (tools/install-deps.sh installs it).
const here = dirname(fileURLToPath(import.meta.url));
let chromium;
try {
  const require = createRequire(join(here, '..', 'console', 'package.json'));
  ({ chromium } = require('playwright-core'));
} catch {
  console.error('web_smoke_test: playwright-core is missing in tests/console/node_modules; ' +
    'run tools/install-deps.sh');
  process.exit(1);
}

const work = mkdtempSync(join(tmpdir(), 'qinghe-web-'));
let app;
let context;
let page;
const problems = [];

function visibleTexts(tree) {
  return tree.texts.map((t) => t.text);
}

// Polls the app's tree until `check` accepts it; the last tree otherwise fails the test.
async function waitForTree(what, check, timeoutMs = 20000) {
  const until = Date.now() + timeoutMs;
  let tree = null;
  while (Date.now() < until) {
    tree = await page.evaluate(() => (window.qinghe && window.qinghe.dumpTree ? window.qinghe.dumpTree() : null));
    if (tree && check(tree)) return tree;
    await page.waitForTimeout(100);
  }
  assert.fail(`${what}; the app shows ${JSON.stringify(tree && {
    scene: tree.scene, overlay: tree.overlay, texts: visibleTexts(tree).slice(0, 30) })}`);
}

async function shoot(name) {
  await page.screenshot({ path: join(outDir, `${name}.png`) });
}

async function tapText(tree, text) {
  const t = tree.texts.find((s) => s.text === text);
  assert.ok(t, `${text} is shown`);
  await tapContent(t.x + t.width / 2, t.y + t.height / 2);
}

async function tapContent(x, y) {
  const p = await page.evaluate(([cx, cy]) => window.qinghe.toPage(cx, cy), [x, y]);
  await page.touchscreen.tap(p.x, p.y);
}

before(async () => {
  mkdirSync(outDir, { recursive: true });
  app = await startAppServer(serverBinary, webappDir, join(work, 'data'));
  const root = typeof process.getuid === 'function' && process.getuid() === 0;
  const args = ['--headless', '--disable-gpu', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', '--no-first-run'];
  if (root) args.push('--no-sandbox');
  context = await chromium.launchPersistentContext(mkdtempSync(join(work, 'profile-')), {
    executablePath: chromiumPath,
    headless: true,
    chromiumSandbox: !root,
    args,
    viewport: { width: 390, height: 844 },
    deviceScaleFactor: 2,
    isMobile: true,
    hasTouch: true,
    locale: 'zh-TW',
    geolocation: { latitude: 22.68, longitude: 120.29 },
    permissions: ['geolocation'],
  });
  page = context.pages()[0] || await context.newPage();
  page.on('pageerror', (e) => problems.push(`page error: ${e.message}`));
  page.on('console', (m) => {
    if (m.type() === 'error') problems.push(`console: ${m.text()}`);
  });
});

after(async () => {
  if (context) await context.close();
  if (app) await app.stop();
  rmSync(work, { recursive: true, force: true });
});

test('the nearby list, a store page, back, and rest', async () => {
  const opened = Date.now();
  await page.goto(`${app.base}/app/`);
  await page.waitForFunction(() => window.qinghe && typeof window.qinghe.dumpTree === 'function',
    null, { timeout: 20000 });
  const started = Date.now() - opened;

  const index = await waitForTree('the nearby list with store cards', (t) =>
    t.scene === 'index' && visibleTexts(t).some((s) => s.startsWith('示範')));
  const listed = Date.now() - opened;
  await shoot('01-index');
  const card = index.texts.find((t) => t.text.startsWith('示範'));

  await tapContent(card.x + card.width / 2, card.y + card.height / 2);
  const detail = await waitForTree('the store page of the tapped card', (t) =>
    t.scene === 'store_detail' && t.overlay === null && visibleTexts(t).includes(card.text));
  assert.deepEqual(detail.history.slice(-2), ['index', 'store_detail']);
  await page.waitForTimeout(800);
  await shoot('02-store_detail');

  // The video's watch page opens in a tab of its own; the app's tab stays where it is.
  await context.route('https://www.youtube.com/**', (route) =>
    route.fulfill({ contentType: 'text/html', body: '<title>watch</title>' }));
  const withPlay = await waitForTree('the store video\'s play button (it fades in)', (t) =>
    t.images.some((i) => i.file === 'images/play_w.png'));
  const play = withPlay.images.find((i) => i.file === 'images/play_w.png');
  const watchTab = context.waitForEvent('page', { timeout: 10000 });
  await tapContent(play.x + play.width / 2, play.y + play.height / 2);
  const watch = await watchTab;
  await watch.waitForLoadState('domcontentloaded');
  assert.match(watch.url(), /^https:\/\/www\.youtube\.com\/watch\?v=/);
  await watch.close();
  assert.ok(page.url().endsWith('/app/'), `the app's tab stays in the app (${page.url()})`);
  assert.equal((await page.evaluate(() => window.qinghe.dumpTree())).scene, 'store_detail');

  await page.goBack({ waitUntil: 'commit' }).catch(() => {});
  await waitForTree('the nearby list again after the back button', (t) => t.scene === 'index');
  assert.ok(page.url().endsWith('/app/'), `the page stays in the app (${page.url()})`);
  await page.waitForTimeout(800);
  await shoot('03-back');

  // At rest: no frame is drawn and none is asked for.
  await page.waitForTimeout(1500);
  const first = await page.evaluate(() => window.qinghe.stats());
  await page.waitForTimeout(1500);
  const second = await page.evaluate(() => window.qinghe.stats());
  assert.equal(second.framesDrawn, first.framesDrawn, 'frames drawn at rest');
  assert.equal(second.framePending, false, 'a frame asked for at rest');

  console.log(`main reached in ${second.startedMs.toFixed(0)} ms after navigation start; ` +
    `window.qinghe after ${started} ms, cards after ${listed} ms; ` +
    `last frame drawn in ${second.lastFrameMs.toFixed(2)} ms; ${second.framesDrawn} frames in all`);
  assert.deepEqual(problems, []);
});

test('typing into the search field, with an IME composition', async () => {
  const index = await waitForTree('the nearby list', (t) => t.scene === 'index');
  const search = index.images.find((i) => i.file === 'images/search_w.png');
  assert.ok(search, 'the search button is shown');
  await tapContent(search.x + search.width / 2, search.y + search.height / 2);
  await waitForTree('the search field with the focus', (t) =>
    t.scene === 'search_input' && t.fields.some((f) => f.focused));
  assert.equal(await page.evaluate(() => document.activeElement.tagName), 'TEXTAREA',
    'the keyboard\'s field has the focus');

  await page.keyboard.type('ab');
  await page.keyboard.press('Backspace');
  const cdp = await context.newCDPSession(page);
  await cdp.send('Input.imeSetComposition', { text: 'ㄙㄨˋ', selectionStart: 3, selectionEnd: 3 });
  await waitForTree('the composition drawn after the text, not yet in it', (t) =>
    visibleTexts(t).includes('ㄙㄨˋ') && t.fields[0].text === 'a');
  await shoot('04-composing');
  await cdp.send('Input.insertText', { text: '素' });
  await waitForTree('the committed character in the field', (t) =>
    t.fields[0].text === 'a素' && !visibleTexts(t).includes('ㄙㄨˋ'));
  await page.keyboard.press('Enter');
  await waitForTree('the search answered', (t) => visibleTexts(t).includes('查無資料'));
  await shoot('05-searched');
  assert.deepEqual(problems, []);
});

test('a downloaded picture full screen, pinched with two fingers', async () => {
  await page.goto(`${app.base}/app/`);
  const index = await waitForTree('the nearby list with store cards', (t) =>
    t.scene === 'index' && visibleTexts(t).some((s) => s.startsWith('示範')));
  const menu = index.images.find((i) => i.file === 'images/public_left_button.png');
  await tapContent(menu.x + menu.width / 2, menu.y + menu.height / 2);
  await tapText(await waitForTree('the side menu', (t) => visibleTexts(t).includes('近期活動')), '近期活動');
  const downloaded = (t) => t.images.find((i) => i.file.startsWith('/tmp/') && i.y >= 0);
  const activity = await waitForTree('the activities with their downloaded pictures', (t) =>
    t.scene === 'activity' && downloaded(t));
  const picture = downloaded(activity);
  await tapContent(picture.x + picture.width / 2, picture.y + picture.height / 2);
  const viewer = await waitForTree('the picture full screen', (t) =>
    t.scene === 'bull_img' && t.overlay === null && downloaded(t));
  const before = downloaded(viewer);
  await page.waitForTimeout(600);

  const cdp = await context.newCDPSession(page);
  const centre = await page.evaluate(() => window.qinghe.toPage(160, 240));
  const fingers = (d) => [{ x: centre.x - d, y: centre.y, id: 1 }, { x: centre.x + d, y: centre.y, id: 2 }];
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: fingers(20) });
  for (let d = 25; d <= 80; d += 5) {
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: fingers(d) });
  }
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  const after = await waitForTree('the picture grown under the fingers', (t) => {
    const p = downloaded(t) || t.images.find((i) => i.file === before.file);
    return p && p.width > before.width * 1.5;
  });
  assert.equal(after.scene, 'bull_img');
  await shoot('06-pinched');
  assert.deepEqual(problems, []);
});
