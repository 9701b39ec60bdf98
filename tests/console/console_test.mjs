// The web console in a real browser: Debian's chromium driven by Playwright against a real
// qinghe-server with the demo data. Signs in, approves, rejects and closes through the page, and
// checks the outcome on the app's /v1/ endpoints; checks the refusals (wrong password, the sixth
// wrong one in a minute, no cookie, no CSRF token). Screenshots of every view at phone and
// desktop sizes go to OUT_DIR.
//
// usage: node console_test.mjs SERVER_BINARY OUT_DIR
// QINGHE_CHROMIUM names the browser; else `chromium` on PATH. Exits 77 (skipped) without one.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, execFileSync } from 'node:child_process';
import {
  accessSync, constants, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync,
} from 'node:fs';
import { tmpdir } from 'node:os';
import { delimiter, join } from 'node:path';
import { createInterface } from 'node:readline';

const [serverBinary, outDir] = process.argv.slice(2);
if (!serverBinary || !outDir) {
  console.error('usage: node console_test.mjs SERVER_BINARY OUT_DIR');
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
  console.log('SKIPPED: no chromium on PATH and QINGHE_CHROMIUM is not set ' +
    '(tools/install-deps.sh installs Debian\'s chromium)');
  process.exit(77);
}

let chromium;
try {
  ({ chromium } = await import('playwright-core'));
} catch {
  console.error('console_test: playwright-core is missing in tests/console/node_modules; ' +
    'run tools/install-deps.sh (it runs npm ci there)');
  process.exit(1);
}

const PHONE = { width: 390, height: 844 };
const DESKTOP = { width: 1280, height: 860 };
const work = mkdtempSync(join(tmpdir(), 'qinghe-console-'));
const dataDir = join(work, 'data');
const servers = [];
let context;
let page;
let base;
let password;
const newPassword = 'a-long-new-password-42';
const device = 'console-test-device';
const fixtures = {};

function serverCommand(args) {
  return execFileSync(serverBinary, args, { encoding: 'utf8' });
}

// Starts `qinghe-server serve` on a free port; resolves to its base URL.
function startServer() {
  const child = spawn(serverBinary, ['serve', '--port', '0', '--data', dataDir,
    '--seed-demo-if-empty', '--quiet'], { stdio: ['ignore', 'pipe', 'inherit'] });
  servers.push(child);
  return new Promise((resolve, reject) => {
    const lines = createInterface({ input: child.stdout });
    lines.on('line', (line) => {
      const m = line.match(/listening on (http:\/\/[^/]+)\//);
      if (m) resolve(m[1]);
    });
    child.on('exit', (code) => reject(new Error(`qinghe-server ended with ${code}`)));
  });
}

async function v1(path, body) {
  const url = `${base}/v1/${path}${path.includes('?') ? '&' : '?'}User=${device}`;
  const res = await fetch(url, body === undefined ? {} : {
    method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body),
  });
  return { status: res.status, json: await res.json() };
}

async function shoot(name) {
  for (const [size, viewport] of [['phone', PHONE], ['desktop', DESKTOP]]) {
    await page.setViewportSize(viewport);
    await page.waitForTimeout(50);
    await page.screenshot({ path: join(outDir, `${name}-${size}.png`), fullPage: true });
  }
  await page.setViewportSize(DESKTOP);
}

// Loads the console afresh on `view`.
async function open(view) {
  await page.goto('about:blank');
  await page.goto(`${base}/admin/#${view}`);
  await page.locator('body[data-view]').waitFor();
}

function card(name) {
  return page.locator('article.card', { has: page.locator('h2', { hasText: name }) });
}

async function launch() {
  const root = typeof process.getuid === 'function' && process.getuid() === 0;
  const args = ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync'];
  if (root) args.push('--no-sandbox');
  return chromium.launchPersistentContext(mkdtempSync(join(work, 'profile-')), {
    executablePath: chromiumPath,
    headless: true,
    chromiumSandbox: !root,
    args,
    viewport: DESKTOP,
    locale: 'zh-TW',
  });
}

