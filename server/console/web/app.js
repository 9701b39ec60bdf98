// The review console: queues of proposals, reports and stale stores, the audit log, CSV import
// and export. Every form posts its session's CSRF token in a hidden field; text from the server
// is always set as text, never as markup.
'use strict';

const KINDS = { 1: '電話或地址錯誤', 2: '歇業', 3: '修正店家資訊' };
const STATES = { listed: '上架中', proposed: '待審核', rejected: '已退回', closed: '已歇業' };
const ACTIONS = {
  approve: '核准上架', reject: '退回', merge: '併入', close: '標示歇業', reopen: '重新上架',
  correct: '修正資料', confirm: '確認營業', import: '匯入', export: '匯出', login: '登入',
  logout: '登出', password: '變更密碼', 'reset-password': '重設密碼',
  'add-operator': '新增帳號', 'set-version': '設定版本',
  'transfer-code': '產生移轉代碼', 'transfer-move': '移轉最愛',
};
const FIELDS = {
  name: '店名', types: '類型', phone: '電話', address: '地址', county: '縣市', town: '鄉鎮區',
  lat: '緯度', lon: '經度', opening_hours: '營業時間', rest_days: '公休日', url: '網址',
  directions: '交通方式', cards: '刷卡', owner: '店家本人提供', state: '狀態',
  review_note: '審核說明', videos: '影片', created_at: '建立時間', created_by: '提供裝置',
  key: '代碼',
};
// Approximate bounds of each county: [south, north, west, east] in degrees.
const COUNTY_BOUNDS = {
  '基隆市': [25.05, 25.20, 121.62, 121.80], '台北市': [24.96, 25.21, 121.45, 121.67],
  '新北市': [24.67, 25.30, 121.28, 122.01], '桃園市': [24.59, 25.12, 120.98, 121.47],
  '新竹市': [24.72, 24.86, 120.88, 121.03], '新竹縣': [24.42, 24.95, 120.91, 121.42],
  '苗栗縣': [24.26, 24.74, 120.62, 121.27], '台中市': [24.00, 24.45, 120.46, 121.45],
  '彰化縣': [23.79, 24.20, 120.23, 120.68], '南投縣': [23.44, 24.26, 120.62, 121.35],
  '雲林縣': [23.50, 23.84, 120.13, 120.74], '嘉義市': [23.44, 23.52, 120.39, 120.50],
  '嘉義縣': [23.22, 23.65, 120.10, 120.96], '台南市': [22.89, 23.42, 120.03, 120.66],
  '高雄市': [22.47, 23.47, 120.17, 121.05], '屏東縣': [21.89, 22.88, 120.36, 120.91],
  '宜蘭縣': [24.30, 24.99, 121.31, 121.99], '花蓮縣': [23.09, 24.37, 121.02, 121.67],
  '台東縣': [21.94, 23.45, 120.73, 121.60], '澎湖縣': [23.18, 23.79, 119.31, 119.73],
  '金門縣': [24.38, 24.55, 118.20, 118.49], '連江縣': [25.93, 26.39, 119.90, 120.52],
};

const main = document.getElementById('main');
let session = null;
let reference = null; // counties, towns and types, loaded once for the correction form

// --- Small helpers ---------------------------------------------------------------------------

// An element with attributes (on* are listeners) and children (text or elements).
function h(tag, attrs, ...children) {
  const el = document.createElement(tag);
  for (const [k, v] of Object.entries(attrs || {})) {
    if (v === null || v === undefined || v === false) continue;
    if (k.startsWith('on')) el.addEventListener(k.slice(2), v);
    else if (k === 'class') el.className = v;
    else if (v === true) el.setAttribute(k, '');
    else el.setAttribute(k, String(v));
  }
  for (const c of children.flat()) {
    if (c === null || c === undefined || c === false) continue;
    el.append(c instanceof Node ? c : String(c));
  }
  return el;
}

