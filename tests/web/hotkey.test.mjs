// The Hotkey card: a new hotkey captured from key events sent through the
// browser's input protocol, and the modifier edges the page reports while it
// has the focus.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { Host, SETTINGS_VIEW, statusLineShown, until } from './lib/host.mjs';
import { section, shoot } from './lib/cards.mjs';

const SAVE_HINT = 'Press Save to apply. This takes effect immediately, no restart.';
const STANDING_HINT = 'Hold one or two modifier keys. Avoid Alt (opens menus) and Shift (Shift dictates in your other language).';
let host;
before(async () => { host = await Host.start({ ...SETTINGS_VIEW, hotkey: { vk: 162, vk2: 91, toggle: false } }); });
after(() => host.close());

// The settings page once its load has ended.
async function open() {
  const page = await host.open();
  await statusLineShown(page);
  return page;
}

const card = (page) => page.evaluate(() => ({
  row: document.getElementById('hotkey').textContent,
  button: document.getElementById('hk-capture').textContent,
  capturing: document.getElementById('hk-capture').classList.contains('capturing'),
  hint: document.getElementById('hk-hint').textContent,
  dirty: !document.getElementById('save').disabled,
}));

test('a capture takes one or two modifiers, refuses other keys and cancels on Escape', async () => {
  const rows = [
    { name: 'one modifier', keys: ['ControlRight'], row: 'Right Ctrl (hold)', hint: SAVE_HINT, saved: [163, null] },
    { name: 'a chord of two', keys: ['ControlLeft', 'MetaLeft'], row: 'Left Ctrl + Left Win (hold)', hint: SAVE_HINT, saved: [162, 91] },
    { name: 'a third key is ignored', keys: ['ControlLeft', 'MetaLeft', 'AltLeft'], row: 'Left Ctrl + Left Win (hold)', hint: SAVE_HINT, saved: [162, 91] },
    { name: 'Right Alt warns', keys: ['AltRight'], row: 'Right Alt (hold)', hint: "Alt combinations can open an app's menu bar when you release the key.", saved: [165, null] },
    { name: 'Shift warns', keys: ['ControlLeft', 'ShiftLeft'], row: 'Left Ctrl + Left Shift (hold)', hint: 'Shift is used to dictate in your other language, and Ctrl+Shift collides with the Windows language switch.', saved: [162, 160] },
    { name: 'a letter is refused', keys: ['KeyA'], still: true },
    { name: 'Escape cancels', keys: ['ControlLeft'], escape: true },
  ];
  const page = await open();
  await section(page, 'hotkey');
  for (const row of rows) {
    const start = await card(page);
    const from = host.lines.length;
    await page.click('#hk-capture');
    assert.deepEqual({ ...(await card(page)), row: undefined }, {
      row: undefined, button: 'Press your keys…', capturing: true,
      hint: 'Hold the key or chord you want, then let go. Escape cancels.', dirty: false,
    }, row.name);
    await page.focus('#hk-capture');
    for (const key of row.keys) await page.keyboard.down(key);
    if (row.escape) await page.keyboard.press('Escape');
    await page.evaluate(() => window.sprelo.invoke('get_status'));
    // Keys pressed while choosing are never reported as key edges.
    if (!row.escape) assert.deepEqual(host.calls(from).filter((c) => c === 'page_key_edge'), [], row.name);
    for (const key of [...row.keys].reverse()) await page.keyboard.up(key);
    const after = await card(page);
    if (row.still) {
      assert.deepEqual(after, { ...start, button: 'Press your keys…', capturing: true, hint: 'Hold the key or chord you want, then let go. Escape cancels.' }, row.name);
      await page.keyboard.press('Escape');
    } else if (row.escape) {
      assert.deepEqual(after, { ...start, hint: STANDING_HINT }, row.name);
    } else {
      assert.deepEqual(after, { row: row.row, button: 'Change hotkey', capturing: false, hint: row.hint, dirty: true }, row.name);
      if (row.name === 'a chord of two') await shoot(page, 'card-hotkey', '#hk-card');
      await page.click('#save');
      await page.waitForFunction(() => document.getElementById('status').textContent.startsWith('Saved'), { timeout: 60000 });
      const stored = host.settings().hotkey;
      assert.deepEqual([stored.vk, stored.vk2], row.saved, row.name);
    }
  }
  assert.deepEqual(page.problems, []);
  await page.close();
});

test('with the page in front, modifier edges reach the native side', async () => {
  const page = await host.open();
  await section(page, 'hotkey');
  await page.focus('#hk-toggle');
  const edges = [];
  page.on('request', (request) => {
    const body = request.postData();
    if (body?.includes('page_key_edge')) edges.push(JSON.parse(body).args);
  });
  const from = host.lines.length;
  await page.keyboard.down('ControlLeft');
  // An auto-repeat sends nothing more.
  await page.keyboard.down('ControlLeft');
  await page.keyboard.press('KeyA');
  await page.keyboard.up('ControlLeft');
  await page.keyboard.down('MetaRight');
  await page.keyboard.up('MetaRight');
  await host.line((l) => l === 'call page_key_edge', from);
  await until(() => host.calls(from).filter((c) => c === 'page_key_edge').length === 4);
  await until(() => edges.length === 4);
  assert.deepEqual(edges, [
    { vk: 0xa2, down: true }, { vk: 0xa2, down: false }, { vk: 0x5c, down: true }, { vk: 0x5c, down: false },
  ]);
  await page.close();
});