before(async () => {
  mkdirSync(outDir, { recursive: true });
  mkdirSync(dataDir, { recursive: true });
  serverCommand(['seed-demo', '--data', dataDir]);
  const added = serverCommand(['admin', 'add-operator', 'reviewer', '--data', dataDir]);
  password = added.match(/one-time password: (\S+)/)[1];
  base = await startServer();

  // Two proposals as the app sends them, and a listed store reported closed by three devices.
  const city = (await v1('meal/test/city')).json.result[0];
  const types = (await v1('meal/test/typename')).json.result[0].typename;
  const nearby = await v1('meal/test/countyallDistance', {
    name: city.county, lat2: '25.04', lon2: '121.51', typename: '', sort: '1',
  });
  const reported = nearby.json.result[0];
  const [lat, lon] = reported.q.split('+');
  fixtures.position = { lat, lon, county: city.county };
  for (const [name, slot] of [['測試核准素食館', 'approved'], ['測試退回小吃店', 'rejected']]) {
    const sent = await v1('meal/test/addmeal', {
      name, address: `${city.county}${city.area[0]}測試路 1 號`, county: city.county,
      area: city.area[0], type: types[0], q: `${lat}+${lon}`, phone: '', owner: 'false',
    });
    assert.equal(sent.status, 200, JSON.stringify(sent.json));
    fixtures[slot] = { key: sent.json._key, name };
  }
  fixtures.reported = { key: reported._key, name: reported.name };
  // A proposal of a store that is listed already: the same name at the same place.
  const twin = nearby.json.result[1];
  const [twinLat, twinLon] = twin.q.split('+');
  const sent = await v1('meal/test/addmeal', {
    name: twin.name, address: twin.address, county: twin.county, area: twin.area,
    type: twin.type[0], q: `${twinLat}+${twinLon}`, phone: twin.phone, owner: 'true',
    banking_hours: '11:00-20:00',
  });
  fixtures.twin = { key: sent.json._key, name: twin.name, target: twin._key };
  for (let i = 1; i <= 3; ++i) {
    const url = `${base}/v1/closed/test/closed?User=reporter-${i}`;
    const res = await fetch(url, {
      method: 'POST', headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ to: reported._key, types: 2, remark: `第 ${i} 位：已經沒開了` }),
    });
    assert.equal(res.status, 200);
  }

  context = await launch();
  page = context.pages()[0] || await context.newPage();
  page.setDefaultTimeout(15000);
});

after(async () => {
  if (context) await context.close();
  for (const s of servers) s.kill('SIGTERM');
  rmSync(work, { recursive: true, force: true });
});

test('a page or JSON call without the cookie is refused', async () => {
  const pageAnswer = await fetch(`${base}/admin/`, { redirect: 'manual' });
  assert.equal(pageAnswer.status, 303);
  assert.equal(pageAnswer.headers.get('location'), '/admin/login');
  const script = await fetch(`${base}/admin/app.js`, { redirect: 'manual' });
  assert.equal(script.status, 303);
  const json = await fetch(`${base}/admin/api/proposals`);
  assert.equal(json.status, 401);
  const action = await fetch(`${base}/admin/api/stores/${fixtures.reported.key}/close`, {
    method: 'POST', body: new URLSearchParams({ reason: 'x' }),
  });
  assert.equal(action.status, 401);
  await page.goto(`${base}/admin/`);
  assert.equal(new URL(page.url()).pathname, '/admin/login');
  // The app's endpoints need no operator.
  assert.equal((await v1('meal/test/syssum')).status, 200);
});

test('a wrong password is refused', async () => {
  await page.goto(`${base}/admin/login`);
  await page.fill('#login-name', 'reviewer');
  await page.fill('#login-password', 'not-the-password');
  await page.click('button[type=submit]');
  await page.locator('#login-message', { hasText: '帳號或密碼錯誤' }).waitFor();
  await page.fill('#login-name', 'reviewer');
  await shoot('login');
});