// True for an http:// or https:// address, the only ones the page links; any other text (a
// javascript: address among them) is shown as text.
function webAddress(text) {
  return typeof text === 'string' && /^https?:\/\/[^\s\/?#]/i.test(text) && !/[\s\x00-\x1f\x7f-\x9f]/.test(text);
}

function svg(tag, attrs) {
  const el = document.createElementNS('http://www.w3.org/2000/svg', tag);
  for (const [k, v] of Object.entries(attrs || {})) el.setAttribute(k, String(v));
  return el;
}

let toastTimer = 0;
function toast(text, bad) {
  const el = document.getElementById('toast');
  el.textContent = text;
  el.className = bad ? 'show bad' : 'show';
  clearTimeout(toastTimer);
  toastTimer = setTimeout(() => { el.className = ''; }, 4000);
}

class Refused extends Error {
  constructor(status, data) {
    super((data && data.msg) || `HTTP ${status}`);
    this.status = status;
    this.data = data;
  }
}

// A JSON call; a missing session leads back to the sign-in page.
async function call(path, options) {
  const res = await fetch('/admin/api/' + path, { credentials: 'same-origin', ...options });
  const data = await res.json().catch(() => null);
  if (res.status === 401) {
    location.assign('/admin/login');
    throw new Refused(401, data);
  }
  if (!res.ok) throw new Refused(res.status, data);
  return data;
}

function query(params) {
  const q = new URLSearchParams();
  for (const [k, v] of Object.entries(params)) if (v !== '' && v !== undefined && v !== null) q.set(k, v);
  const text = q.toString();
  return text ? '?' + text : '';
}

// A form that posts to `action` with the CSRF token; `done` runs after a successful answer.
// Buttons may post elsewhere with their own formaction.
function actionForm(action, attrs, children, done) {
  const form = h('form', { method: 'post', action, ...attrs },
    h('input', { type: 'hidden', name: 'csrf', value: session.csrf }), children);
  form.addEventListener('submit', async (event) => {
    event.preventDefault();
    const submitter = event.submitter;
    const url = submitter && submitter.hasAttribute('formaction') ? submitter.formAction : form.action;
    const buttons = form.querySelectorAll('button');
    buttons.forEach((b) => { b.disabled = true; });
    try {
      const res = await fetch(url, {
        method: 'POST', credentials: 'same-origin', body: new URLSearchParams(new FormData(form)),
      });
      const data = await res.json().catch(() => ({}));
      if (res.status === 401) { location.assign('/admin/login'); return; }
      if (!res.ok) throw new Refused(res.status, data);
      toast(data.msg || '完成');
      if (done) await done(data);
    } catch (e) {
      toast(e.message, true);
    } finally {
      buttons.forEach((b) => { b.disabled = false; });
    }
  });
  return form;
}

function reasonInput(list, placeholder) {
  return h('input', {
    name: 'reason', required: true, maxlength: 500, list, placeholder: placeholder || '理由（必填，會留在稽核紀錄）',
    'aria-label': '理由', autocomplete: 'off',
  });
}

function field(label, value) {
  if (value === '' || value === null || value === undefined) return null;
  return [h('dt', null, label), h('dd', null, value)];
}

function storeFields(s) {
  return h('dl', { class: 'fields' },
    field('地址', s.address),
    field('縣市', `${s.county} ${s.town}`),
    field('電話', s.phone),
    field('類型', (s.types || []).join('、')),
    field('營業時間', s.opening_hours),
    field('公休日', s.rest_days),
    field('網址', webAddress(s.url) ? h('a', { href: s.url, rel: 'noreferrer noopener', target: '_blank' }, s.url) : s.url),
    field('交通方式', s.directions),
    field('刷卡', s.cards ? '可' : ''),
    field('代碼', s.key));
}

// A county's box with a dot at the store's position; a dot outside the box is drawn at its edge
// in red, since the position or the county is then likely wrong.
function mapBox(s) {
  const b = COUNTY_BOUNDS[s.county.replace('臺', '台')] ||
    [s.lat - 0.05, s.lat + 0.05, s.lon - 0.05, s.lon + 0.05];
  const [south, north, west, east] = b;
  const mid = ((south + north) / 2) * Math.PI / 180;
  const w = 100;
  const hgt = Math.max(40, Math.min(160, w * (north - south) / ((east - west) * Math.cos(mid))));
  const inside = s.lat >= south && s.lat <= north && s.lon >= west && s.lon <= east;
  const x = Math.max(0, Math.min(1, (s.lon - west) / (east - west))) * w;
  const y = Math.max(0, Math.min(1, (north - s.lat) / (north - south))) * hgt;
  const pic = svg('svg', { viewBox: `-6 -6 ${w + 12} ${hgt + 12}`, role: 'img', 'aria-label': `${s.county}內的位置` });
  pic.append(svg('rect', { x: 0, y: 0, width: w, height: hgt, rx: 4, class: 'county' }));
  const label = svg('text', { x: 4, y: 12, class: 'county-name' });
  label.textContent = s.county;
  pic.append(label);
  pic.append(svg('circle', { cx: x, cy: y, r: 6, class: inside ? 'ring' : 'ring out' }));
  pic.append(svg('circle', { cx: x, cy: y, r: 3, class: inside ? 'dot' : 'dot out' }));
  return h('figure', { class: 'map' }, pic,
    h('figcaption', null, `${s.lat.toFixed(5)}, ${s.lon.toFixed(5)}`,
      inside ? null : h('strong', { class: 'warn' }, ' 位置在縣市範圍外')));
}

// The address and phone of a store on one line; a phone number is never broken.
function addressLine(s) {
  return h('p', { class: 'meta' }, s.address, s.phone ? h('span', { class: 'nowrap' }, ` · ${s.phone}`) : null);
}

function emptyNote(text) {
  return h('p', { class: 'empty' }, text);
}

function more(next, load) {
  if (!next) return null;
  const button = h('button', { type: 'button', class: 'secondary wide', onclick: async () => {
    button.disabled = true;
    await load(next);
    button.remove();
  } }, '載入更多');
  return button;
}

async function refreshCounts() {
  try {
    session = await call('session');
  } catch (e) {
    return;
  }
  for (const el of document.querySelectorAll('[data-count]')) {
    const n = session.counts ? session.counts[el.dataset.count] : 0;
    el.textContent = n ? String(n) : '';
  }
}

// --- Queues ----------------------------------------------------------------------------------

function proposalCard(p) {
  const reload = () => show('proposals');
  const dups = p.duplicates.length === 0 ? null : h('section', { class: 'dups' },
    h('h3', null, '可能重複的上架店家'),
    h('ul', null, p.duplicates.map((d) => h('li', null,
      h('a', { href: '#store/' + encodeURIComponent(d.key) }, d.name), ` ${d.address}`,
      h('span', { class: 'tag' }, `${d.metres} 公尺`),
      d.sameName ? h('span', { class: 'tag warn' }, '同名') : null,
      d.samePhone ? h('span', { class: 'tag warn' }, '同電話') : null))));
  const targets = h('select', { name: 'target', 'aria-label': '併入的店家', required: true },
    h('option', { value: '' }, '選擇店家…'),
    p.duplicates.map((d) => h('option', { value: d.key }, `${d.name}（${d.metres} 公尺）`)));
  const search = h('input', { type: 'search', placeholder: '搜尋店名', 'aria-label': '搜尋要併入的店家' });
  search.addEventListener('change', async () => {
    const found = await call('stores' + query({ q: search.value, lat: p.lat, lon: p.lon }));
    targets.replaceChildren(h('option', { value: '' }, found.items.length ? '選擇店家…' : '找不到店家'),
      found.items.map((d) => h('option', { value: d.key }, `${d.name}（${d.metres} 公尺）`)));
  });
  const base = '/admin/api/proposals/' + encodeURIComponent(p.key);
  return h('article', { class: 'card', 'data-key': p.key },
    h('header', null, h('h2', null, p.name), h('span', { class: 'time' }, p.created_at)),
    h('div', { class: 'split' }, storeFields(p), mapBox(p)),
    h('p', { class: 'meta' }, p.owner ? '由店家本人提供' : '由使用者提供',
      p.proposer ? ` · 裝置 ${p.proposer}` : ''),
    dups,
    actionForm(base + '/approve', { class: 'actions' }, [
      reasonInput('reasons-approve'),
      h('div', { class: 'buttons' },
        h('button', { type: 'submit', class: 'primary' }, '核准上架'),
        h('button', { type: 'submit', class: 'danger', formaction: base + '/reject' }, '退回')),
    ], reload),
    h('details', { class: 'merge', open: p.duplicates.length > 0 },
      h('summary', null, '併入現有店家'),
      actionForm(base + '/merge', { class: 'actions' }, [
        search, targets, reasonInput('reasons-merge'),
        h('div', { class: 'buttons' }, h('button', { type: 'submit', class: 'secondary' }, '併入')),
      ], reload)));
}

async function proposalsView(after) {
  const data = await call('proposals' + query({ after }));
  const list = after ? null : h('div', { class: 'cards' });
  const target = list || main.querySelector('.cards');
  for (const p of data.items) target.append(proposalCard(p));
  if (list) {
    main.replaceChildren(
      h('div', { class: 'bar' }, h('h2', null, `待審新增店家 ${data.total} 家`), h('span', { class: 'hint' }, '新到舊')),
      data.items.length ? list : emptyNote('沒有待審的店家。'));
  }
  const m = more(data.next, proposalsView);
  if (m) main.append(m);
}

// The actions on a listed or closed store; `here` on the store's own page, which holds the
// correction form.
function storeActions(s, reload, here) {
  const base = '/admin/api/stores/' + encodeURIComponent(s.key);
  if (s.state === 'closed') {
    return actionForm(base + '/reopen', { class: 'actions' }, [
      reasonInput('reasons-store'),
      h('div', { class: 'buttons' }, h('button', { type: 'submit', class: 'secondary' }, '重新上架')),
    ], reload);
  }
  if (s.state !== 'listed') return null;
  return actionForm(base + '/confirm', { class: 'actions' }, [
    reasonInput('reasons-store'),
    h('div', { class: 'buttons' },
      h('button', { type: 'submit', class: 'primary' }, '確認仍營業'),
      h('button', { type: 'submit', class: 'danger', formaction: base + '/close' }, '標示歇業'),
      here ? null : h('a', { class: 'button secondary', href: '#store/' + encodeURIComponent(s.key) }, '修正資料')),
  ], reload);
}

function reportCard(r) {
  return h('article', { class: r.urgent ? 'card urgent' : 'card', 'data-key': r.key },
    h('header', null, h('h2', null, h('a', { href: '#store/' + encodeURIComponent(r.key) }, r.name)),
      h('span', { class: 'time' }, `最新 ${r.latest}`)),
    r.urgent ? h('p', { class: 'alert' }, `${r.closedDevices} 台裝置回報歇業`) : null,
    addressLine(r),
    h('table', { class: 'kinds' },
      h('thead', null, h('tr', null, h('th', null, '回報類型'), h('th', null, '次數'), h('th', null, '裝置'))),
      h('tbody', null, r.kinds.map((k) => h('tr', null,
        h('td', null, KINDS[k.kind] || k.kind), h('td', null, k.reports), h('td', null, k.devices))))),
    h('ul', { class: 'remarks' }, r.remarks.map((m) => h('li', null,
      h('span', { class: 'time' }, m.time), h('span', { class: 'tag' }, KINDS[m.kind] || m.kind),
      m.remark ? h('q', null, m.remark) : h('span', { class: 'hint' }, '（沒有說明）'),
      h('span', { class: 'device' }, `裝置 ${m.device}`)))),
    storeActions(r, () => show('reports')));
}

async function reportsView(after) {
  const data = await call('reports' + query({ after }));
  const list = after ? null : h('div', { class: 'cards' });
  const target = list || main.querySelector('.cards');
  for (const r of data.items) target.append(reportCard(r));
  if (list) {
    main.replaceChildren(
      h('div', { class: 'bar' }, h('h2', null, `有回報的店家 ${data.total} 家`),
        h('span', { class: 'hint' }, '多台裝置回報歇業的在前，其餘新到舊')),
      data.items.length ? list : emptyNote('沒有待處理的回報。'));
  }
  const m = more(data.next, reportsView);
  if (m) main.append(m);
}

function staleCard(s) {
  return h('article', { class: 'card', 'data-key': s.key },
    h('header', null, h('h2', null, h('a', { href: '#store/' + encodeURIComponent(s.key) }, s.name)),
      h('span', { class: 'time' }, `${s.idleDays} 天沒有動靜`)),
    addressLine(s),
    h('dl', { class: 'fields' },
      field('上次確認', s.confirmedAt || '從未確認'),
      field('最近評分', s.lastRating || '沒有'),
      field('最近收藏', s.lastFavourite || '沒有'),
      field('建立時間', s.created_at)),
    storeActions(s, () => show('stale')));
}

let staleDays = 0;
async function staleView(after) {
  const days = staleDays || session.staleDays;
  const data = await call('stale' + query({ days, after }));
  const list = after ? null : h('div', { class: 'cards' });
  const target = list || main.querySelector('.cards');
  for (const s of data.items) target.append(staleCard(s));
  if (list) {
    const choose = h('select', { 'aria-label': '多久沒有動靜' },
      [30, 90, 180, 365, 730].concat(session.staleDays).filter((v, i, a) => a.indexOf(v) === i)
        .sort((a, b) => a - b)
        .map((d) => h('option', { value: d, selected: d === days }, `${d} 天`)));
    choose.addEventListener('change', () => { staleDays = Number(choose.value); show('stale'); });
    main.replaceChildren(
      h('div', { class: 'bar' }, h('h2', null, `久未確認的店家 ${data.total} 家`),
        h('label', { class: 'hint' }, '超過 ', choose, ' 沒有確認、評分或收藏')),
      data.items.length ? list : emptyNote('沒有久未確認的店家。'));
  }
  const m = more(data.next, staleView);
  if (m) main.append(m);
}

function hoursCard(s) {
  return h('article', { class: 'card', 'data-key': s.key },
    h('header', null, h('h2', null, h('a', { href: '#store/' + encodeURIComponent(s.key) }, s.name))),
    addressLine(s),
    h('dl', { class: 'fields' },
      field('營業時間', s.opening_hours || '（未填寫）'),
      field('公休日', s.rest_days || '（未填寫）')),
    h('p', null, h('a', { class: 'button secondary', href: '#store/' + encodeURIComponent(s.key) }, '修正資料')));
}

async function hoursView(after) {
  const data = await call('hours' + query({ after }));
  const list = after ? null : h('div', { class: 'cards' });
  const target = list || main.querySelector('.cards');
  for (const s of data.items) target.append(hoursCard(s));
  if (list) {
    main.replaceChildren(
      h('div', { class: 'bar' }, h('h2', null, `營業時間無法判讀 ${data.total} 家`),
        h('span', { class: 'hint' }, 'App 無法從這些營業時間或公休日算出是否營業中，請修正成如「週一至週五 11:00-20:00」的寫法')),
      data.items.length ? list : emptyNote('所有店家的營業時間都能判讀。'));
  }
  const m = more(data.next, hoursView);
  if (m) main.append(m);
}

// --- Audit log -------------------------------------------------------------------------------

function shown(value) {
  if (value === true) return '是';
  if (value === false) return '否';
  if (Array.isArray(value)) return value.join('、');
  if (value === null || value === undefined) return '';
  return String(value);
}

function changes(before, after) {
  if (!before && !after) return null;
  const keys = Object.keys(after || before);
  const rows = [];
  for (const k of keys) {
    const was = before ? shown(before[k]) : '';
    const now = after ? shown(after[k]) : '';
    if (before && after && was === now) continue;
    const label = FIELDS[k] || k;
    const value = (k === 'state') ? ((v) => STATES[v] || v) : ((v) => v);
    rows.push(h('tr', null, h('th', null, label), h('td', { class: 'was' }, value(was)), h('td', { class: 'now' }, value(now))));
  }
  if (rows.length === 0) return h('p', { class: 'hint' }, '欄位沒有變動');
  return h('table', { class: 'diff' },
    h('thead', null, h('tr', null, h('th', null, '欄位'), h('th', null, '之前'), h('th', null, '之後'))),
    h('tbody', null, rows));
}

function auditItem(e) {
  const name = (e.after && e.after.name) || (e.before && e.before.name) || '';
  return h('li', { class: 'entry', 'data-id': e.id },
    h('div', { class: 'head' },
      h('span', { class: 'time' }, e.time), h('strong', null, e.operator),
      h('span', { class: `tag action-${e.action}` }, ACTIONS[e.action] || e.action),
      e.store ? h('a', { href: '#store/' + encodeURIComponent(e.store) }, name ? `${name}（${e.store}）` : e.store) : null,
      e.detail ? h('span', { class: 'hint' }, e.detail) : null),
    e.reason ? h('p', { class: 'reason' }, '理由：', e.reason) : null,
    (e.before || e.after) ? h('details', null, h('summary', null, '欄位變動'), changes(e.before, e.after)) : null);
}

let auditFilter = { q: '', store: '' };
async function auditView(before) {
  const data = await call('audit' + query({ ...auditFilter, before }));
  const list = before ? main.querySelector('.log') : h('ol', { class: 'log' });
  for (const e of data.items) list.append(auditItem(e));
  if (!before) {
    const search = h('form', { class: 'search', role: 'search' },
      h('input', { type: 'search', name: 'q', value: auditFilter.q, placeholder: '搜尋帳號、動作、店名、理由…', 'aria-label': '搜尋稽核紀錄' }),
      h('input', { type: 'search', name: 'store', value: auditFilter.store, placeholder: '店家代碼', 'aria-label': '店家代碼' }),
      h('button', { type: 'submit', class: 'secondary' }, '搜尋'));
    search.addEventListener('submit', (event) => {
      event.preventDefault();
      auditFilter = { q: search.q.value.trim(), store: search.store.value.trim() };
      show('audit');
    });
    main.replaceChildren(
      h('div', { class: 'bar' }, h('h2', null, `稽核紀錄 ${data.total} 筆`), h('span', { class: 'hint' }, '只能新增，不能修改或刪除')),
      search, data.items.length ? list : emptyNote('沒有符合的紀錄。'));
  }
  const m = more(data.next, auditView);
  if (m) main.append(m);
}

// --- One store -------------------------------------------------------------------------------

function correctionForm(s, reload) {
  const countySelect = h('select', { name: 'county', required: true, 'aria-label': '縣市' },
    reference.areas.map((a) => h('option', { value: a.county, selected: a.county === s.county }, a.county)));
  const townSelect = h('select', { name: 'town', required: true, 'aria-label': '鄉鎮區' });
  const fillTowns = (town) => {
    const area = reference.areas.find((a) => a.county === countySelect.value);
    townSelect.replaceChildren(...(area ? area.towns : []).map((t) => h('option', { value: t, selected: t === town }, t)));
  };
  countySelect.addEventListener('change', () => fillTowns(''));
  fillTowns(s.town);
  const text = (name, label, value, attrs) => h('label', null, label,
    h('input', { name, value: value || '', maxlength: reference.limits[name] || 40, ...attrs }));
  return actionForm('/admin/api/stores/' + encodeURIComponent(s.key) + '/correct', { class: 'correct' }, [
    text('name', '店名', s.name, { required: true }),
    text('phone', '電話', s.phone, { inputmode: 'tel' }),
    text('address', '地址', s.address, { required: true }),
    h('div', { class: 'row' }, h('label', null, '縣市', countySelect), h('label', null, '鄉鎮區', townSelect)),
    h('div', { class: 'row' },
      text('lat', '緯度', String(s.lat), { required: true, inputmode: 'decimal' }),
      text('lon', '經度', String(s.lon), { required: true, inputmode: 'decimal' })),
    h('fieldset', null, h('legend', null, '類型'), reference.types.map((t) => h('label', { class: 'check' },
      h('input', { type: 'checkbox', name: 'types', value: t, checked: (s.types || []).includes(t) }), t))),
    text('opening_hours', '營業時間', s.opening_hours),
    text('rest_days', '公休日', s.rest_days),
    text('url', '網址', s.url, { type: 'url' }),
    text('directions', '交通方式', s.directions),
    h('label', { class: 'check' }, h('input', { type: 'checkbox', name: 'cards', value: '是', checked: s.cards }), '可刷卡'),
    reasonInput('reasons-store', '修正理由（必填）'),
    h('div', { class: 'buttons' }, h('button', { type: 'submit', class: 'primary' }, '儲存修正')),
  ], reload);
}

async function storeView(key) {
  if (!reference) reference = await call('areas');
  const data = await call('stores/' + encodeURIComponent(key));
  const s = data.store;
  const reload = () => show('store/' + key);
  const summary = h('section', { class: 'card' }, h('div', { class: 'split' }, storeFields(s), mapBox(s)),
    s.review_note ? h('p', { class: 'meta' }, '審核說明：', s.review_note) : null,
    storeActions(s, reload, true));
  const correctable = s.state === 'listed' || s.state === 'proposed';
  main.replaceChildren(
    h('div', { class: 'bar' }, h('h2', null, s.name), h('span', { class: `state state-${s.state}` }, STATES[s.state] || s.state)),
    correctable
      ? h('div', { class: 'columns' }, summary,
        h('section', { class: 'card' }, h('h3', null, '修正資料'), correctionForm(s, reload)))
      : summary,
    h('section', { class: 'card' }, h('h3', null, `回報 ${data.reports.length} 筆`),
      data.reports.length ? h('ul', { class: 'remarks' }, data.reports.map((m) => h('li', null,
        h('span', { class: 'time' }, m.time), h('span', { class: 'tag' }, KINDS[m.kind] || m.kind),
        m.remark ? h('q', null, m.remark) : h('span', { class: 'hint' }, '（沒有說明）'),
        h('span', { class: 'device' }, `裝置 ${m.device}`)))) : emptyNote('沒有回報。')),
    h('section', { class: 'card' }, h('h3', null, '稽核紀錄'),
      data.audit.length ? h('ol', { class: 'log' }, data.audit.map(auditItem)) : emptyNote('還沒有紀錄。')));
}

// --- Import and export -----------------------------------------------------------------------

function dataView() {
  const file = h('input', { type: 'file', name: 'file', accept: '.csv,text/csv', class: 'hidden-file' });
  const chosen = h('span', { class: 'hint' }, '尚未選擇檔案');
  file.addEventListener('change', () => { chosen.textContent = file.files.length ? file.files[0].name : '尚未選擇檔案'; });
  const reason = reasonInput(null, '匯入理由（必填）');
  const result = h('div', { class: 'result' });
  const form = h('form', { class: 'actions', method: 'post', action: '/admin/api/import' },
    h('div', { class: 'file-row' }, h('label', { class: 'button secondary' }, '選擇 CSV 檔', file), chosen),
    reason, h('div', { class: 'buttons' }, h('button', { type: 'submit', class: 'primary' }, '匯入')), result);
  form.addEventListener('submit', async (event) => {
    event.preventDefault();
    result.replaceChildren();
    const button = form.querySelector('button');
    button.disabled = true;
    try {
      if (!file.files.length) throw new Error('請選擇 CSV 檔');
      const body = await file.files[0].text();
      const data = await call('import' + query({ reason: reason.value.trim() }), {
        method: 'POST', body, headers: { 'Content-Type': 'text/csv; charset=utf-8', 'X-CSRF-Token': session.csrf },
      });
      toast(data.msg);
      result.append(h('p', null, data.msg));
      refreshCounts();
    } catch (e) {
      toast(e.message, true);
      result.append(h('p', { class: 'warn' }, e.message));
      if (e.data && e.data.errors) result.append(h('ul', { class: 'errors' }, e.data.errors.map((x) => h('li', null, x))));
    } finally {
      button.disabled = false;
    }
  });
  main.replaceChildren(
    h('div', { class: 'bar' }, h('h2', null, '匯入匯出')),
    h('div', { class: 'columns' },
      h('section', { class: 'card' }, h('h3', null, '匯出'),
        h('p', null, '所有店家（含待審、退回與歇業）存成 CSV。會被試算表當成公式的儲存格前面加上 \'。'),
        h('a', { class: 'button secondary', href: '/admin/api/export', download: '' }, '下載 CSV')),
      h('section', { class: 'card' }, h('h3', null, '匯入'),
        h('p', null, '代碼空白的列新增店家，代碼相同的列取代該店資料（評分、收藏與回報保留）。有任何錯誤時整個檔案都不寫入。'),
        form)));
}

// --- Password --------------------------------------------------------------------------------

function passwordView() {
  document.body.classList.add('locked');
  const form = actionForm('/admin/api/password', { class: 'actions password' }, [
    h('label', null, '一次性密碼或目前的密碼', h('input', { type: 'password', name: 'current', required: true, autocomplete: 'current-password' })),
    h('label', null, '新密碼（至少 10 個字元）', h('input', { type: 'password', name: 'password', required: true, minlength: 10, autocomplete: 'new-password' })),
    h('div', { class: 'buttons' }, h('button', { type: 'submit', class: 'primary' }, '設定密碼')),
  ], async () => {
    document.body.classList.remove('locked');
    await refreshCounts();
    location.hash = '#proposals';
    route();
  });
  main.replaceChildren(h('section', { class: 'card narrow' },
    h('h2', null, '請設定自己的密碼'),
    h('p', null, '一次性密碼只能用來登入這一次。設定新密碼後才能審核。'), form));
}

// --- Routing ---------------------------------------------------------------------------------

const VIEWS = { proposals: proposalsView, reports: reportsView, stale: staleView, hours: hoursView, audit: auditView, data: dataView };

async function show(view) {
  for (const a of document.querySelectorAll('#tabs a')) {
    a.classList.toggle('on', a.dataset.view === view.split('/')[0]);
  }
  try {
    if (view.startsWith('store/')) await storeView(decodeURIComponent(view.slice(6)));
    else await (VIEWS[view] || proposalsView)();
    document.body.dataset.view = view.split('/')[0];
  } catch (e) {
    if (e.status === 403 && session && session.mustChangePassword) return passwordView();
    main.replaceChildren(emptyNote(`無法載入：${e.message}`));
  }
  refreshCounts();
}

function route() {
  if (session.mustChangePassword) return passwordView();
  show(location.hash.slice(1) || 'proposals');
}

document.addEventListener('DOMContentLoaded', async () => {
  try {
    session = await call('session');
  } catch (e) {
    return;
  }
  document.getElementById('operator').textContent = session.operator;
  const logout = document.getElementById('logout-form');
  logout.csrf.value = session.csrf;
  logout.addEventListener('submit', async (event) => {
    event.preventDefault();
    await fetch(logout.action, { method: 'POST', credentials: 'same-origin', body: new URLSearchParams(new FormData(logout)) });
    location.assign('/admin/login');
  });
  window.addEventListener('hashchange', route);
  route();
});
