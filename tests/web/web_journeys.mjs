// The web app's journeys in a real browser: Debian's chromium as a phone (390x844, DPR 2,
// touch, geolocation in 高雄市左營區), each journey on a fresh qinghe-server with the demo data
// that serves the app under /app/ beside its /v1/ API. The app is driven with real touch
// events and the keyboard at the places its tree dump names; each journey checks what the app
// drew (the tree dump) and what it sent (the /v1/ requests, and the server's own answers).
// Screenshots of every state go to OUT_DIR as NN-what.png.
//
// usage: node web_journeys.mjs SERVER_BINARY WEB_DIR OUT_DIR
// Exits 77 (skipped) when WEB_DIR holds no web build or no chromium is found.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import {
  Finger, appRunning, describe, findImage, findText, hasImage, hasText, launchBrowser,
  phoneContext, requirements, settle, sleep, startServer, stats, storeNames, tree, waitForTree,
} from './app_page.mjs';

const [serverBinary, webDir, outDir] = process.argv.slice(2);
if (!serverBinary || !webDir || !outDir) {
  console.error('usage: node web_journeys.mjs SERVER_BINARY WEB_DIR OUT_DIR');
  process.exit(2);
}
const { chromium, chromiumPath } = await requirements(webDir, 'web_journeys');

const NETWORK_TEXT = '網路異常,請稍候再次嘗試';
const MENU_BUTTON = 'images/public_left_button.png';
const MENU_OPEN = 'images/account_background.jpg';
let browser;
// What was up when each picture was taken, for the index of make screenshots.
const shots = {};

before(async () => {
  mkdirSync(outDir, { recursive: true });
  for (const f of readdirSync(outDir)) if (f.endsWith('.png')) rmSync(join(outDir, f));
  browser = await launchBrowser(chromium, chromiumPath);
});

after(async () => {
  if (browser) await browser.close();
  writeFileSync(join(outDir, 'shots.json'), `${JSON.stringify(shots, null, 1)}\n`);
});

// One journey: a fresh server, a fresh phone context and page, the /v1/ requests it sends
// (method, path after /v1/, query, parsed body) and the answers it gets.
function journey(name, body, options = {}) {
  test(name, options, async () => {
    const server = await startServer(serverBinary, webDir);
    const context = await phoneContext(browser);
    const page = await context.newPage();
    page.setDefaultTimeout(20000);
    const sent = [];
    const answers = [];
    const thrown = [];
    const logged = [];
    page.on('pageerror', (e) => thrown.push(e.message));
    page.on('console', (m) => {
      if (m.type() === 'error' || m.type() === 'warning') logged.push(`${m.type()}: ${m.text()}`);
    });
    page.on('request', (r) => {
      const url = new URL(r.url());
      if (!url.pathname.startsWith('/v1/')) return;
      let json = null;
      try {
        json = r.postData() ? JSON.parse(r.postData()) : null;
      } catch {
        json = r.postData();
      }
      sent.push({ method: r.method(), path: url.pathname.slice(4), query: url.searchParams,
        body: json });
    });
    page.on('response', async (r) => {
      const url = new URL(r.url());
      if (!url.pathname.startsWith('/v1/')) return;
      try {
        answers.push({ path: url.pathname.slice(4), status: r.status(), json: await r.json() });
      } catch {
        // not JSON
      }
    });
    const finger = await Finger.on(page);
    const j = {
      page, finger, sent, answers, base: server.base, context,
      shot: async (file) => {
        const t = await tree(page);
        shots[`${file}.png`] = { journey: name, scene: t.scene, overlay: t.overlay,
          alert: t.alert !== null };
        await page.screenshot({ path: join(outDir, `${file}.png`) });
      },
      // The device id the app sends with its requests.
      device: () => (sent.find((s) => s.path === 'user/loginuser')?.body?.device ||
        sent.map((s) => s.query.get('User')).find(Boolean)),
      // The server's answer to GET /v1/PATH?User=<the app's device>.
      v1: async (path) => {
        const res = await fetch(`${server.base}/v1/${path}${path.includes('?') ? '&' : '?'}` +
          `User=${encodeURIComponent(j.device())}`);
        return { status: res.status, json: await res.json() };
      },
      // The first answer whose path starts with `prefix`, once it has come.
      answer: async (prefix) => {
        for (let i = 0; i < 200; ++i) {
          const a = answers.find((x) => x.path.startsWith(prefix));
          if (a) return a;
          await sleep(50);
        }
        throw new Error(`no answer to /v1/${prefix}`);
      },
      // Taps what the tree shows now (after a slide or a fade, where it came to rest).
      tapText: async (text) => {
        const t = await tree(page);
        const box = findText(t, text);
        assert.ok(box, `"${text}" is drawn; ${describe(t)}`);
        await finger.tapBox(box);
      },
      tapImage: async (file) => {
        const t = await tree(page);
        const box = findImage(t, file);
        assert.ok(box, `${file} is drawn; ${describe(t)}`);
        await finger.tapBox(box);
      },
      // The nearby list with its cards, after start-up.
      open: async () => {
        await page.goto(`${server.base}/app/`);
        await appRunning(page);
        await waitForTree(page, 'the nearby list with its cards',
          (x) => x.scene === 'index' && storeNames(x).length >= 3);
        await settle(page);
        return tree(page);
      },
    };
    try {
      await body(j);
      assert.deepEqual(thrown, [], 'the page threw no error');
    } catch (e) {
      // The first things the page said (a cause comes before its consequences) tell a fault
      // of the app from one of the page.
      const said = [...thrown.map((m) => `thrown: ${m}`), ...logged].slice(0, 10);
      if (said.length > 0 && e instanceof Error) {
        const note = `\n  the page's console:\n    ${said.join('\n    ')}`;
        e.message += note;
        if (e.stack && !e.stack.includes(note)) {
          e.stack = e.stack.replace(/\n\s+at [\s\S]*$/, (frames) => `${note}${frames}`);
        }
      }
      throw e;
    } finally {
      await context.close();
      await server.stop();
    }
  });
}

