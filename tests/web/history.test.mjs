// The History and About sections: recent dictations switched on and off,
// copied and deleted; voice notes dropped on the window and written by the
// real engine; the About card's folders.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, realpathSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { Host, SETTINGS_VIEW } from './lib/host.mjs';
import { section, shoot } from './lib/cards.mjs';

const ASSETS = process.env.SPRELO_ASSETS
  ?? join(dirname(fileURLToPath(import.meta.url)), '../../../shared/assets');
const JFK = join(ASSETS, 'audio/jfk.wav');
// 91 UTF-16 code units: the list shows the first 90 and an ellipsis.
const LONG = 'Every word of this dictation comes back when it is clicked, even ones the list hides here.'.padEnd(91, '!');
const ENTRIES = [
  { at_unix_secs: 1765700000, text: 'آج موسم اچھا ہے' },
  { at_unix_secs: 1765703600, text: LONG },
];

let host;
before(async () => {
  host = await Host.start(
    { ...SETTINGS_VIEW, history_enabled: true, primary_language: 'English', secondary_language: 'Urdu' },
    { files: { 'history.json': JSON.stringify(ENTRIES) } },
  );
});
after(() => host.close());

const history = (page) => page.evaluate(() => ({
  enabled: document.getElementById('h-enabled').checked,
  toggle: document.getElementById('h-toggle').textContent,
  disabled: document.getElementById('h-toggle').disabled,
  listShown: !document.getElementById('h-list').hidden,
  texts: [...document.querySelectorAll('#h-list .h-text')].map((e) => [e.textContent, e.lang, e.dir]),
  empty: document.querySelector('#h-list .h-empty')?.textContent ?? null,
}));

test('recent dictations are shown, copied, and deleted when history is switched off', async () => {
  const page = await host.open();
  await host.browser.defaultBrowserContext().overridePermissions(host.origin, ['clipboard-read', 'clipboard-write', 'clipboard-sanitized-write']);
  await section(page, 'history');
  assert.equal(LONG.length, 91);
  assert.deepEqual(await history(page), {
    enabled: true, toggle: 'Show them (2)', disabled: false, listShown: false, texts: [
      [LONG.slice(0, 90) + '…', '', 'auto'], ['آج موسم اچھا ہے', 'ur', 'auto'],
    ], empty: null,
  });
  await page.click('#h-toggle');
  assert.equal((await history(page)).toggle, 'Hide them');
  await shoot(page, 'card-history');

  // A click copies the whole text, not the cut one.
  await page.click('#h-list .h-text');
  await page.waitForFunction(() => document.getElementById('status').textContent === 'Copied');
  assert.equal(await page.evaluate(() => navigator.clipboard.readText()), LONG);

  // Switching off asks first; Cancel keeps everything.
  const answers = [false, true];
  page.on('dialog', (dialog) => (answers.shift() ? dialog.accept() : dialog.dismiss()));
  const from = host.lines.length;
  await page.click('#h-enabled');
  assert.equal((await history(page)).enabled, true);
  assert.deepEqual(host.calls(from).filter((c) => c === 'save_settings'), []);
  assert.ok(existsSync(join(host.dataDir, 'history.json')));

  await page.click('#h-enabled');
  await page.waitForFunction(() => document.getElementById('h-toggle').textContent === 'Not keeping them');
  assert.deepEqual(await history(page), {
    enabled: false, toggle: 'Not keeping them', disabled: true, listShown: false, texts: [], empty: 'Not keeping recent dictations.',
  });
  assert.equal(existsSync(join(host.dataDir, 'history.json')), false, 'the saved dictations are deleted');
  assert.equal(host.settings().history_enabled, false);

  // On again: nothing kept yet.
  await page.click('#h-enabled');
  await page.waitForFunction(() => document.getElementById('h-toggle').textContent === 'Nothing kept yet');
  assert.deepEqual(page.problems, []);
  await page.close();
});

test('About shows the data and log folders', async () => {
  const page = await host.open();
  await section(page, 'about');
  const info = await page.evaluate(() => window.sprelo.invoke('get_app_info'));
  assert.deepEqual(await page.evaluate(() => [
    document.getElementById('ab-version').textContent,
    document.getElementById('ab-data').textContent,
    document.getElementById('ab-log-path').textContent,
  ]), ['Sprelo 0.5.0', info.data_dir, info.log_path]);
  assert.ok(info.data_dir.length > 0 && info.log_path.startsWith(info.data_dir));
  await shoot(page, 'card-about');
  await page.close();
});

test('a voice note dropped on the window is written and lands in History', { skip: !existsSync(JFK) && `no ${JFK}` }, async () => {
  host.writeFile('history.json', '[]');
  const page = await host.open();
  await page.waitForFunction(() => document.getElementById('vn-slot').options.length === 2);
  await page.select('#vn-slot', '0');
  host.emit('file-drop', { paths: [realpathSync(JFK), '/elsewhere/ignored.wav'] });
  await page.waitForFunction(() => document.getElementById('vn-status').textContent.startsWith('Writing jfk.wav'));
  assert.equal(await page.$eval('[data-sec="history"]', (e) => e.hidden), false, 'the drop shows History');
  await page.waitForFunction(() => !document.getElementById('vn-status').textContent.startsWith('Writing'), { timeout: 240000 });
  const note = await page.evaluate(() => ({
    status: document.getElementById('vn-status').textContent,
    text: document.getElementById('vn-out').textContent,
    copy: !document.getElementById('vn-copy').hidden,
  }));
  assert.equal(note.status, 'Written from jfk.wav. It is also in History.');
  assert.match(note.text, /\S/);
  assert.equal(note.copy, true);
  await page.waitForFunction(() => document.getElementById('h-toggle').textContent === 'Show them (1)');
  await shoot(page, 'card-voice-note', '#vn-card');
  assert.deepEqual(page.problems, []);
  await page.close();
});
