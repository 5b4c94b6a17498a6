// Switching the interface language in place: every text of the window is
// written again, the layout turns right to left for Arabic and back, and the
// choice is saved alone while other edits wait for Save; the samples card and
// the native side's sentences follow, and the globe menu lines its languages up.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { Host, SETTINGS_VIEW, until } from './lib/host.mjs';
import { section, shoot, startsAtStart } from './lib/cards.mjs';

const table = (code) => JSON.parse(readFileSync(new URL(`../../ui/i18n/${code}.json`, import.meta.url), 'utf8'));
const LANGUAGE_KEY = { en: 'english', es: 'spanish', fr: 'french', ar: 'arabic', hi: 'hindi', ur: 'urdu' };

const START = {
  ...SETTINGS_VIEW, history_enabled: true, primary_language: 'English', secondary_language: 'Urdu',
  pill: { shows: 'both', scale_percent: 100 },
};
let host;
before(async () => {
  host = await Host.start(START);
});
after(() => host.close());

// Every text the window shows that is marked as translated or written by the
// script, by a path that names the element; the sections hidden too.
const texts = (page) => page.evaluate(() => {
  const seen = {};
  const marked = document.querySelectorAll('[data-i18n], [data-i18n-js], [data-i18n-attr]');
  marked.forEach((e, i) => {
    const name = `${e.id || e.dataset.i18n || e.tagName}#${i}`;
    if (!e.hasAttribute('data-i18n-attr')) seen[name] = e.textContent.trim();
    for (const pair of (e.dataset.i18nAttr ?? '').split(';').filter(Boolean)) {
      const attr = pair.split(':')[0].trim();
      seen[`${name}@${attr}`] = e.getAttribute(attr) ?? '';
    }
  });
  return seen;
});

const stored = () => host.settings();

async function choose(page, lang) {
  await page.click('#globe');
  await page.click(`#globe-menu [data-lang="${lang}"]`);
  await page.waitForFunction((l) => document.documentElement.lang === l, {}, lang);
}

test('Arabic and back in place: every text rewritten, direction flipped, the choice saved alone', async () => {
  const page = await host.open();
  // An edit waiting for Save.
  await section(page, 'appearance');
  await page.select('#pill-shows', 'wave');
  const english = await texts(page);
  assert.equal(await page.$eval('#save', (e) => e.disabled), false);

  await choose(page, 'ar');
  await page.waitForFunction(() => document.documentElement.dir === 'rtl');
  await until(() => stored().ui_language === 'ar');
  const arabic = await texts(page);
  // The meta line names the product, its version and a path in any language.
  const unchanged = Object.keys(english).filter((k) => english[k] !== '' && english[k] === arabic[k] && !k.startsWith('meta#'));
  assert.deepEqual(unchanged, [], 'every English text is rewritten');

  const layout = await page.evaluate(() => ({
    rail: document.getElementById('nav').getBoundingClientRect().left,
    main: document.getElementById('main').getBoundingClientRect().left,
    globe: document.getElementById('globe').getBoundingClientRect().left,
    checked: [...document.querySelectorAll('#globe-menu [aria-checked="true"]')].map((e) => e.dataset.lang),
    select: document.getElementById('ui-language').value,
  }));
  assert.ok(layout.rail > layout.main, 'the rail is on the right');
  assert.ok(layout.globe < 100, 'the globe is at the top left');
  assert.deepEqual(layout.checked, ['ar']);
  assert.equal(layout.select, 'ar');
  await shoot(page, 'switching-arabic');

  // Saved alone: the language is in the file, the pending pill edit is not.
  assert.equal(stored().pill.shows, 'both');
  assert.equal(await page.$eval('#save', (e) => e.disabled), false, 'the edit still waits for Save');
  assert.equal(await page.$eval('#pill-shows', (e) => e.value), 'wave');

  // Back to English through the Appearance select: the same texts as before.
  await page.select('#ui-language', 'en');
  await page.waitForFunction(() => document.documentElement.lang === 'en' && document.documentElement.dir === 'ltr');
  // The choice is saved once the page has written every text again.
  await until(() => stored().ui_language === 'en');
  assert.deepEqual(await texts(page), english);
  assert.equal(stored().pill.shows, 'both');
  assert.deepEqual(page.problems, []);
  await page.close();
});