journey('the page runs under the server\'s content security policy', async (j) => {
  const { page, context } = j;
  await context.addInitScript(() => {
    window.violations = [];
    document.addEventListener('securitypolicyviolation', (e) => {
      window.violations.push(`${e.effectiveDirective} blocked ${e.blockedURI || 'an inline script'}` +
        ` (${e.sourceFile || 'the page'}:${e.lineNumber})`);
    });
  });
  const answer = await page.goto(`${j.base}/app/`);
  assert.match(answer.headers()['content-security-policy'] || '', /script-src/);
  await page.waitForFunction(() => window.qinghe || window.violations.length > 0, null,
    { timeout: 20000 });
  assert.deepEqual(await page.evaluate(() => window.violations), [], 'nothing is blocked');
  await waitForTree(page, 'the nearby list with its cards',
    (x) => x.scene === 'index' && storeNames(x).length >= 3);
  assert.deepEqual(await page.evaluate(() => window.violations), [],
    'nothing the running app asks for is blocked');
});

journey('the nearby list shows cards; a card opens its store page; back returns', async (j) => {
  const { page } = j;
  const index = await j.open();
  const nearby = (await j.answer('meal/test/countyallDistance')).json.result;
  const drawn = storeNames(index);
  assert.ok(drawn.length >= 3, `three cards or more are drawn: ${drawn}`);
  assert.deepEqual(drawn, nearby.slice(0, drawn.length).map((s) => s.name),
    'the cards are the server\'s nearest stores in order');
  assert.ok(index.texts.some((x) => /^ - \d+筆$/.test(x.text)), 'the count is drawn');
  assert.ok(index.images.filter((x) => x.file === 'images/cardbg.png').length >= 3,
    'three card backgrounds or more are drawn');
  const sentNearby = j.sent.find((s) => s.path === 'meal/test/countyallDistance');
  assert.equal(sentNearby.body.lat2, '22.666634');
  assert.equal(sentNearby.body.lon2, '120.304028');
  await j.shot('01-index');

  const store = nearby[0];
  await j.tapText(store.name);
  await waitForTree(page, 'the store page with its address and its pin on the map',
    (t) => t.scene === 'store_detail' && hasText(t, store.address) && hasText(t, store.phone) &&
      hasImage(t, 'images/location_r.png'));
  assert.ok(j.sent.some((s) => s.method === 'GET' &&
    s.path === `meal/test/InsidePages/${store._key}`), 'the page asked for the tapped store');
  await settle(page);
  await j.shot('02-store');

  await page.goBack();
  const back = await waitForTree(page, 'the nearby list after the browser\'s back',
    (t) => t.scene === 'index' && storeNames(t).length >= 3);
  assert.deepEqual(back.history, ['index']);
  assert.ok(new URL(page.url()).pathname.startsWith('/app/'), `the page stays in the app (${page.url()})`);
  assert.deepEqual(storeNames(back), drawn);
  await settle(page);
  await j.shot('03-index-after-back');
});