test('the one-time password signs in once and asks for a new password', async () => {
  await page.fill('#login-name', 'reviewer');
  await page.fill('#login-password', password);
  await page.click('button[type=submit]');
  await page.waitForURL(`${base}/admin/`);
  await page.locator('text=請設定自己的密碼').waitFor();
  const cookies = await context.cookies(`${base}/admin/`);
  const session = cookies.find((c) => c.name === 'qh_console');
  assert.ok(session, 'the session cookie is set');
  assert.equal(session.httpOnly, true);
  assert.equal(session.sameSite, 'Strict');
  await shoot('password');
  await page.fill('input[name=current]', password);
  await page.fill('input[name=password]', newPassword);
  await page.click('text=設定密碼');
  await page.locator('body[data-view=proposals]').waitFor();
});

test('an approved proposal is listed by the app\'s search', async () => {
  const { key, name } = fixtures.approved;
  await open('proposals');
  await card(name).waitFor();
  await page.locator('.dups').first().waitFor();
  await shoot('proposals');
  await card(name).locator('input[name=reason]').first().fill('資料正確（測試）');
  await card(name).locator('button', { hasText: '核准上架' }).click();
  await card(name).waitFor({ state: 'detached' });
  const found = await v1('meal/test/storesall/', {
    name, lat2: fixtures.position.lat, lon2: fixtures.position.lon,
  });
  assert.deepEqual(found.json.result.map((s) => s._key), [key]);
});

test('a rejected proposal keeps its reason in the audit log', async () => {
  const { key, name } = fixtures.rejected;
  const reason = '非素食店家（測試理由）';
  await open('proposals');
  await card(name).locator('input[name=reason]').first().fill(reason);
  await card(name).locator('button', { hasText: '退回' }).click();
  await card(name).waitFor({ state: 'detached' });
  await open('audit');
  await page.fill('input[name=q]', reason);
  await page.click('form.search button');
  const entry = page.locator('li.entry', { hasText: reason });
  await entry.waitFor();
  assert.match(await entry.innerText(), /退回/);
  assert.match(await entry.innerText(), new RegExp(key));
  await entry.locator('summary').click();
  await entry.locator('.diff .now', { hasText: '已退回' }).waitFor();
  const detail = await v1(`meal/test/InsidePages/${key}`);
  assert.equal(detail.status, 404);
});

test('a proposal merged into its listed twin leaves the queue', async () => {
  const { key, name, target } = fixtures.twin;
  await open('proposals');
  const twinCard = page.locator(`article.card[data-key="${key}"]`);
  await twinCard.locator('.dups', { hasText: '同名' }).waitFor();
  await twinCard.locator('select[name=target]').selectOption(target);
  await twinCard.locator('details.merge input[name=reason]').fill('與現有店家相同');
  await twinCard.locator('button', { hasText: '併入' }).click();
  await twinCard.waitFor({ state: 'detached' });
  assert.equal((await v1(`meal/test/InsidePages/${key}`)).status, 404);
  const merged = (await v1(`meal/test/InsidePages/${target}`)).json.result[0];
  assert.equal(merged.state, 'listed');
});

test('a form posted without the CSRF token is refused', async () => {
  const { key, name } = fixtures.reported;
  await open('reports');
  const reportCard = card(name);
  await reportCard.waitFor();
  await reportCard.locator('input[name=csrf]').evaluate((input) => input.remove());
  await reportCard.locator('input[name=reason]').fill('沒有驗證碼的要求');
  const answer = page.waitForResponse((res) => res.url().endsWith(`/stores/${key}/close`));
  await reportCard.locator('button', { hasText: '標示歇業' }).click();
  assert.equal((await answer).status(), 403);
  await page.locator('#toast', { hasText: 'CSRF' }).waitFor();
  assert.equal((await v1(`meal/test/InsidePages/${key}`)).json.result[0].state, 'listed');
});

