// The settings page's frame: the rail, the status line and its poll, Save and
// how its outcome is told, a tray change taken into the record being edited,
// the theme, sizes, the rating ask and unload.
import { afterEach, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import {
  FIRST_RUN_SETTINGS, Host, SETTINGS_VIEW, holdAnswer, statusLineShown, substitute, text, until, visible
} from './lib/host.mjs';
import { section } from './lib/cards.mjs';

let host;
afterEach(() => host?.close());

const shownCards = (page) => page.$$eval('[data-sec]', (cards) => cards.filter((c) => !c.hidden).map((c) => c.id));

test('the rail shows one section at a time, by click or by key', async () => {
  host = await Host.start(SETTINGS_VIEW);
  const page = await host.open();
  assert.deepEqual(await shownCards(page), ['lang-card']);
  await section(page, 'model');
  assert.deepEqual(await shownCards(page), ['model-card', 'st-card', 'sm-card']);
  await page.focus('[data-go="history"]');
  await page.keyboard.press('Enter');
  assert.deepEqual(await shownCards(page), ['vn-card', 'history-card']);
  await page.focus('[data-go="about"]');
  await page.keyboard.press('Space');
  assert.deepEqual(await shownCards(page), ['about-card']);
  assert.deepEqual(await page.$$eval('#nav .on', (items) => items.map((i) => i.dataset.go)), ['about']);
  assert.deepEqual(page.problems, []);
  await page.close();
});

test('the status line tells the native sentence, runs its fix, and is polled every two seconds', async () => {
  host = await Host.start(SETTINGS_VIEW);
  const page = await host.open();
  const report = await page.evaluate(() => window.sprelo.invoke('get_status'));
  assert.equal(report.fix, 'download_model');
  // The status line is the load's last step, after the meta line that open waits for.
  await page.waitForFunction((sentence) => document.getElementById('status-line').textContent === sentence, {}, report.sentence);
  assert.deepEqual(await page.$eval('#status-line', (b) => [b.className, b.disabled, b.hidden]), ['status-line fix', false, false]);
  await page.click('#status-line');
  assert.deepEqual(await shownCards(page), ['model-card', 'st-card', 'sm-card']);
  await page.close();
});

test('a second load, after the first run, wires nothing again: still one poll every two seconds', async () => {
  host = await Host.start(FIRST_RUN_SETTINGS);
  // A model on disk opens the guide at the hotkey step; its proof leads to Done.
  // Each repeating timer the page starts is noted, with its period.
  const page = await host.open({
    prepare: async (p) => {
      await substitute(p, {
        get_model_status: {
          has_stt_model: true,
          recommended: { id: 'whisper-base-en', file: 'ggml-base.en.bin', bytes: 147964211, reason: 'it fits', present: true },
          hardware: { total_ram_mb: 8192, logical_cores: 4, cpu_class: 'mid', cpu_measured: true },
        },
      });
      await p.evaluateOnNewDocument(() => {
        const start = window.setInterval;
        window.repeating = [];
        window.setInterval = (run, ms, ...rest) => {
          window.repeating.push([run.name, ms]);
          return start(run, ms, ...rest);
        };
      });
    },
  });
  await page.waitForFunction(() => !document.getElementById('fr-step-hotkey').hidden);
  host.emit('hotkey-test-fired', { shifted: false });
  await page.waitForFunction(() => !document.getElementById('fr-next').disabled);
  await page.click('#fr-next');
  const beforeDone = host.lines.length;
  await page.click('#fr-done');
  // The second load ends by asking for the status, right after the pair
  // advice; the first load's poll asks too, and may ask in between. Three
  // questions after the advice, the poll has asked again after the second
  // load's own question.
  await host.line((line) => line === 'call get_pair_advice', beforeDone);
  const advised = host.lines.indexOf('call get_pair_advice', beforeDone);
  await until(() => host.calls(advised).filter((call) => call === 'get_status').length >= 3);
  assert.equal(host.settings().first_run_done, true);
  assert.deepEqual([await visible(page, '#nav'), await visible(page, '#firstrun')], [true, false]);
  assert.deepEqual(await page.evaluate(() => window.repeating), [['refreshStatusLine', 2000]]);
  assert.deepEqual(page.problems, []);
  await page.close();
});

test('Save writes the custom words, then the record, and tells its outcome', async () => {
  host = await Host.start(SETTINGS_VIEW);
  const page = await host.open();
  assert.equal(await page.$eval('#save', (b) => b.disabled), true);
  await page.select('#lang-secondary', 'French');
  assert.equal(await page.$eval('#save', (b) => b.disabled), false);
  const from = host.lines.length;
  await page.click('#save');
  await page.waitForFunction(() => document.getElementById('status').textContent !== '');
  assert.deepEqual(host.calls(from).filter((call) => call.startsWith('save_')), ['save_dictionary', 'save_settings']);
  assert.equal(host.settings().secondary_language, 'French');
  assert.equal(await text(page, '#status'), 'Saved');
  assert.equal(await page.$eval('#save', (b) => b.disabled), true);
  // An "ok" text fades: its class goes back to plain "status".
  await page.waitForFunction(() => document.getElementById('status').className === 'status');
  await page.close();
});

test('a failed Save says why and keeps the edits for another try', async () => {
  host = await Host.start(SETTINGS_VIEW);
  const page = await host.open({ prepare: (p) => substitute(p, { save_settings: () => { throw new Error('disk full'); } }) });
  await page.select('#lang-secondary', 'Arabic');
  await page.click('#save');
  await page.waitForFunction(() => document.getElementById('status').textContent !== '');
  assert.deepEqual(await page.$eval('#status', (s) => [s.textContent, s.className]), ["Couldn't save: disk full", 'status show err']);
  assert.equal(await page.$eval('#save', (b) => b.disabled), false);
  assert.equal(host.settings().secondary_language, null);
  await page.close();
});

test('custom words the page has not read are never saved over: their card says so and "Add a word" is off', async (t) => {
  const stored = JSON.stringify({ entries: [{ canonical: 'Ghalib', heard: ['galib'] }] }, null, 2);
  const unread = 'The custom words have not been read. Save leaves them as they are.';
  const cases = [
    {
      name: 'the read failed',
      // The file is held open by another program while the page loads.
      open: { prepare: (p) => substitute(p, { get_dictionary: () => { throw new Error('the file is in use'); } }) },
      card: 'The custom words could not be read: the file is in use. Save leaves them as they are.',
    },
    {
      name: 'the load stopped before them',
      open: { prepare: (p) => substitute(p, { get_model_status: () => { throw new Error('settings.json is in use'); } }) },
      card: unread,
    },
    {
      name: 'Save was pressed before the read answered',
      open: { prepare: (p) => holdAnswer(p, 'get_dictionary'), ready: false },
      loaded: (page) => page.waitForFunction(() => window.__releaseAnswer),
      card: unread,
      // The answer, once it comes, is the list Save writes from then on.
      then: async (page) => {
        await page.evaluate(() => window.__releaseAnswer());
        await page.waitForFunction(() => document.querySelector('#dict-list .dict-canon')?.value === 'Ghalib');
        assert.equal(await page.$eval('#dict-add', (b) => b.disabled), false);
      },
    },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      host = await Host.start(SETTINGS_VIEW, { files: { 'dictionary.json': stored } });
      try {
        const page = await host.open(c.open);
        await c.loaded?.(page);
        await page.select('#lang-secondary', 'French');
        await page.click('#save');
        await page.waitForFunction(() => document.getElementById('status').textContent === 'Saved');
        assert.equal(host.settings().secondary_language, 'French');
        assert.equal(readFileSync(join(host.dataDir, 'dictionary.json'), 'utf8'), stored);
        await section(page, 'cleanup');
        assert.equal(await text(page, '#dict-list'), c.card);
        assert.equal(await page.$eval('#dict-add', (b) => b.disabled), true);
        await c.then?.(page);
        assert.deepEqual(page.problems, []);
      } finally {
        await host.close();
        host = undefined;
      }
    });
  }
});