journey('a store\'s video opens its watch page in a tab of its own', async (j) => {
  const { page, context } = j;
  const index = await j.open();
  const nearby = (await j.answer('meal/test/countyallDistance')).json.result;
  const drawn = storeNames(index);
  const store = nearby.find((s) => (s.mname || []).length > 0 && drawn.includes(s.name));
  assert.ok(store, `a store with a video is among the cards drawn: ${drawn}`);
  await j.tapText(store.name);
  await context.route('https://www.youtube.com/**', (route) =>
    route.fulfill({ contentType: 'text/html', body: '<title>watch</title>' }));
  await waitForTree(page, 'the store video\'s play button (it fades in)',
    (t) => t.scene === 'store_detail' && hasImage(t, 'images/play_w.png'));
  await settle(page);
  await j.shot('03-store-with-video');
  const watchTab = context.waitForEvent('page', { timeout: 10000 });
  await j.tapImage('images/play_w.png');
  const watch = await watchTab;
  await watch.waitForLoadState('domcontentloaded');
  assert.match(watch.url(), /^https:\/\/www\.youtube\.com\/watch\?v=/);
  await watch.close();
  assert.ok(new URL(page.url()).pathname.startsWith('/app/'), `the app's tab stays (${page.url()})`);
  assert.equal((await tree(page)).scene, 'store_detail');
});

journey('a store is made a favourite and rated 4 stars; the server keeps both', async (j) => {
  const { page } = j;
  const index = await j.open();
  const store = (await j.answer('meal/test/countyallDistance')).json.result[0];
  await j.tapText(store.name);
  let t = await waitForTree(page, 'the store page', (x) => x.scene === 'store_detail' &&
    hasText(x, store.address) && hasImage(x, 'images/favoriteo_w.png'));
  await settle(page);

  await j.tapImage('images/favoriteo_w.png');
  t = await waitForTree(page, 'the favourite tip and the filled heart',
    (x) => hasText(x, '加入我的最愛') && hasImage(x, 'images/favorite_w.png'));
  assert.ok(!hasImage(t, 'images/favoriteo_w.png'), 'the outline heart is gone');
  const added = j.sent.find((s) => s.path === 'favorites/test/favorites');
  assert.deepEqual(added?.body, { type: 'meal', to: store._key });
  await j.shot('04-favourite-added');
  const detail = await j.v1(`meal/test/InsidePages/${store._key}`);
  assert.deepEqual(detail.json.result[0].check, [{ type: 'meal', to: store._key }]);
  const favourites = await j.v1('favorites/test/favorites/meal');
  assert.deepEqual(favourites.json.result.map((s) => s._key), [store._key]);

  t = await waitForTree(page, 'the tip gone', (x) => !hasText(x, '加入我的最愛'), 6000);
  await settle(page);
  await j.tapImage('images/star_w.png');
  t = await waitForTree(page, 'the rating overlay, unrated',
    (x) => x.overlay === 'stars' && hasText(x, '尚未評分') &&
      x.images.filter((i) => i.file === 'images/staro_g.png').length === 5);
  await settle(page);
  t = await tree(page);
  const stars = t.images.filter((i) => i.file === 'images/staro_g.png').sort((a, b) => a.x - b.x);
  await j.finger.tapBox(stars[3]);
  t = await waitForTree(page, 'four stars lit', (x) => hasText(x, '推薦') &&
    x.images.filter((i) => i.file === 'images/star_y.png' && i.y === stars[0].y).length === 4);
  await j.shot('05-rating-4');
  await j.tapText('評分');
  await waitForTree(page, 'the thanks tip', (x) => hasText(x, '感謝您的評分'));
  const scored = j.sent.find((s) => s.path === 'score/test/score');
  assert.deepEqual(scored?.body, { to: store._key, star: 4 });
  await j.shot('06-rated');
  const rated = await j.v1(`meal/test/InsidePages/${store._key}`);
  assert.equal(Number(rated.json.result[0].score), 4);
});

