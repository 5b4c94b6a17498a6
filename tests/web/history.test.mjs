// The History and About sections: recent dictations switched on and off,
// copied and deleted; voice notes dropped on the window and written by the
// real engine; the About card's folders.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { Host, SETTINGS_VIEW, until } from './lib/host.mjs';
import { section, shoot } from './lib/cards.mjs';

const ASSETS = process.env.SPRELO_ASSETS
  ?? join(dirname(fileURLToPath(import.meta.url)), '../../../shared/assets');
const JFK = join(ASSETS, 'audio/jfk.wav');
const MODEL = join(ASSETS, 'models/random-s64-l1.en.bin');
const missing = [JFK, MODEL].filter((path) => !existsSync(path));
// 91 UTF-16 code units: the list shows the first 90 and an ellipsis.
const LONG = 'Every word of this dictation comes back when it is clicked, even ones the list hides here.'.padEnd(91, '!');
const ENTRIES = [
  { at_unix_secs: 1765700000, text: 'آج موسم اچھا ہے' },
  { at_unix_secs: 1765703600, text: LONG },
];

let host;
before(async () => {
  // The small English model pinned and the machine measured, so that the
  // runtime starts at once and writes voice notes with the real engine.
  host = await Host.start(
    {
      ...SETTINGS_VIEW, history_enabled: true, primary_language: 'English', secondary_language: 'Urdu',
      model: MODEL, cpu_benchmark_ms: 1000, stt_threads: 2,
    },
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

// The WAV file `wav` followed by silence until it lasts longer than `seconds`
// (silence, so that the speech model has little to write).
function longerThan(wav, seconds) {
  let at = 12;
  let format;
  let data;
  while (at + 8 <= wav.length) {
    const id = wav.toString('latin1', at, at + 4);
    const size = wav.readUInt32LE(at + 4);
    if (id === 'fmt ') format = wav.subarray(at + 8, at + 8 + size);
    if (id === 'data') data = wav.subarray(at + 8, at + 8 + size);
    at += 8 + size + (size % 2);
  }
  const bytesPerSecond = format.readUInt32LE(8);
  const blockAlign = format.readUInt16LE(12);
  const silence = Buffer.alloc(Math.ceil((seconds * bytesPerSecond) / blockAlign) * blockAlign);
  const body = Buffer.concat([data, silence]);
  const head = Buffer.alloc(20);
  head.write('RIFF', 0, 'latin1');
  head.writeUInt32LE(4 + 8 + format.length + 8 + body.length, 4);
  head.write('WAVE', 8, 'latin1');
  head.write('fmt ', 12, 'latin1');
  head.writeUInt32LE(format.length, 16);
  const dataHead = Buffer.alloc(8);
  dataHead.write('data', 0, 'latin1');
  dataHead.writeUInt32LE(body.length, 4);
  return Buffer.concat([head, format, dataHead, body]);
}

test('a voice note dropped on the window is written, refused while busy, and cut after five minutes', { skip: missing.length > 0 && `no ${missing.join(', ')}` }, async () => {
  const long = join(host.dataDir, 'long.wav');
  writeFileSync(long, longerThan(readFileSync(JFK), 301));
  await host.line((line) => line === 'live', 0, 60000);
  const page = await host.open();
  await page.waitForFunction(() => document.getElementById('vn-slot').options.length === 2);
  const rows = [
    { name: 'written', paths: [JFK, '/elsewhere/ignored.wav'], status: 'Written from jfk.wav. It is also in History.', written: true },
    { name: 'busy', paths: [JFK], dictating: true, status: "Sprelo could not write jfk.wav: Sprelo is busy with another note or a dictation. Try again in a moment.", written: false },
    { name: 'too long', paths: [long], status: 'Written up to five minutes. The rest of long.wav was left out.', written: true },
  ];
  for (const row of rows) {
    await section(page, 'languages');
    const from = host.lines.length;
    if (row.dictating) {
      // The hotkey (Right Ctrl) goes down as the keyboard hook sees it.
      host.process.stdin.write('key 163 down\n');
      await host.line((line) => line.startsWith('pill listening '), from, 30000);
    }
    host.emit('file-drop', { paths: row.paths });
    await page.waitForFunction((f) => document.getElementById('vn-status').textContent.startsWith(`Writing ${f}`), {}, row.paths[0].split('/').pop());
    // A second drop while the note is written changes nothing.
    host.emit('file-drop', { paths: [JFK] });
    assert.equal(await page.$eval('[data-sec="history"]', (e) => e.hidden), false, 'the drop shows History');
    const t0 = Date.now();
    await until(async () => !(await page.$eval('#vn-status', (e) => e.textContent)).startsWith('Writing'), 600000);
    console.log(row.name, Date.now() - t0);
    if (row.dictating) host.process.stdin.write('key 163 up\n');
    const note = await page.evaluate(() => ({
      status: document.getElementById('vn-status').textContent,
      text: document.getElementById('vn-out').textContent,
      copy: !document.getElementById('vn-copy').hidden,
    }));
    assert.deepEqual({ status: note.status, written: note.text !== '', copy: note.copy },
      { status: row.status, written: row.written, copy: row.written }, row.name);
    assert.equal(host.calls(from).filter((c) => c === 'voice_note_write').length, 1, row.name);
    if (row.name === 'written') {
      // The note lands in History like a dictation, newest first.
      await page.waitForFunction((text) => document.querySelector('#h-list .h-text')?.textContent.startsWith(text.slice(0, 40)), {}, note.text);
      await shoot(page, 'card-voice-note', '#vn-card');
    }
  }
  assert.deepEqual(page.problems, []);
  await page.close();
});
