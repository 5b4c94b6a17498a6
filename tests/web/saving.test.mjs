// What the settings page saves: every key of a saved record is as stored or a
// change the user made and sees, however the load's reads stopped or came
// late; a save made at once that fails says so and shows what is stored; a
// restart the page starts saves what waits for Save first. A save puts its
// changes on the newest record the page knows, a tray change among them; a
// restart waits for every save on its way; the interface language the window
// shows is the one a save leaves on disk.
import { afterEach, test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import {
  FIRST_RUN_SETTINGS, Host, PASS, SETTINGS_VIEW, failingCall, holdAnswer, substitute, until
} from './lib/host.mjs';
import { section } from './lib/cards.mjs';

let host;
afterEach(() => host?.close());

// Every key the page shows holds something other than its default.
const STORED = {
  ...SETTINGS_VIEW,
  hotkey: { vk: 165, vk2: 163, toggle: true },
  model: 'ggml-tiny.bin',
  cleanup: { level: 'byo', remove_fillers: false, spoken_punctuation: false, format_times: false, strip_typographic_dashes: false },
  primary_language: 'Urdu',
  secondary_language: 'English',
  history_enabled: true,
  byo: { cleanup: true, stt: true, timeout_ms: 12000 },
  instant_capture: true,
  pill: { shows: 'wave', scale_percent: 75 },
  theme: 'dark',
};
const HISTORY = JSON.stringify([{ at_unix_secs: 1700000000, text: 'Kept words' }]);
const IN_USE = 'settings.json is in use';
const SAVE_FAILED = `Couldn't save: ${IN_USE}`;
const RESTART = { applied_live: false, needs_restart: false, warning: null, restart_requested: true };

const footer = (page) => page.$eval('#status', (line) => [line.textContent, line.className]);
const saidFailed = async (page) => {
  await page.waitForFunction(() => document.getElementById('status').textContent.startsWith("Couldn't save"));
  assert.deepEqual(await footer(page), [SAVE_FAILED, 'status show err']);
};

// One edit waiting for Save, then Save, landed.
async function saveOneEdit(page) {
  await page.select('#pill-shows', 'both');
  await page.click('#save');
  await until(() => host.settings().pill.shows === 'both');
  return { pill: { ...STORED.pill, shows: 'both' } };
}

// A switch of the interface language (which writes the page again), an edit
// waiting for Save, the theme (saved at once with the record on screen), then
// another edit and Save.
async function editThemeLanguageSave(page) {
  await page.select('#ui-language', 'fr');
  await until(() => host.settings().ui_language === 'fr');
  await page.select('#lang-secondary', 'Spanish');
  await page.select('#theme', 'light');
  await until(() => host.settings().theme === 'light');
  return { ...(await saveOneEdit(page)), secondary_language: 'Spanish', theme: 'light', ui_language: 'fr' };
}

async function useAutoAnsweredWithRestart(page) {
  await page.select('#lang-secondary', 'Spanish');
  await section(page, 'model');
  await page.$eval('#use-auto', (button) => button.click());
}

const cases = [
  { name: 'the load ran whole', act: editThemeLanguageSave },
  {
    name: 'the model status failed once, so the load stopped before the cards',
    open: { prepare: (p) => substitute(p, { get_model_status: failingCall(1, IN_USE) }) },
    act: editThemeLanguageSave,
  },
  {
    name: "the history's read of the settings failed once, so the load stopped before the endpoints",
    open: { prepare: (p) => substitute(p, { get_settings: failingCall(2, IN_USE) }) },
    act: editThemeLanguageSave,
  },
  {
    name: 'the history failed once',
    open: { prepare: (p) => substitute(p, { get_history: failingCall(1, 'history.json is in use') }) },
    act: editThemeLanguageSave,
  },
  {
    name: 'the endpoint failed once',
    open: { prepare: (p) => substitute(p, { get_byo: failingCall(1, 'no credential store') }) },
    act: editThemeLanguageSave,
  },
  {
    name: 'the custom words are held, so the load is still running',
    open: { prepare: (p) => holdAnswer(p, 'get_dictionary'), ready: false },
    loaded: (page) => page.waitForFunction(() => window.__releaseAnswer),
    act: editThemeLanguageSave,
  },
  {
    name: 'a tray change written while the load ran, read before its event',
    open: { prepare: (p) => holdAnswer(p, 'get_dictionary'), ready: false },
    loaded: async (page) => {
      await page.waitForFunction(() => window.__releaseAnswer);
      host.writeSettings({ ...STORED, hotkey: { ...STORED.hotkey, toggle: false } });
      await page.evaluate(() => window.__releaseAnswer());
      await page.waitForFunction(() => document.getElementById('meta').textContent.includes('settings.json'));
    },
    act: async (page) => ({ ...(await saveOneEdit(page)), hotkey: { ...STORED.hotkey, toggle: false } }),
  },
  {
    name: 'History switched off, its save failing once',
    open: { prepare: (p) => substitute(p, { save_settings: failingCall(1, IN_USE) }) },
    act: async (page) => {
      await section(page, 'history');
      page.on('dialog', (dialog) => dialog.accept());
      await page.$eval('#h-enabled', (box) => box.click());
      await saidFailed(page);
      assert.equal(await page.$eval('#h-enabled', (box) => box.checked), true);
      const changed = await saveOneEdit(page);
      assert.ok(existsSync(join(host.dataDir, 'history.json')), 'the history is kept');
      return changed;
    },
  },
  {
    name: 'History switched on, its save failing once',
    stored: { ...STORED, history_enabled: false },
    open: { prepare: (p) => substitute(p, { save_settings: failingCall(1, IN_USE) }) },
    act: async (page) => {
      await section(page, 'history');
      await page.$eval('#h-enabled', (box) => box.click());
      await saidFailed(page);
      assert.equal(await page.$eval('#h-enabled', (box) => box.checked), false);
      return saveOneEdit(page);
    },
  },
  {
    name: 'the theme, its save failing once',
    open: { prepare: (p) => substitute(p, { save_settings: failingCall(1, IN_USE) }) },
    act: async (page) => {
      await page.select('#theme', 'light');
      await saidFailed(page);
      assert.deepEqual(await page.$eval('#theme', (select) => [select.value, document.documentElement.dataset.theme]), ['dark', 'dark']);
      return saveOneEdit(page);
    },
  },
  {
    name: "the guide's language and history choices, their saves failing once each",
    stored: { ...FIRST_RUN_SETTINGS, primary_language: 'French' },
    open: { prepare: (p) => substitute(p, { save_settings: failingCall(1, IN_USE) }) },
    act: async (page) => {
      await page.select('#fr-primary', 'Hindi');
      await saidFailed(page);
      assert.equal(await page.$eval('#fr-primary', (select) => select.value), 'French');
      await page.$eval('#fr-history', (box) => box.click());
      await until(() => host.settings().history_enabled === true);
      return { history_enabled: true };
    },
  },
  {
    name: 'a model choice answered with a restart saves the edit waiting for Save first',
    open: { prepare: (p) => substitute(p, { use_auto_model: RESTART }) },
    act: async (page) => {
      const from = host.lines.length;
      await useAutoAnsweredWithRestart(page);
      await host.line((line) => line === 'restart', from);
      const calls = host.calls(from);
      assert.ok(calls.indexOf('save_settings') >= 0 && calls.indexOf('save_settings') < calls.indexOf('restart_app'), calls.join());
      return { secondary_language: 'Spanish' };
    },
  },
  {
    name: 'a model choice answered with a restart, the save of the edit failing',
    open: { prepare: (p) => substitute(p, { use_auto_model: RESTART, save_settings: failingCall(1, IN_USE) }) },
    act: async (page) => {
      const from = host.lines.length;
      await useAutoAnsweredWithRestart(page);
      await saidFailed(page);
      await page.waitForFunction(() => !document.getElementById('mm-restart-row').hidden);
      assert.equal(host.calls(from).includes('restart_app'), false);
      assert.equal(await page.$eval('#save', (button) => button.disabled), false, 'the edit still waits for Save');
      return {};
    },
  },
  {
    name: 'a model chosen, then the read of the settings after it failing',
    open: {
      prepare: (p) => {
        let failNext = false;
        return substitute(p, {
          use_auto_model: () => {
            host.writeSettings({ ...host.settings(), model: null });
            failNext = true;
            return { applied_live: false, needs_restart: false, warning: null, restart_requested: false };
          },
          get_settings: () => {
            if (!failNext) return PASS;
            failNext = false;
            throw new Error(IN_USE);
          },
        });
      },
    },
    act: async (page) => {
      await section(page, 'model');
      await page.$eval('#use-auto', (button) => button.click());
      await page.waitForFunction((said) => document.getElementById('mm-status').textContent.includes(said), {}, IN_USE);
      return { ...(await saveOneEdit(page)), model: null };
    },
  },
];

// Each case on a host of its own over its stored record and a history: the
// case acts on the page and answers what it changed, and the file holds the
// stored record with those changes.
async function runCases(t, table) {
  for (const c of table) {
    await t.test(c.name, async () => {
      const stored = c.stored ?? STORED;
      host = await Host.start(stored, { files: { 'history.json': HISTORY } });
      try {
        const page = await host.open(c.open);
        await c.loaded?.(page);
        const changed = await c.act(page);
        assert.deepEqual(host.settings(), { ...stored, ...changed });
        assert.deepEqual(page.problems, []);
        await page.evaluate(() => window.__releaseAnswer?.());
      } finally {
        await host.close();
        host = undefined;
      }
    });
  }
}

test('every key a save writes is as stored or a change the user made and sees', (t) => runCases(t, cases));

// A save that `start` begins, its read of the record held until the page has
// taken the record the tray saved at the input lines `tray` (`taken` tells it
// has); `landed` tells the save has landed.
function trayWhileSaveReads({ start, tray, taken, landed, changed }) {
  return async (page) => {
    await page.evaluate(() => window.__holdNextAnswer('get_settings'));
    await start(page);
    await page.waitForFunction(() => window.__releaseAnswer);
    for (const line of tray) host.send(line);
    await page.waitForFunction(taken);
    await page.evaluate(() => window.__releaseAnswer());
    await until(landed);
    return changed;
  };
}

const trayCases = [
  {
    name: 'History switched off in the tray while Save reads the record',
    start: async (page) => {
      await page.select('#pill-shows', 'both');
      await page.click('#save');
    },
    tray: ['answer yes', 'tray history:enabled'],
    taken: () => !document.getElementById('h-enabled').checked,
    landed: () => host.settings().pill.shows === 'both',
    changed: { pill: { ...STORED.pill, shows: 'both' }, history_enabled: false },
  },
  {
    name: 'toggle mode turned on in the tray while a theme change reads the record',
    stored: { ...STORED, hotkey: { ...STORED.hotkey, toggle: false } },
    start: (page) => page.select('#theme', 'light'),
    tray: ['tray mode:toggle'],
    taken: () => document.getElementById('hk-toggle').checked,
    landed: () => host.settings().theme === 'light',
    changed: { theme: 'light', hotkey: { ...STORED.hotkey, toggle: true } },
  },
].map((c) => ({ name: c.name, stored: c.stored, open: { prepare: (p) => holdAnswer(p) }, act: trayWhileSaveReads(c) }));

test('a save puts its changes on the newest record the page knows, a tray change made while it read',
  (t) => runCases(t, trayCases));

// Saving `changed`, which `start` begins, held at the answer to `holds` while
// a model choice is answered with a restart; then the answer goes on. The
// restart comes after the save, on the file the window shows.
function restartWhileSaving({ holds, start, changed }) {
  return async (page) => {
    await page.evaluate((command) => window.__holdNextAnswer(command), holds);
    await start(page);
    await page.waitForFunction(() => window.__releaseAnswer);
    const from = host.lines.length;
    await section(page, 'model');
    await page.$eval('#use-auto', (button) => button.click());
    // The model card says it restarts (in the language on screen).
    await page.waitForFunction(() => document.getElementById('mm-status').classList.contains('ok'));
    await page.evaluate(() => window.__releaseAnswer());
    await host.line((line) => line === 'restart', from);
    const calls = host.calls(from);
    const saved = calls.lastIndexOf('save_settings');
    assert.ok(saved >= 0 && saved < calls.indexOf('restart_app'), calls.join());
    return changed;
  };
}

const restartCases = [
  {
    name: 'Save clicked, its read still answered',
    holds: 'get_settings',
    start: async (page) => {
      await page.select('#pill-shows', 'both');
      await page.click('#save');
    },
    changed: { pill: { ...STORED.pill, shows: 'both' } },
  },
  {
    name: 'the theme chosen, its read still answered',
    holds: 'get_settings',
    start: (page) => page.select('#theme', 'light'),
    changed: { theme: 'light' },
  },
  {
    name: 'the interface language chosen, the page still being written again',
    holds: 'get_history',
    start: (page) => page.select('#ui-language', 'fr'),
    changed: { ui_language: 'fr' },
  },
].map((c) => ({
  name: c.name,
  open: {
    prepare: async (p) => {
      await substitute(p, { use_auto_model: RESTART });
      await holdAnswer(p);
    },
  },
  act: restartWhileSaving(c),
}));

test('a restart the page starts waits for every save on its way', (t) => runCases(t, restartCases));

// Then an edit and Save: the language the window shows is written with it.
async function saveShowsLanguage(page) {
  const changed = await saveOneEdit(page);
  assert.equal(await page.evaluate(() => document.documentElement.lang), 'fr');
  return { ...changed, ui_language: 'fr' };
}

const languageCases = [
  {
    name: 'its own save failing',
    open: { prepare: (p) => substitute(p, { save_settings: failingCall(1, IN_USE) }) },
    act: async (page) => {
      await page.select('#ui-language', 'fr');
      await page.waitForFunction(() => document.getElementById('status').classList.contains('warn'));
      assert.equal(host.settings().ui_language, 'en');
      return saveShowsLanguage(page);
    },
  },
  {
    name: 'chosen before the record was read',
    open: { prepare: (p) => holdAnswer(p, 'get_settings'), ready: false },
    act: async (page) => {
      await page.waitForFunction(() => window.__releaseAnswer);
      await page.select('#ui-language', 'fr');
      // The switch has ended once the page is in French: with no record, it draws nothing more.
      await page.waitForFunction(() => document.documentElement.lang === 'fr');
      await page.evaluate(() => window.__releaseAnswer());
      await page.waitForFunction(() => document.getElementById('meta').textContent.includes('settings.json'));
      return saveShowsLanguage(page);
    },
  },
];

test('after a save the file holds the interface language the window shows', (t) => runCases(t, languageCases));