test('a change the tray saved is taken into the record being edited, so Save keeps it', async () => {
  host = await Host.start({ ...SETTINGS_VIEW, primary_language: 'English', secondary_language: 'Urdu' });
  const page = await host.open();
  // An edit waiting for Save, made while the tray swaps the languages and changes the hotkey mode.
  await section(page, 'hotkey');
  await page.$eval('#hk-instant', (box) => box.click());
  assert.equal(await page.$eval('#save', (b) => b.disabled), false);
  const traySaved = { ...host.settings(), primary_language: 'Urdu', secondary_language: 'English', hotkey: { vk: 163, vk2: null, toggle: true } };
  host.writeSettings(traySaved);
  host.emit('settings-changed', traySaved);
  await page.waitForFunction(() => document.getElementById('lang-primary').value === 'Urdu');
  await page.click('#save');
  await page.waitForFunction(() => document.getElementById('status').textContent === 'Saved');
  const saved = host.settings();
  assert.deepEqual([saved.primary_language, saved.secondary_language, saved.hotkey.toggle, saved.instant_capture], ['Urdu', 'English', true, true]);
  await page.close();
});

test('an edit made while Save is on its way waits for the next Save, and a later tray change does not take it back', async () => {
  host = await Host.start({ ...SETTINGS_VIEW, primary_language: 'English', secondary_language: 'Urdu' });
  const page = await host.open();
  // The first Save's record is held on its way to the native side until an
  // edit has been made after it.
  let held = null;
  const isSave = (request) => request.url().endsWith('/__sprelo/call') && JSON.parse(request.postData()).cmd === 'save_settings';
  await page.setRequestInterception(true);
  page.on('request', (request) => {
    if (!held && isSave(request)) held = request;
    else request.continue();
  });
  await page.select('#lang-secondary', 'French');
  await page.click('#save');
  await until(() => held);
  await section(page, 'hotkey');
  await page.$eval('#hk-instant', (box) => box.click());
  await held.continue();
  await page.waitForFunction(() => document.getElementById('status').textContent === 'Saved');
  assert.deepEqual([host.settings().secondary_language, host.settings().instant_capture], ['French', false]);
  assert.equal(await page.$eval('#save', (b) => b.disabled), false, 'the edit still waits for Save');

  // The tray changes the hotkey mode; the file it saved has instant capture off, as the page sent it.
  const traySaved = { ...host.settings(), hotkey: { vk: 163, vk2: null, toggle: true } };
  host.writeSettings(traySaved);
  host.emit('settings-changed', traySaved);
  await page.waitForFunction(() => document.getElementById('hk-toggle').checked);
  const saved = page.waitForResponse((response) => isSave(response.request()));
  await page.click('#save');
  await saved;
  const after = host.settings();
  assert.deepEqual([after.secondary_language, after.hotkey.toggle, after.instant_capture], ['French', true, true]);
  assert.deepEqual(page.problems, []);
  await page.close();
});

