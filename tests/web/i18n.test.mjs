// The settings page's interface languages: the five language files against
// the page's own texts, the pseudo-locale rule, and each language rendered.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { Host, SETTINGS_VIEW, screenshot } from './lib/host.mjs';
import { pseudo, pseudoTable } from './lib/pseudo_locale.mjs';

const UI = new URL('../../ui/', import.meta.url);
const table = (code) => JSON.parse(readFileSync(new URL(`i18n/${code}.json`, UI), 'utf8'));
const CODES = ['en', 'ar', 'es', 'fr', 'qps'];
// The plural forms each file holds for a counted text.
const PLURALS = {
  en: ['one', 'other'],
  qps: ['one', 'other'],
  es: ['one', 'many', 'other'],
  fr: ['one', 'many', 'other'],
  ar: ['zero', 'one', 'two', 'few', 'many', 'other'],
};
const placeholders = (text) => [...text.matchAll(/\{[A-Za-z0-9_]+\}/g)].map((m) => m[0]).sort();

let host;
before(async () => {
  host = await Host.start(SETTINGS_VIEW);
});
after(() => host?.close());

test('every language file holds the English keys, its plural forms and the same placeholders', () => {
  const english = table('en');
  const counted = Object.keys(english).filter((key) => key.endsWith('.one')).map((key) => key.slice(0, -4))
    .filter((base) => `${base}.other` in english);
  assert.deepEqual(counted, ['fr.lang_note.multi']);
  const expectedCounts = { en: 313, qps: 313, es: 314, fr: 314, ar: 317 };
  for (const code of CODES) {
    const file = table(code);
    const expected = new Set(Object.keys(english).filter((key) => !counted.some((base) => key.startsWith(`${base}.`))));
    for (const base of counted) for (const form of PLURALS[code]) expected.add(`${base}.${form}`);
    const keys = Object.keys(file);
    const missing = [...expected].filter((key) => !keys.includes(key));
    const extra = keys.filter((key) => !expected.has(key));
    assert.deepEqual({ code, missing, extra }, { code, missing: [], extra: [] });
    assert.equal(keys.length, expectedCounts[code], code);
    assert.deepEqual(keys, [...keys].sort(), `${code}: keys in sorted order`);
    for (const key of keys) {
      assert.equal(typeof file[key], 'string', `${code} ${key}`);
      const base = counted.find((b) => key.startsWith(`${b}.`));
      const englishText = english[key] ?? english[`${base}.other`];
      assert.deepEqual(placeholders(file[key]), placeholders(englishText), `${code} ${key}: placeholders`);
    }
  }
});

test('the pseudo-locale file is the English file with its letters accented and bracketed', () => {
  assert.equal(pseudo('Delete it'), '[!! Đéļéŧé íŧ ··· !!]');
  assert.equal(pseudo('key 0x{hex}'), '[!! ķéý 0ẋ{hex} ···· !!]');
  assert.deepEqual(table('qps'), pseudoTable(table('en')));
});