test('of two quick switches the later one alone draws and saves, whichever language file arrives last', async () => {
  host.writeSettings({ ...START, ui_language: 'en' });
  const page = await host.open();
  // Spanish's file is held until French, chosen after it, is on screen.
  let held = null;
  await page.setRequestInterception(true);
  page.on('request', (request) => {
    if (!held && request.url().endsWith('/i18n/es.json')) held = request;
    else request.continue();
  });
  await page.click('#globe');
  await page.click('#globe-menu [data-lang="es"]');
  await until(() => held);
  await choose(page, 'fr');
  const from = host.lines.length;
  await held.continue();
  // The latest switch saves once the one before it has ended, then asks the
  // native side again.
  await until(() => {
    const calls = host.calls(from);
    const saved = calls.indexOf('save_settings');
    return saved >= 0 && calls.indexOf('get_app_info', saved) > saved;
  });
  assert.equal(stored().ui_language, 'fr');
  assert.deepEqual(host.calls(from).filter((call) => call === 'save_settings'), ['save_settings'], 'the earlier switch saves nothing');
  const shown = await page.evaluate(() => ({
    lang: document.documentElement.lang,
    rail: document.querySelector('[data-i18n="nav.model"]').textContent,
    checked: [...document.querySelectorAll('#globe-menu [aria-checked="true"]')].map((e) => e.dataset.lang),
    select: document.getElementById('ui-language').value,
  }));
  assert.deepEqual(shown, { lang: 'fr', rail: table('fr')['nav.model'], checked: ['fr'], select: 'fr' });
  assert.deepEqual(page.problems, []);
  await page.close();
});

test('the globe menu is driven from the keyboard', async () => {
  host.writeSettings({ ...SETTINGS_VIEW, ui_language: 'en' });
  const page = await host.open();
  const focused = () => page.evaluate(() => document.activeElement.dataset.lang ?? document.activeElement.id);
  await page.focus('#globe');
  await page.keyboard.press('ArrowDown');
  assert.equal(await page.$eval('#globe', (e) => e.getAttribute('aria-expanded')), 'true');
  assert.equal(await focused(), 'en', 'the checked item takes the focus');
  const steps = [['Home', ''], ['ArrowUp', 'fr'], ['ArrowDown', ''], ['End', 'fr'], ['ArrowDown', '']];
  for (const [key, expected] of steps) {
    await page.keyboard.press(key);
    assert.equal(await focused(), expected, key);
  }
  await page.keyboard.press('Escape');
  assert.deepEqual(await page.evaluate(() => [document.getElementById('globe-menu').hidden, document.activeElement.id]), [true, 'globe']);
  // A click elsewhere closes it without moving the focus anywhere new.
  await page.click('#globe');
  await page.click('#meta');
  assert.equal(await page.$eval('#globe-menu', (e) => e.hidden), true);
  assert.equal(await page.$eval('#globe', (e) => e.getAttribute('aria-expanded')), 'false');
  await page.close();
});

test('the samples card speaks the interface language from the first load and again after a switch', async () => {
  host.writeSettings({ ...START, ui_language: 'es' });
  const page = await host.open();
  await section(page, 'model');
  await page.waitForSelector('#sm-list .sm-item');
  const samples = await page.evaluate(() => window.sprelo.invoke('sample_texts'));
  assert.ok(samples.length > 0);
  const card = () => page.$$eval('#sm-list .sm-item', (items) => items.map((item) => ({
    heading: item.querySelector('h3').textContent,
    said: item.querySelector('p').textContent,
    words: item.querySelector('p bdi')?.textContent,
    buttons: [...item.querySelectorAll('button')].map((button) => button.textContent),
  })));
  const expected = (code) => samples.map((sample) => ({
    heading: table(code)[`langname.${LANGUAGE_KEY[sample.code]}`],
    said: table(code)['sm.said'].replace('{text}', sample.said),
    words: sample.said,
    buttons: [table(code)['sm.play'], table(code)['sm.write']],
  }));
  assert.deepEqual(await card(), expected('es'));
  await shoot(page, 'samples-es', '#sm-card');
  for (const code of ['fr', 'ar']) {
    await choose(page, code);
    await until(async () => JSON.stringify(await card()) === JSON.stringify(expected(code)));
    // The page saves the choice after it writes the card: the next switch, or
    // the next test's settings file, comes after that.
    await until(() => stored().ui_language === code);
    await shoot(page, `samples-${code}`, '#sm-card');
  }
  assert.deepEqual(page.problems, []);
  await page.close();
});

test('a switch asks the native side again once it is saved: the guide and the open model list in the new language', async () => {
  host.writeSettings({ ...START, ui_language: 'en' });
  const page = await host.open();
  await section(page, 'model');
  await page.click('#mm-toggle');
  await page.waitForSelector('#mm .mm-row');
  const guide = () => page.evaluate(() => [
    document.getElementById('model-guide-text').textContent, document.getElementById('model-guide-act').textContent,
  ]);
  const advised = async () => {
    const advice = await page.evaluate(() => window.sprelo.invoke('get_pair_advice', { primary: 'English', secondary: 'Urdu' }));
    assert.equal(advice.fix, 'download', 'no model here can hear Urdu');
    return [advice.message, advice.action];
  };
  let before = await guide();
  assert.deepEqual(before, await advised());
  for (const code of ['es', 'fr', 'ar']) {
    const from = host.lines.length;
    await choose(page, code);
    await until(() => stored().ui_language === code);
    // The guide shows what the native side now says, asked again as it may
    // take a moment to apply the language saved: until then it answers in the
    // language before.
    let native;
    await until(async () => {
      native = await advised();
      return JSON.stringify(await guide()) === JSON.stringify(native) && native[0] !== before[0];
    });
    before = native;
    // The list is read again after the save too.
    const calls = host.calls(from);
    assert.ok(calls.lastIndexOf('list_models') > calls.lastIndexOf('save_settings'), `${code}: ${calls.join(' ')}`);
    await shoot(page, `model-guide-${code}`, '#model-card');
  }
  assert.deepEqual(page.problems, []);
  await page.close();
});

