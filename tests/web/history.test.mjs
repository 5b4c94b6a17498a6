// The History and About sections: recent dictations switched on and off,
// copied and deleted; voice notes dropped on the window and written by the
// real engine; the About card's folders.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync, realpathSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { Session, until } from './lib/session.mjs';

const ASSETS = process.env.SPRELO_ASSETS
  ?? join(dirname(fileURLToPath(import.meta.url)), '../../../shared/assets');
const JFK = join(ASSETS, 'audio/jfk.wav');
const LONG = 'A dictation of exactly ninety-one code units, so that the list shows its first ninety, then…!';
const ENTRIES = [
  { at_unix_secs: 1765700000, text: 'آج موسم اچھا ہے' },
  { at_unix_secs: 1765703600, text: LONG },
];

const session = new Session();
before(() => session.start({
  'settings.json': { first_run_done: true, history_enabled: true, primary_language: 'English', secondary_language: 'Urdu' },
  'history.json': ENTRIES,
}));
after(() => session.stop());

const history = (page) => page.evaluate(() => ({
  enabled: document.getElementById('h-enabled').checked,
  toggle: document.getElementById('h-toggle').textContent,
  disabled: document.getElementById('h-toggle').disabled,
  listShown: !document.getElementById('h-list').hidden,
  texts: [...document.querySelectorAll('#h-list .h-text')].map((e) => [e.textContent, e.lang, e.dir]),
  empty: document.querySelector('#h-list .h-empty')?.textContent ?? null,
}));

test('recent dictations are shown, copied, and deleted when history is switched off', async () => {
  const { page, problems } = await session.openSettings();
  await session.browser.defaultBrowserContext().overridePermissions(session.origin, ['clipboard-read', 'clipboard-write', 'clipboard-sanitized-write']);
  await session.section(page, 'history');
  assert.equal(LONG.length, 91);
  assert.deepEqual(await history(page), {
    enabled: true, toggle: 'Show them (2)', disabled: false, listShown: false, texts: [
      [LONG.slice(0, 90) + '…', '', 'auto'], ['آج موسم اچھا ہے', 'ur', 'auto'],
    ], empty: null,
  });
  await page.click('#h-toggle');
  assert.equal((await history(page)).toggle, 'Hide them');
  await session.shoot(page, 'card-history');

  // A click copies the whole text, not the cut one.
  await page.click('#h-list .h-text');
  await page.waitForFunction(() => document.getElementById('status').textContent === 'Copied');
  assert.equal(await page.evaluate(() => navigator.clipboard.readText()), LONG);

  // Switching off asks first; Cancel keeps everything.
  const answers = [false, true];
  page.on('dialog', (dialog) => (answers.shift() ? dialog.accept() : dialog.dismiss()));
  const from = session.lines.length;
  await page.click('#h-enabled');
  assert.equal((await history(page)).enabled, true);
  assert.deepEqual(session.calls(from).filter((c) => c === 'save_settings'), []);
  assert.ok(existsSync(join(session.dataDir, 'history.json')));

  await page.click('#h-enabled');
  await page.waitForFunction(() => document.getElementById('h-toggle').textContent === 'Not keeping them');
  assert.deepEqual(await history(page), {
    enabled: false, toggle: 'Not keeping them', disabled: true, listShown: false, texts: [], empty: 'Not keeping recent dictations.',
  });
  assert.equal(existsSync(join(session.dataDir, 'history.json')), false, 'the saved dictations are deleted');
  assert.equal(JSON.parse(readFileSync(join(session.dataDir, 'settings.json'), 'utf8')).history_enabled, false);

  // On again: nothing kept yet.
  await page.click('#h-enabled');
  await page.waitForFunction(() => document.getElementById('h-toggle').textContent === 'Nothing kept yet');
  assert.deepEqual(problems, []);
  await page.close();
});

test('About shows the data and log folders', async () => {
  const { page } = await session.openSettings();
  await session.section(page, 'about');
  const info = await page.evaluate(() => window.sprelo.invoke('get_app_info'));
  assert.deepEqual(await page.evaluate(() => [
    document.getElementById('ab-version').textContent,
    document.getElementById('ab-data').textContent,
    document.getElementById('ab-log-path').textContent,
  ]), ['Sprelo 0.5.0', info.data_dir, info.log_path]);
  assert.ok(info.data_dir.length > 0 && info.log_path.startsWith(info.data_dir));
  await session.shoot(page, 'card-about');
  await page.close();
});

test('a voice note dropped on the window is written and lands in History', { skip: !existsSync(JFK) && `no ${JFK}` }, async () => {
  writeFileSync(join(session.dataDir, 'history.json'), '[]');
  const { page, problems, streams } = await session.openSettings();
  await until(() => session.lines.filter((l) => l === 'stream').length > streams);
  await page.waitForFunction(() => document.getElementById('vn-slot').options.length === 2);
  await page.select('#vn-slot', '0');
  session.emit('file-drop', { paths: [realpathSync(JFK), '/elsewhere/ignored.wav'] });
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
  await session.shoot(page, 'card-voice-note', '#vn-card');
  assert.deepEqual(problems, []);
  await page.close();
});