// The settings page's own scripts: those its markup names and every module
// they import, each read once.
function pageScripts() {
  const seen = new Set();
  const read = (url) => {
    if (seen.has(url.href)) return;
    seen.add(url.href);
    const source = readFileSync(url, 'utf8');
    for (const m of source.matchAll(/^import\b[^'"]*'(\.{1,2}\/[^']+)'/gm)) read(new URL(m[1], url));
  };
  const markup = readFileSync(new URL('index.html', UI), 'utf8');
  for (const m of markup.matchAll(/<script\b[^>]*\bsrc="([^"]+)"/g)) read(new URL(m[1], UI));
  return [...seen].map((href) => readFileSync(new URL(href), 'utf8')).join('\n');
}

// The keys the page uses with the English it gives: its markup and scripts.
async function pageTexts(page) {
  const markup = await page.evaluate(async () => {
    const html = await (await fetch('/index.html')).text();
    const doc = new DOMParser().parseFromString(html, 'text/html');
    const pairs = [];
    for (const element of doc.querySelectorAll('[data-i18n]')) {
      pairs.push([element.getAttribute('data-i18n'), element.textContent.replace(/\s+/g, ' ').trim()]);
    }
    for (const element of doc.querySelectorAll('[data-i18n-attr]')) {
      for (const piece of element.getAttribute('data-i18n-attr').split(';')) {
        const [attribute, key] = piece.split(':').map((part) => part.trim());
        pairs.push([key, element.getAttribute(attribute) ?? '']);
      }
    }
    return pairs;
  });
  const script = pageScripts();
  const literal = String.raw`('(?:[^'\\]|\\.)*'|"(?:[^"\\]|\\.)*")`;
  const unquote = (quoted) => JSON.parse(quoted.startsWith("'") ? `"${quoted.slice(1, -1).replace(/\\'/g, "'").replace(/"/g, '\\"')}"` : quoted);
  const calls = [];
  for (const m of script.matchAll(new RegExp(String.raw`\bt\(\s*'([\w.]+)',\s*${literal}`, 'g'))) calls.push([m[1], unquote(m[2])]);
  for (const m of script.matchAll(new RegExp(String.raw`\btn\(\s*'([\w.]+)',[^,]+,\s*${literal},\s*${literal}`, 'g'))) {
    calls.push([`${m[1]}.one`, unquote(m[2])], [`${m[1]}.other`, unquote(m[3])]);
  }
  return [...markup, ...calls];
}

test('the English file gives each text exactly as the page writes it', async () => {
  const english = table('en');
  const page = await host.open();
  const used = await pageTexts(page);
  const wrong = used.filter(([key, text]) => english[key] !== text).map(([key, text]) => `${key}: page "${text}", file "${english[key]}"`);
  assert.deepEqual(wrong, []);
  // The frame's, first run's, languages' and models' keys are all in use.
  const usedKeys = new Set(used.map(([key]) => key));
  const own = /^(fr|lang|langname|model|mm|dl|sel|footer|save|restart|nav|header|key|list|machine)\./;
  // ("fr.hk.unchanged" is written by the hotkey capture.)
  assert.deepEqual(Object.keys(english).filter((key) => own.test(key) && key !== 'fr.hk.unchanged' && !usedKeys.has(key)), []);
  await page.close();
});

test('each interface language renders the whole page from its file, Arabic right to left', async () => {
  for (const code of CODES) {
    host.writeSettings({ ...SETTINGS_VIEW, ui_language: code });
    const page = await host.open();
    const file = table(code);
    const shown = await page.evaluate(() => ({
      lang: document.documentElement.lang,
      dir: document.documentElement.dir,
      texts: [...document.querySelectorAll('[data-i18n]')].map((e) => [e.dataset.i18n, e.textContent]),
      attrs: [...document.querySelectorAll('[data-i18n-attr]')].flatMap((e) => e.dataset.i18nAttr.split(';')
        .map((piece) => piece.split(':').map((part) => part.trim())).map(([attr, key]) => [key, e.getAttribute(attr)])),
      active: I18N.active,
    }));
    assert.equal(shown.active, code);
    assert.equal(shown.lang, code === 'qps' ? 'en' : code);
    assert.equal(shown.dir, code === 'ar' ? 'rtl' : 'ltr');
    const missing = [...shown.texts, ...shown.attrs].filter(([key]) => !(key in file)).map(([key]) => key);
    assert.deepEqual(missing, [], `${code}: keys missing from its file`);
    const unlike = [...shown.texts, ...shown.attrs].filter(([key, text]) => file[key] !== text).map(([key]) => key);
    assert.deepEqual(unlike, [], `${code}: texts not taken from its file`);
    assert.deepEqual(page.problems, [], code);
    if (code === 'ar' || code === 'qps') await screenshot(page, `i18n-${code}`);
    await page.close();
  }
  host.writeSettings(SETTINGS_VIEW);
});

test('the layer resolves choices, counts plurals and fills placeholders by its rules', async () => {
  // The first preferred language alone decides what following the system gives.
  for (const [preferred, expected] of [['ar-EG', 'ar'], ['de-DE', 'en'], ['FR-ca', 'fr']]) {
    const page = await host.open({ language: preferred });
    assert.equal(await page.evaluate(() => I18N.systemLanguage()), expected, preferred);
    await page.close();
  }
  const page = await host.open();
  const results = await page.evaluate(async () => {
    const out = {};
    out.unknownChoice = [I18N.resolve('de'), await I18N.use('de'), document.documentElement.dir];
    out.noValues = [I18N.t('key.unknown', 'key 0x{hex}'), I18N.t('key.unknown', 'key 0x{hex}', { other: 1 })];
    const count = (code, n) => I18N.use(code).then(() => I18N.tn('fr.lang_note.multi', n, 'ONE', 'OTHER', { langs: 'X' }));
    out.arTwo = await count('ar', 2);
    out.frZero = await count('fr', 0);
    out.esFive = await count('es', 5);
    out.qpsOne = await count('qps', 1);
    // Back from Arabic to English, every markup text and attribute returns.
    await I18N.use('ar');
    await I18N.use('en');
    out.restored = [document.querySelector('[data-i18n="nav.model"]').textContent, document.getElementById('globe').title];
    return out;
  });
  const ar = table('ar');
  const fr = table('fr');
  const es = table('es');
  assert.deepEqual(results.unknownChoice, ['en', 'en', 'ltr']);
  assert.deepEqual(results.noValues, ['key 0x{hex}', 'key 0x{hex}']);
  assert.equal(results.arTwo, ar['fr.lang_note.multi.two'].replace('{langs}', 'X'));
  assert.equal(results.frZero, fr['fr.lang_note.multi.one'].replace('{langs}', 'X'));
  assert.equal(results.esFive, es['fr.lang_note.multi.other'].replace('{langs}', 'X'));
  assert.equal(results.qpsOne, table('qps')['fr.lang_note.multi.one'].replace('{langs}', 'X'));
  assert.deepEqual(results.restored, ['Model', 'Interface language']);
  await page.close();
});