journey('a search typed on the keyboard with one IME composition finds 台 for 臺', async (j) => {
  const { page } = j;
  const index = await j.open();
  await j.tapImage('images/search_w.png');
  let t = await waitForTree(page, 'the search with its focused field',
    (x) => x.scene === 'search_input' && x.fields.some((f) => f.focused && f.visible));
  await settle(page);
  const focused = await page.evaluate(() => {
    const e = document.activeElement;
    return e ? e.tagName.toLowerCase() : null;
  });
  assert.ok(['input', 'textarea'].includes(focused), `a text input has the focus (${focused})`);
  await j.shot('07-search');

  const field = (x) => x.fields.find((f) => f.focused) || { text: null };
  await page.keyboard.type('臺x');
  await page.keyboard.press('Backspace');
  await waitForTree(page, 'the field holding 臺 after Backspace', (x) => field(x).text === '臺');
  const cdp = j.finger.cdp;
  await cdp.send('Input.imeSetComposition', { text: 'ㄉㄨㄥ', selectionStart: 3, selectionEnd: 3 });
  await waitForTree(page, 'the composition drawn after the text, not yet in it',
    (x) => hasText(x, 'ㄉㄨㄥ') && field(x).text === '臺');
  await j.shot('08-search-composing');
  await cdp.send('Input.insertText', { text: '東' });
  t = await waitForTree(page, 'the field holding 臺東, the composition gone',
    (x) => field(x).text === '臺東' && !hasText(x, 'ㄉㄨㄥ'));
  await page.keyboard.press('Enter');
  t = await waitForTree(page, 'the stores found', (x) => storeNames(x).length >= 1);
  const searched = j.sent.find((s) => s.path === 'meal/test/storesall/');
  assert.equal(searched?.body?.name, '臺東');
  const found = (await j.answer('meal/test/storesall/')).json.result;
  const drawn = storeNames(t);
  assert.deepEqual(drawn, found.slice(0, drawn.length).map((s) => s.name));
  for (const name of drawn) assert.match(name, /台東/);
  assert.ok(hasText(t, '臺東'), 'the field shows what was typed');
  await settle(page);
  await j.shot('09-search-results');
});

journey('the area chooser opens a county, a town and the town\'s stores', async (j) => {
  const { page } = j;
  let t = await j.open();
  await j.tapImage('images/sort_w.png');
  t = await waitForTree(page, 'the sort chips', (x) => hasText(x, '依地區'));
  await settle(page);
  await j.tapText('依地區');
  t = await waitForTree(page, 'the area chooser',
    (x) => x.scene === 'location' && hasText(x, '選擇地區') && hasText(x, '台北市全區'));
  await settle(page);
  await j.shot('10-location');
  await j.tapText('南部');
  t = await waitForTree(page, 'the southern counties', (x) => hasText(x, '高雄市'));
  await settle(page);
  await j.tapText('高雄市');
  t = await waitForTree(page, 'the towns of 高雄市',
    (x) => hasText(x, '高雄市全區') && hasText(x, '左營區'));
  await settle(page);
  await j.shot('11-location-county');
  await j.tapText('左營區');
  t = await waitForTree(page, 'the stores of 高雄市左營區',
    (x) => x.scene === 'location_search_result' && hasText(x, '高雄市,左營區') &&
      storeNames(x).length >= 3);
  const asked = j.sent.find((s) => s.path === 'meal/test/countyall/');
  assert.equal(asked?.body?.name, '高雄市,左營區');
  assert.equal(asked?.body?.kind, '2');
  const stores = (await j.answer('meal/test/countyall/')).json.result;
  const drawn = storeNames(t);
  assert.deepEqual(drawn, stores.slice(0, drawn.length).map((s) => s.name));
  for (const name of drawn) assert.match(name, /（左營店）$/);
  assert.ok(!t.texts.some((x) => /筆$/.test(x.text)), 'the title is the area alone, no count');
  await settle(page);
  await j.shot('12-area-stores');
});