test('a closed store leaves the nearby list', async () => {
  const { key, name } = fixtures.reported;
  const nearby = () => v1('meal/test/countyallDistance', {
    name: fixtures.position.county, lat2: fixtures.position.lat, lon2: fixtures.position.lon,
    typename: '', sort: '1',
  });
  assert.ok((await nearby()).json.result.some((s) => s._key === key));
  await open('reports');
  const reportCard = card(name);
  await reportCard.locator('text=3 台裝置回報歇業').waitFor();
  assert.equal(await page.locator('article.card').first().getAttribute('data-key'), key);
  await shoot('reports');
  await reportCard.locator('input[name=reason]').fill('多位使用者回報歇業，已查證');
  await reportCard.locator('button', { hasText: '標示歇業' }).click();
  await reportCard.waitFor({ state: 'detached' });
  assert.ok(!(await nearby()).json.result.some((s) => s._key === key));
  await open(`store/${encodeURIComponent(key)}`);
  await page.locator('.state-closed').waitFor();
  await shoot('store-closed');
});

test('a listed store is confirmed from the stale queue and corrected on its page', async () => {
  await open('stale');
  const first = page.locator('article.card').first();
  await first.waitFor();
  await shoot('stale');
  const key = await first.getAttribute('data-key');
  await first.locator('input[name=reason]').fill('已電話確認仍營業');
  await first.locator('button', { hasText: '確認仍營業' }).click();
  await page.locator(`article.card[data-key="${key}"]`).waitFor({ state: 'detached' });

  await open(`store/${encodeURIComponent(fixtures.approved.key)}`);
  const form = page.locator('form.correct');
  await form.waitFor();
  await shoot('store');
  await form.locator('input[name=phone]').fill('02-2222-3333');
  await form.locator('input[name=url]').fill('https://example.org/素食');
  await form.locator('input[name=reason]').fill('依回報修正');
  await form.locator('button', { hasText: '儲存修正' }).click();
  await page.locator('.fields dd', { hasText: '02-2222-3333' }).waitFor();
  const detail = (await v1(`meal/test/InsidePages/${fixtures.approved.key}`)).json.result[0];
  assert.equal(detail.phone, '02-2222-3333');
});

test('only http and https addresses become links, and the correction refuses others', async () => {
  const key = fixtures.approved.key;
  await open(`store/${encodeURIComponent(key)}`);
  const form = page.locator('form.correct');
  await form.waitFor();
  const link = page.locator('.fields dd a', { hasText: 'https://example.org/素食' });
  await link.waitFor();
  assert.equal(await link.getAttribute('href'), 'https://example.org/素食');
  await form.locator('input[name=url]').fill('javascript:alert(document.cookie)');
  await form.locator('input[name=reason]').fill('換網址');
  await form.locator('button', { hasText: '儲存修正' }).click();
  await page.locator('#toast.bad', { hasText: 'field "url"' }).waitFor();
  assert.equal((await v1(`meal/test/InsidePages/${key}`)).json.result[0].url, 'https://example.org/素食');

  // An address of another scheme kept from before is shown as text, never as a link.
  for (const url of ['javascript:alert(1)', ' JavaScript:alert(1)', 'data:text/html,x', 'vbscript:x']) {
    await page.route(`${base}/admin/api/stores/${encodeURIComponent(key)}`, async (route) => {
      const response = await route.fetch();
      const data = await response.json();
      data.store.url = url;
      await route.fulfill({ response, json: data });
    });
    await open(`store/${encodeURIComponent(key)}`);
    await page.locator('form.correct').waitFor();
    await page.locator('.fields dd', { hasText: url.trim() }).first().waitFor();
    assert.equal(await page.locator('.fields a[href*="script:"], .fields a[href^="data:"]').count(), 0, url);
    assert.equal(await page.locator('.fields dd a').count(), 0, url);
    await page.unrouteAll();
  }
});