test('the theme attribute chooses the palette whatever the system prefers', async () => {
  host = await Host.start({ ...SETTINGS_VIEW, theme: 'dark' });
  const page = await host.open();
  const background = () => page.evaluate(() => getComputedStyle(document.body).backgroundColor);
  assert.equal(await page.evaluate(() => document.documentElement.dataset.theme), 'dark');
  assert.equal(await background(), 'rgb(13, 14, 19)');
  await page.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: 'dark' }]);
  await page.select('#theme', 'light');
  assert.equal(await background(), 'rgb(245, 245, 248)');
  await page.select('#theme', 'system');
  assert.equal(await page.evaluate(() => document.documentElement.hasAttribute('data-theme')), false);
  assert.equal(await background(), 'rgb(13, 14, 19)');
  await page.close();
});

test('sizes are decimal megabytes below a gigabyte and gigabytes with two decimals above', async () => {
  host = await Host.start(SETTINGS_VIEW);
  const cases = [[999_999_999, '1000 MB'], [1e9, '1.00 GB'], [147_964_211, '148 MB'], [0, '0 MB'], [1_624_555_275, '1.62 GB']];
  // Each size as the first tag of a model row.
  const rows = cases.map(([bytes], i) => ({
    id: `m${i}`, file: `m${i}.bin`, bytes, multilingual: true, bundled: false, integrity: 'Missing',
    selected: false, accuracy: [], own_pick: true, fit: null, fit_reason: null,
  }));
  const page = await host.open({ prepare: (p) => substitute(p, { list_models: rows }) });
  await statusLineShown(page);
  await section(page, 'model');
  await page.click('#mm-toggle');
  await page.waitForSelector('#mm .mm-row');
  const shown = await page.$$eval('#mm .mm-row .tag:first-child', (tags) => tags.map((tag) => tag.textContent));
  assert.deepEqual(shown, cases.map(([, size]) => size));
  await page.close();
});