journey('the side menu opens every screen it lists', async (j) => {
  const { page } = j;
  let t = await j.open();
  const entries = [
    ['近期活動', 'activity', (x) => hasText(x, '示範活動：素食創意料理賽')],
    ['我的最愛', 'favorite', (x) => hasText(x, '查無資料')],
    ['蔬食頻道', 'video_menu', (x) => hasText(x, '蔬食頻道')],
    ['新增店家', 'user_add_list', (x) => hasText(x, '晨露蔬食園 (範例店家)')],
    ['關於', 'about', (x) => hasText(x, '給個好評')],
    ['店家資訊', 'index', (x) => storeNames(x).length >= 3],
  ];
  let n = 13;
  for (const [entry, scene, shows] of entries) {
    await j.tapImage(MENU_BUTTON);
    t = await waitForTree(page, `the side menu over ${t.scene}`,
      (x) => x.overlay === 'menu' && hasImage(x, MENU_OPEN) && hasText(x, entry));
    await settle(page);
    if (n === 13) await j.shot(`${n++}-menu`);
    await j.tapText(entry);
    t = await waitForTree(page, `${scene} from the menu's ${entry}`,
      (x) => x.scene === scene && !hasImage(x, MENU_OPEN) && shows(x));
    await settle(page);
    t = await tree(page);
    await j.shot(`${n++}-menu-${scene}`);
  }
});

journey('two fingers moving apart zoom an activity\'s picture', async (j) => {
  const { page } = j;
  let t = await j.open();
  await j.tapImage(MENU_BUTTON);
  t = await waitForTree(page, 'the side menu',
    (x) => hasImage(x, MENU_OPEN) && hasText(x, '近期活動'));
  await settle(page);
  await j.tapText('近期活動');
  const picture = (x) => x.images.find((i) => /activity-\d+\.jpg$/.test(i.file));
  // A tile below the title bar: the list's first row.
  const firstTile = (x) => x.images.find((i) => /activity-\d+\.jpg$/.test(i.file) && i.y >= 40);
  await waitForTree(page, 'the activities with their downloaded pictures',
    (x) => x.scene === 'activity' && firstTile(x));
  await settle(page);
  const tile = firstTile(await tree(page));
  await j.finger.tapBox(tile);
  t = await waitForTree(page, 'the picture viewer', (x) => x.scene === 'bull_img' &&
    hasText(x, '1/1') && picture(x));
  await settle(page);
  const before = picture(await tree(page));
  await j.shot('20-picture');

  await j.finger.pinch({ x: before.x + before.width / 2, y: before.y + before.height / 2 },
    60, 260, 24);
  t = await waitForTree(page, 'the picture zoomed by the pinch',
    (x) => picture(x) && picture(x).width > before.width * 1.5);
  await settle(page);
  const zoomed = picture(await tree(page));
  assert.equal(zoomed.file, before.file);
  assert.equal(zoomed.file, tile.file, 'the viewer shows the tapped picture');
  assert.ok(zoomed.width > before.width * 1.5 && zoomed.height > before.height * 1.5,
    `the picture grew from ${before.width}x${before.height} to ${zoomed.width}x${zoomed.height}`);
  assert.equal(Math.round(zoomed.width / zoomed.height * 100),
    Math.round(before.width / before.height * 100), 'the picture keeps its shape');
  await j.shot('21-picture-pinched');
});