test('every store is exported as CSV and a CSV file is imported', async () => {
  await open('data');
  const download = page.waitForEvent('download');
  await page.locator('a', { hasText: '下載 CSV' }).click();
  const csv = readFileSync(await (await download).path(), 'utf8');
  assert.match(csv, /^key,name,types,/);
  assert.ok(csv.includes(fixtures.approved.key));
  const file = join(work, 'new.csv');
  writeFileSync(file, `${csv.split('\n')[0]}\n,測試匯入蔬食坊,全素,,${fixtures.position.county}某路 1 號,` +
    `${fixtures.position.county},,${fixtures.position.lat},${fixtures.position.lon},,,,,否,listed,,,,否,\n`);
  await page.locator('input[type=file]').setInputFiles(file);
  await page.locator('form.actions input[name=reason]').fill('新店家清單');
  await page.locator('button', { hasText: '匯入' }).click();
  await page.locator('.result', { hasText: '已匯入 1 家店' }).waitFor();
  await shoot('data');
  const found = await v1('meal/test/storesall/', {
    name: '測試匯入蔬食坊', lat2: fixtures.position.lat, lon2: fixtures.position.lon,
  });
  assert.equal(found.json.result.length, 1);
});

test('the audit log shows every action with its fields before and after', async () => {
  await open('audit');
  const entries = page.locator('li.entry');
  await entries.first().waitFor();
  const text = await page.locator('.log').innerText();
  for (const action of ['匯入', '修正資料', '確認營業', '標示歇業', '併入', '退回', '核准上架', '變更密碼', '登入', '新增帳號']) {
    assert.ok(text.includes(action), `the log shows ${action}`);
  }
  await page.locator('li.entry', { hasText: '修正資料' }).locator('summary').click();
  await page.locator('.diff .now', { hasText: '02-2222-3333' }).waitFor();
  await shoot('audit');
});

test('a store whose hours do not read is queued until its hours are corrected', async () => {
  const { key, name } = fixtures.approved;
  const correct = async (hours) => {
    const form = page.locator('form.correct');
    await form.waitFor();
    await form.locator('input[name=opening_hours]').fill(hours);
    await form.locator('input[name=reason]').fill('依回報修正');
    await form.locator('button', { hasText: '儲存修正' }).click();
    await page.locator('.fields dd', { hasText: hours }).waitFor();
  };
  await open(`store/${encodeURIComponent(key)}`);
  await correct('依現場公告');
  await open('hours');
  const queued = card(name);
  await queued.waitFor();
  assert.match(await queued.textContent(), /依現場公告/);
  await shoot('hours');
  await queued.locator('a', { hasText: '修正資料' }).click();
  await correct('00:00-24:00');
  await open('hours');
  await page.locator('.bar h2', { hasText: '營業時間無法判讀' }).waitFor();
  assert.equal(await card(name).count(), 0);
  const detail = (await v1(`meal/test/InsidePages/${key}`)).json.result[0];
  assert.equal(detail.open_now, 'open');
  assert.match(detail.checked_at, /^\d{4}-\d{2}-\d{2}$/);
});

test('the sixth wrong password within a minute is refused unchecked', async () => {
  // A second server on the same data: its own count of failed sign-ins.
  const other = await startServer();
  const tab = await context.newPage();
  tab.setDefaultTimeout(15000);
  await tab.goto(`${other}/admin/login`);
  const attempt = async (pw) => {
    await tab.fill('#login-name', 'reviewer');
    await tab.fill('#login-password', pw);
    const answer = tab.waitForResponse((res) => res.url().endsWith('/admin/login') &&
      res.request().method() === 'POST');
    await tab.click('button[type=submit]');
    const res = await answer;
    return { status: res.status(), msg: (await res.json()).msg };
  };
  for (let i = 1; i <= 5; ++i) assert.deepEqual(await attempt(`wrong-${i}`), { status: 401, msg: '帳號或密碼錯誤' });
  const sixth = await attempt('wrong-6');
  assert.equal(sixth.status, 429);
  await tab.locator('#login-message', { hasText: '一分鐘後再試' }).waitFor();
  // Not even the right password is checked until the minute has passed.
  assert.equal((await attempt(newPassword)).status, 429);
  await tab.setViewportSize(PHONE);
  await tab.screenshot({ path: join(outDir, 'login-limited-phone.png') });
  await tab.close();
});