test('the pill, clean-up and custom-word choices wait for Save, the theme does not', async () => {
  host.writeSettings({ ...SETTINGS_VIEW, pill: { shows: 'both', scale_percent: 60 }, theme: 'system' });
  const page = await open();
  const SMALL = 'At this size the pill shows the sound level instead of the language label, if the label would be too small to read on your display.';
  const WAVE = 'The language is not shown, so nothing says which language a dictation is being transcribed as at the moment you press.';
  const LANGUAGE = 'The sound level is not shown, so nothing says the microphone is hearing you.';
  await section(page, 'appearance');
  const appearance = () => page.evaluate(() => ({
    size: document.getElementById('pill-size').value,
    sizeLabel: document.getElementById('pill-size').selectedOptions[0].textContent,
    note: document.getElementById('pill-note').textContent,
  }));
  const rows = [
    { shows: null, size: null, expected: { size: '60', sizeLabel: '60%', note: SMALL } },
    { shows: 'wave', size: null, expected: { size: '60', sizeLabel: '60%', note: WAVE } },
    { shows: 'language', size: '75', expected: { size: '75', sizeLabel: 'Small', note: `${LANGUAGE} ${SMALL}` } },
    { shows: null, size: '125', expected: { size: '125', sizeLabel: 'Normal', note: LANGUAGE } },
  ];
  for (const row of rows) {
    if (row.shows) await page.select('#pill-shows', row.shows);
    if (row.size) await page.select('#pill-size', row.size);
    assert.deepEqual(await appearance(), row.expected, JSON.stringify(row));
  }
  // The theme is written at once, and what waits for Save still waits.
  await page.select('#theme', 'dark');
  assert.equal(await page.evaluate(() => document.documentElement.dataset.theme), 'dark');
  await until(() => host.settings().theme === 'dark');
  assert.equal(host.settings().pill.scale_percent, 125, 'the theme save writes the record on screen');
  assert.equal(await page.$eval('#save', (e) => e.disabled), false);
  await shoot(page, 'card-appearance', '#app-card');

  await section(page, 'cleanup');
  const { entries: before } = await page.evaluate(() => window.sprelo.invoke('get_dictionary'));
  await page.select('#cleanup-level', 'byo');
  assert.equal(await page.$eval('#byo-panel', (e) => e.hidden), false);
  await page.click('#c-fillers');
  await page.click('#dict-add');
  assert.equal(await page.evaluate(() => document.activeElement.className), 'dict-canon');
  await page.keyboard.type('Ghalib');
  const row = (n) => `#dict-list .dict-row:nth-child(${before.length + n})`;
  await page.type(`${row(1)} .dict-heard`, '  Galib , ,  gha lib ');
  await page.click('#dict-add');
  await page.click('#dict-add');
  await page.type(`${row(3)} .dict-canon`, 'Karachi');
  await page.click(`${row(2)} button`);
  await shoot(page, 'section-cleanup');
  await page.click('#save');
  await page.waitForFunction(() => document.getElementById('status').textContent.startsWith('Saved'), { timeout: 60000 });
  const saved = host.settings();
  assert.deepEqual([saved.cleanup.level, saved.byo.cleanup, saved.cleanup.remove_fillers], ['byo', true, !SETTINGS_VIEW.cleanup.remove_fillers]);
  assert.deepEqual(await page.evaluate(() => window.sprelo.invoke('get_dictionary')), {
    entries: [...before, { canonical: 'Ghalib', heard: ['galib', 'gha lib'] }, { canonical: 'Karachi', heard: [] }],
  });

  // The page host has no local model server beside it, as a copy without
  // llama-server: choosing the local model says so, and only then.
  const unavailable = () => page.$eval('#cleanup-unavailable', (e) => [e.classList.contains('show'), e.textContent]);
  assert.deepEqual(await unavailable(), [false, '']);
  await page.select('#cleanup-level', 'local_llm');
  const [shown, text] = await unavailable();
  assert.equal(shown, true);
  assert.match(text, /^Smart-fix is not available in this copy of Sprelo: its local model server is missing \(.*llama-server.*\)\./);
  await page.select('#cleanup-level', 'rules');
  assert.deepEqual(await unavailable(), [false, '']);
  assert.equal(await page.$eval('#byo-panel', (e) => e.hidden), true);
  await page.click('#save');
  await until(() => host.settings().byo.cleanup === false);
  assert.deepEqual(page.problems, []);
  await page.close();
});