// The alert's button: drawn by the app (a text of the tree) or by the page.
async function tapAlertButton(j, label) {
  const t = await tree(j.page);
  const drawn = findText(t, label);
  if (drawn) {
    await j.finger.tapBox(drawn);
    return;
  }
  const button = j.page.getByText(label, { exact: true }).last();
  const box = await button.boundingBox();
  assert.ok(box, `the alert's button ${label} is on the page`);
  await j.finger.tapPage({ x: box.x + box.width / 2, y: box.y + box.height / 2 });
}

journey('a failed network shows the app\'s network alert; 是 tries again', async (j) => {
  const { page, context } = j;
  await context.route('**/v1/**', (route) => route.abort('internetdisconnected'));
  await page.goto(`${j.base}/app/`);
  await appRunning(page);
  const t = await waitForTree(page, 'the network alert', (x) => x.alert !== null);
  assert.deepEqual(t.alert, { title: '訊息', message: NETWORK_TEXT, buttons: ['是'] });
  const onCanvas = hasText(t, NETWORK_TEXT);
  const onPage = await page.getByText(NETWORK_TEXT).isVisible();
  assert.ok(onCanvas || onPage, 'the network text is shown');
  await settle(page);
  await j.shot('22-network-alert');

  await context.unroute('**/v1/**');
  await tapAlertButton(j, '是');
  const index = await waitForTree(page, 'the nearby list after trying again',
    (x) => x.scene === 'index' && x.alert === null && storeNames(x).length >= 3);
  assert.ok(!(await page.getByText(NETWORK_TEXT).isVisible()), 'the alert is gone');
  assert.ok(storeNames(index).length >= 3);
  await settle(page);
  await j.shot('23-index-after-trying-again');
});

// A list that cannot load says so in place of the list.
journey('offline, a list that cannot load says the network failed', async (j) => {
  const { page, context } = j;
  await j.open();
  await context.setOffline(true);
  await j.tapImage(MENU_BUTTON);
  await waitForTree(page, 'the side menu', (x) => hasImage(x, MENU_OPEN) && hasText(x, '近期活動'));
  await settle(page);
  await j.tapText('近期活動');
  await waitForTree(page, 'the activities, loaded or failed',
    (x) => x.scene === 'activity' && !hasImage(x, MENU_OPEN) && x.overlay !== 'loadProgress');
  await settle(page, 500, 8000);
  const t = await tree(page);
  await j.shot('24-activity-offline');
  assert.ok(t.alert?.message === NETWORK_TEXT || hasText(t, NETWORK_TEXT),
    `the network text is shown; ${describe(t)}`);
});

journey('nothing is drawn at rest', async (j) => {
  const { page } = j;
  const t = await j.open();
  const atRest = async (what) => {
    await settle(page, 500, 8000);
    const first = (await stats(page)).framesDrawn;
    await sleep(2000);
    const later = await stats(page);
    assert.equal(later.framesDrawn, first, `no frame drawn in 2 s ${what}`);
    if ('framePending' in later) assert.equal(later.framePending, false, `no frame asked for ${what}`);
  };
  await atRest('on the nearby list');
  const card = findText(t, storeNames(t)[2]);
  const beforeDrag = (await stats(page)).framesDrawn;
  await j.finger.drag({ x: 160, y: card.y + card.height }, { x: 160, y: card.y - 100 });
  await waitForTree(page, 'the list scrolled', (x) => {
    const moved = findText(x, card.text);
    return !moved || moved.y < card.y - 50;
  });
  assert.ok((await stats(page)).framesDrawn > beforeDrag, 'the drag was drawn');
  await atRest('after the list scrolled');
  await j.shot('25-index-scrolled-at-rest');

  const shown = await tree(page);
  await j.tapText(storeNames(shown).find((name) => findText(shown, name).y > 60));
  await waitForTree(page, 'a store page with its map pin or its video\'s picture',
    (x) => x.scene === 'store_detail' &&
      (hasImage(x, 'images/location_r.png') || hasImage(x, 'images/play_w.png')));
  await atRest('on a store page');
  await j.shot('26-store-at-rest');
});