test('the rating is asked once, five seconds after loading, and the armed flags go off at unload', async () => {
  host = await Host.start(SETTINGS_VIEW);
  const page = await host.open();
  await page.bringToFront();
  await until(() => host.calls().includes('maybe_ask_rating'), 8000);
  const from = host.lines.length;
  await page.close({ runBeforeUnload: true });
  await until(() => ['arm_self_test', 'arm_try_it', 'arm_hotkey_test'].every((c) => host.calls(from).includes(c)));

  // A window without the focus asks nothing: its five seconds up, it finds it
  // has no focus.
  const later = host.lines.length;
  const unfocused = await host.open({
    prepare: (p) => p.evaluateOnNewDocument(() => {
      document.hasFocus = () => {
        window.focusAsked = true;
        return false;
      };
    }),
  });
  await unfocused.waitForFunction(() => window.focusAsked);
  assert.equal(host.calls(later).includes('maybe_ask_rating'), false);
  await unfocused.close();
});

test('the restart notice asks for nothing more than a restart', async () => {
  host = await Host.start(SETTINGS_VIEW);
  let outcome = { applied_live: false, needs_restart: true, warning: null, restart_requested: false };
  // Without pair advice, a save's warning shows in the languages card.
  const page = await host.open({
    prepare: (p) => substitute(p, {
      restart_app: null,
      save_settings: () => outcome,
      get_pair_advice: () => { throw new Error('no advice'); },
    }),
  });
  await statusLineShown(page);
  await page.select('#lang-secondary', 'French');
  await page.click('#save');
  await page.waitForFunction(() => document.getElementById('restart-notice').classList.contains('show'));
  assert.equal(await visible(page, '#restart-btn'), true);
  await page.click('#restart-btn');
  assert.equal(await page.$eval('#restart-btn', (b) => b.disabled), true);
  outcome = { applied_live: true, needs_restart: false, warning: 'English-only model.', restart_requested: false };
  await page.select('#lang-secondary', 'Spanish');
  await page.click('#save');
  await page.waitForFunction(() => !document.getElementById('restart-notice').classList.contains('show'));
  assert.equal(await visible(page, '#restart-notice'), false);
  assert.deepEqual(await page.$eval('#lang-warning', (e) => [e.textContent, e.classList.contains('show')]), ['English-only model.', true]);
  await page.close();
});

test('texts from elsewhere, a dictation or a native sentence, are shown as text and run nothing', async (t) => {
  const XSS = '<img src=x onerror="window.__pwned=1">';
  host = await Host.start({ ...SETTINGS_VIEW, history_enabled: true }, {
    files: { 'history.json': JSON.stringify([{ at_unix_secs: 1765700000, text: XSS }]) },
  });
  const page = await host.open({ prepare: (p) => substitute(p, { get_status: { ready: false, sentence: XSS, fix: null } }) });
  await statusLineShown(page);
  assert.equal(await text(page, '#status-line'), XSS);
  const list = await page.$('#h-list');
  if (list === null) {
    t.skip('the history card is not built in this page');
  } else {
    await page.waitForFunction((x) => document.getElementById('h-list').textContent.includes(x), {}, XSS);
  }
  assert.equal(await page.$('img'), null);
  assert.equal(await page.evaluate(() => window.__pwned), undefined);
  await page.close();
});
