// The History and About sections: recent dictations switched on and off,
// copied and deleted; voice notes dropped on the window and written by the
// real engine; the About card's folders.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { assets } from './lib/assets.mjs';
import { Host, SETTINGS_VIEW, statusLineShown, until } from './lib/host.mjs';
import { section, shoot } from './lib/cards.mjs';

const { paths: [JFK, MODEL], skip } = assets('audio/jfk.wav', 'models/random-s64-l1.en.bin');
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

// Switching history off deletes the saved dictations, whether the engine
// has started yet or not.
test('recent dictations are shown, copied, and deleted when history is switched off', { skip }, async () => {
  const page = await host.open();
  await statusLineShown(page);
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
  assert.ok(!existsSync(join(host.dataDir, 'history.json')));
  assert.equal(host.settings().history_enabled, false);

  // On again: nothing kept yet.
  await page.click('#h-enabled');
  await page.waitForFunction(() => document.getElementById('h-toggle').textContent === 'Nothing kept yet');
  assert.deepEqual(page.problems, []);
  await page.close();
});

// A first start still waiting for its speech model: no engine runs to be
// told of the switch, and the saved dictations still go at once.
test('history switched off before the engine has its model deletes the saved dictations', async () => {
  const waiting = await Host.start(
    { ...SETTINGS_VIEW, history_enabled: true },
    { files: { 'history.json': JSON.stringify(ENTRIES), 'history.json.bad': '[{"at_unix_secs": 1' } },
  );
  try {
    const page = await waiting.open();
    await statusLineShown(page);
    await section(page, 'history');
    assert.equal((await history(page)).toggle, 'Show them (2)');
    page.on('dialog', (dialog) => dialog.accept());
    await page.click('#h-enabled');
    await page.waitForFunction(() => document.getElementById('h-toggle').textContent === 'Not keeping them');
    assert.ok(!existsSync(join(waiting.dataDir, 'history.json')));
    assert.ok(!existsSync(join(waiting.dataDir, 'history.json.bad')));

    // On again: what was deleted stays deleted.
    await page.click('#h-enabled');
    await page.waitForFunction(() => document.getElementById('h-toggle').textContent === 'Nothing kept yet');
    assert.deepEqual(await page.evaluate(() => window.sprelo.invoke('get_history')), []);
    assert.ok(!waiting.lines.includes('live'), 'the engine never started');
    assert.deepEqual(page.problems, []);
    await page.close();
  } finally {
    await waiting.close();
  }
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

test('a voice note dropped on the window is written, refused while busy, and cut after five minutes', { skip }, async () => {
  await host.line((line) => line === 'live', 0, 60000);
  const page = await host.open();
  await page.waitForFunction(() => document.getElementById('vn-slot').options.length === 2);
  // Every status the note takes is kept: a refusal can replace "Writing" within
  // one frame, which polling the status would miss on a busy machine. Each drop
  // is counted once the page's own handler has taken it.
  await page.evaluate(() => {
    const status = document.getElementById('vn-status');
    window.vnStatuses = [];
    new MutationObserver(() => window.vnStatuses.push(status.textContent)).observe(status, { childList: true, characterData: true, subtree: true });
    window.sprelo.listen('file-drop', () => { window.drops += 1; });
  });
  const rows = [
    { name: 'written', paths: [JFK, '/elsewhere/ignored.wav'], status: 'Written from jfk.wav. It is also in History.', written: true },
    { name: 'busy', paths: [JFK], dictating: true, status: "Sprelo could not write jfk.wav: Sprelo is busy with another note or a dictation. Try again in a moment.", written: false },
    // Writing five minutes with the test model takes minutes under the
    // sanitizers, so the native side's answer for a longer note is given here.
    { name: 'too long', paths: ['/notes/long.opus'], answer: { text: 'The first five minutes.', truncated: true }, status: 'Written up to five minutes. The rest of long.opus was left out.', written: true },
  ];
  for (const row of rows) {
    await section(page, 'languages');
    const from = host.lines.length;
    if (row.dictating) {
      // The hotkey (Right Ctrl) goes down as the keyboard hook sees it.
      host.process.stdin.write('key 163 down\n');
      await host.line((line) => line.startsWith('pill listening '), from, 30000);
    }
    const answered = [];
    let held = null;
    const answer = (request) => {
      const call = request.url().endsWith('/__sprelo/call') ? JSON.parse(request.postData()) : null;
      if (call?.cmd !== 'voice_note_write') return request.continue();
      if (!row.answer) {
        held = request;
        return;
      }
      answered.push(call.args.path);
      return request.respond({ contentType: 'application/json', body: JSON.stringify({ kind: 'answer', id: call.id, ok: true, value: row.answer }) });
    };
    // The written note is held on its way to the native side until a second
    // drop has reached the page, so that the second drop comes while it is written.
    const intercepted = row.answer || row.name === 'written';
    if (intercepted) {
      await page.setRequestInterception(true);
      page.on('request', answer);
    }
    await page.evaluate(() => {
      window.vnStatuses.length = 0;
      window.drops = 0;
    });
    host.emit('file-drop', { paths: row.paths });
    await page.waitForFunction((f) => window.vnStatuses.some((s) => s.startsWith(`Writing ${f}`)), { timeout: 60000 }, row.paths[0].split('/').pop());
    // A second drop while the note is written changes nothing.
    if (row.name === 'written') {
      host.emit('file-drop', { paths: [JFK] });
      await page.waitForFunction(() => window.drops === 2);
      await until(() => held);
      await held.continue();
    }
    assert.equal(await page.$eval('[data-sec="history"]', (e) => e.hidden), false, 'the drop shows History');
    await until(async () => !(await page.$eval('#vn-status', (e) => e.textContent)).startsWith('Writing'), 120000);
    if (intercepted) {
      page.off('request', answer);
      await page.setRequestInterception(false);
    }
    if (row.dictating) host.process.stdin.write('key 163 up\n');
    const note = await page.evaluate(() => ({
      status: document.getElementById('vn-status').textContent,
      text: document.getElementById('vn-out').textContent,
      copy: !document.getElementById('vn-copy').hidden,
    }));
    assert.deepEqual({ status: note.status, written: note.text !== '', copy: note.copy },
      { status: row.status, written: row.written, copy: row.written }, row.name);
    assert.equal(host.calls(from).filter((c) => c === 'voice_note_write').length + answered.length, 1, row.name);
    if (row.name === 'written') {
      // The note lands in History like a dictation, newest first.
      await page.waitForFunction((text) => document.querySelector('#h-list .h-text')?.textContent.startsWith(text.slice(0, 40)), { timeout: 60000 }, note.text);
      await shoot(page, 'card-voice-note', '#vn-card');
    }
  }
  assert.deepEqual(page.problems, []);
  await page.close();
});