test('the globe menu lines up every language at the same edge, Arabic in its own direction', async () => {
  for (const code of ['es', 'fr', 'ar']) {
    host.writeSettings({ ...START, ui_language: code });
    const page = await host.open();
    await page.click('#globe');
    // Where each item's label begins: its left edge left to right, its right edge right to left.
    const starts = await page.$$eval('#globe-menu [data-lang]', (items) => items.map((item) => {
      const range = document.createRange();
      range.selectNodeContents(item);
      const box = range.getBoundingClientRect();
      return Math.round(document.documentElement.dir === 'rtl' ? box.right : box.left);
    }));
    assert.ok(Math.max(...starts) - Math.min(...starts) <= 3, `${code}: ${starts}`);
    assert.equal(await page.$eval('#globe-menu [data-lang="ar"] [dir="rtl"]', (label) => label.textContent), 'العربية');
    await shoot(page, `globe-menu-${code}`, '#globe-menu');
    await page.close();
  }
  host.writeSettings(START);
});

test('the globe menu\'s follow-system item keeps its marks at the name, on one line as tall as the others', async () => {
  for (const code of ['es', 'fr', 'ar']) {
    host.writeSettings({ ...START, ui_language: code });
    const page = await host.open();
    await page.click('#globe');
    const shape = await page.$$eval('#globe-menu [data-lang]', (items) => {
      const follow = items.find((item) => item.dataset.lang === '');
      const name = follow.querySelector('bdi').getBoundingClientRect();
      // The marks around the name, each against the name's near edge.
      const marks = [...follow.textContent].flatMap((mark, at) => {
        if (mark !== '(' && mark !== ')') return [];
        const walker = document.createTreeWalker(follow, NodeFilter.SHOW_TEXT);
        let seen = 0;
        for (let node = walker.nextNode(); node; node = walker.nextNode()) {
          if (at < seen + node.data.length) {
            const range = document.createRange();
            range.setStart(node, at - seen);
            range.setEnd(node, at - seen + 1);
            const box = range.getBoundingClientRect();
            return [Math.min(Math.abs(box.left - name.right), Math.abs(box.right - name.left))];
          }
          seen += node.data.length;
        }
        return [];
      });
      return { heights: items.map((item) => Math.round(item.getBoundingClientRect().height)), marks };
    });
    assert.equal(new Set(shape.heights).size, 1, `${code}: ${shape.heights}`);
    assert.equal(shape.marks.length, 2, code);
    assert.ok(shape.marks.every((gap) => gap < 2), `${code}: ${shape.marks}`);
    await shoot(page, `globe-menu-follow-${code}`, '#globe-menu');
    await page.close();
  }
  host.writeSettings(START);
});

test('the clean-up notice follows a saved switch, its path read left to right', async () => {
  host.writeSettings({ ...START, ui_language: 'en', cleanup: { ...START.cleanup, level: 'local_llm' } });
  const page = await host.open();
  await section(page, 'cleanup');
  const notice = () => page.$eval('#cleanup-unavailable', (e) => e.textContent);
  // English first: the native side may still speak the language an earlier page saved.
  let before = null;
  for (const code of ['en', 'es', 'fr', 'ar']) {
    const from = host.lines.length;
    await choose(page, code);
    // English is on screen and in the file before the switch to it, so the
    // wait is for the page's call that saves the switch.
    await host.line((line) => line === 'call save_settings', from);
    await until(() => stored().ui_language === code);
    // Until the native side applies the language saved, it answers in the
    // language before, and the notice on screen agrees with it.
    let native;
    await until(async () => {
      native = (await page.evaluate(() => window.sprelo.invoke('get_app_info'))).local_cleanup_unavailable;
      const changed = code === 'en' ? native.startsWith('Smart-fix is not available') : native !== before;
      return changed && (await notice()) === native;
    });
    before = native;
    const path = native.match(/\u2066([^\u2069]*)\u2069/)[1];
    assert.ok(await startsAtStart(page, '#cleanup-unavailable', path), code);
    await shoot(page, `cleanup-notice-${code}`, '#cleanup-card');
  }
  assert.deepEqual(page.problems, []);
  await page.close();
  host.writeSettings(START);
});
