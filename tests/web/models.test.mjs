// The Languages and Model sections: the pair advice, the model list's
// download, verify, use, Auto and remove, restarts owed, and every failure
// said as text in its place, native words isolated inside translated sentences.
import { afterEach, test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { Host, SETTINGS_VIEW, screenshot, substitute, text, visible } from './lib/host.mjs';
import { section, shoot } from './lib/cards.mjs';

// Two multilingual catalog models, placed as sparse files of their sizes.
const TINY = { id: 'whisper-tiny', file: 'ggml-tiny.bin', bytes: 77691713 };
const TINY_Q5 = { id: 'whisper-tiny-q5', file: 'ggml-tiny-q5_1.bin', bytes: 32152673 };
const XSS = '<img src=x onerror="window.__pwned=1">';

const URDU_PAIR = { ...SETTINGS_VIEW, primary_language: 'Urdu', secondary_language: 'English' };

// One page host per test: a download a test starts must not end in the next one.
let host;
afterEach(() => host?.close());

const placeModel = (model) => host.placeModel(model.file, model.bytes);

function removeModels() {
  rmSync(join(host.dataDir, 'models'), { recursive: true, force: true });
}

const row = (page, id, selector) => page.$(`#mm .mm-row[data-id="${id}"] ${selector}`);
// Clicks the row's button with that label, found and clicked at once (the
// list is drawn again after most actions).
async function clickIn(page, id, label) {
  const clicked = await page.evaluate((rowId, text) => {
    const row = [...document.querySelectorAll('#mm .mm-row')].find((r) => r.dataset.id === rowId);
    const target = row && [...row.querySelectorAll('button')].find((b) => b.textContent === text);
    target?.click();
    return Boolean(target);
  }, id, label);
  assert.ok(clicked, `no button "${label}" in ${id}`);
}
const statusOf = (page, id) => page.$eval(`#${id}`, (e) => [e.textContent, e.className]);
const removeLabel = (page, id) => page.$eval(`#mm .mm-row[data-id="${id}"] .btn.danger`, (b) => b.textContent);

// Marks the list as drawn now; `drawnAgain` then waits for its next drawing,
// which replaces every row.
const markDrawing = (page) => page.$$eval('#mm .mm-row', (rows) => rows.forEach((r) => { r.dataset.drawnBefore = ''; }));
const drawnAgain = (page) => page.waitForFunction(() => {
  const rows = document.querySelectorAll('#mm .mm-row');
  return rows.length > 0 && ![...rows].some((r) => 'drawnBefore' in r.dataset);
});

async function openModelList(page) {
  await section(page, 'model');
  await page.click('#mm-toggle');
  await page.waitForSelector('#mm .mm-row');
}

test('a pair that needs a multilingual model gets the advice and its download in both guides', async () => {
  host = await Host.start(URDU_PAIR);
  const page = await host.open();
  await page.waitForFunction(() => !document.getElementById('lang-guide').hidden);
  const advice = await page.evaluate(() => window.sprelo.invoke('get_pair_advice', { primary: 'Urdu', secondary: 'English' }));
  assert.equal(advice.fix, 'download');
  assert.equal(await text(page, '#lang-guide-text'), advice.message);
  assert.equal(await text(page, '#lang-guide-act'), advice.action);
  assert.equal(await text(page, '#model-guide-text'), advice.message);

  // English alone needs nothing the Urdu pair needed: the advice follows the pair on screen, unsaved.
  await page.select('#lang-secondary', '');
  await page.select('#lang-primary', 'English');
  await page.waitForFunction((message) => document.getElementById('lang-guide-text').textContent !== message, {}, advice.message);
  assert.equal(await page.$eval('#save', (b) => b.disabled), false);
  assert.deepEqual(await page.$$eval('#lang-primary option', (o) => o.map((x) => x.value)), ['English', 'Spanish', 'French', 'Arabic', 'Hindi', 'Urdu']);
  await page.select('#lang-secondary', 'Urdu');
  assert.deepEqual(await page.$$eval('#lang-primary option', (o) => o.map((x) => x.value)), ['English', 'Spanish', 'French', 'Arabic', 'Hindi']);
  await page.click('#lang-swap');
  assert.deepEqual([await page.$eval('#lang-primary', (s) => s.value), await page.$eval('#lang-secondary', (s) => s.value)], ['Urdu', 'English']);
  await page.waitForFunction(() => !document.getElementById('lang-guide-act').hidden);

  // The guide's action saves the pair and starts the download, drawn from the first byte.
  const recommended = (await page.evaluate(() => window.sprelo.invoke('get_pair_advice', { primary: 'Urdu', secondary: 'English' }))).recommended;
  await page.click('#lang-guide-act');
  await page.waitForSelector('#lang-guide-prog .dlprog');
  assert.equal(host.settings().primary_language, 'Urdu');
  assert.equal(await page.$eval('#save', (b) => b.disabled), true);
  assert.equal(await text(page, '#lang-guide-act'), 'Downloading…');
  assert.match(await text(page, '#lang-guide-prog .dlprog-text'), new RegExp(`^Starting the download of ${recommended.file.replace('.', '\\.')} \\(\\d+ MB\\)…$`));
  host.emit('model-download-progress', { id: recommended.id, downloaded: 30e6, total: 60e6, percent: 50 });
  await page.waitForFunction(() => document.querySelector('#lang-guide-prog .dlprog-text').textContent === '30 MB of 60 MB · 50%');
  assert.equal(await page.$eval('#lang-guide-prog .bar > span', (s) => s.style.width), '50%');

  // The same model started from the other guide is refused there.
  await section(page, 'model');
  await page.click('#model-guide-act');
  await page.waitForFunction((file) => document.getElementById('model-guide-status').textContent === `${file} is already downloading.`, {}, recommended.file);
  await screenshot(page, 'models-guide-downloading');

  // Its end, a failure worded by the native side, is said as text.
  host.emit('model-download-done', { id: recommended.id, ok: false, error: XSS, selectable: false });
  await page.waitForFunction(() => document.getElementById('lang-guide-status').textContent.startsWith('The download of'));
  assert.deepEqual(await statusOf(page, 'lang-guide-status'), [
    `The download of ${recommended.file} stopped: ${XSS}. Start it again and it resumes where it stopped.`, 'status show err']);
  assert.equal(await page.$('#lang-guide-prog .dlprog'), null);
  assert.equal(await page.$('img'), null);
  assert.equal(await page.evaluate(() => window.__pwned), undefined);
  assert.deepEqual(page.problems, []);
  await page.close();
});

test('the model list verifies, uses, goes back to Auto and removes, each said in its place', async () => {
  host = await Host.start(URDU_PAIR);
  placeModel(TINY);
  const q5 = placeModel(TINY_Q5);
  const page = await host.open();
  await openModelList(page);
  assert.equal(await text(page, '#model-status'), 'Yes');
  assert.equal(await text(page, '#model-selected'), 'Auto (recommended for this PC)');
  assert.equal(await visible(page, '#use-auto'), false);
  const tags = await page.$$eval(`#mm .mm-row[data-id="${TINY.id}"] .tag`, (t) => t.map((x) => x.textContent));
  assert.deepEqual(tags.slice(0, 3), ['78 MB', 'All languages', 'Downloaded']);
  assert.ok(await row(page, 'whisper-base-en', '.tag'), 'the English-only model is listed');
  assert.deepEqual(await page.$$eval('#mm .mm-row[data-id="whisper-small"] button', (b) => b.map((x) => x.textContent)), ['Download']);

  // Verify re-hashes the whole file: this one's digest is wrong. Starting it
  // takes back another row's question to remove.
  await clickIn(page, TINY_Q5.id, 'Remove');
  assert.equal(await removeLabel(page, TINY_Q5.id), 'Delete 32 MB? Click again');
  await markDrawing(page);
  await clickIn(page, TINY.id, 'Verify');
  await page.waitForFunction(() => !document.getElementById('mm-status').textContent.startsWith('Re-hashing'));
  assert.deepEqual(await statusOf(page, 'mm-status'), ['ggml-tiny.bin failed verification (ChecksumMismatch). Download it again.', 'status show err']);
  await drawnAgain(page);
  assert.equal(await removeLabel(page, TINY_Q5.id), 'Remove');

  // Use pins the file; Auto unpins it.
  await clickIn(page, TINY.id, 'Use this model');
  await page.waitForFunction(() => document.getElementById('mm-status').textContent.includes('selected'));
  assert.deepEqual(await statusOf(page, 'mm-status'), [
    'ggml-tiny.bin is selected and loading now. Dictation starts as soon as it is ready.', 'status show ok']);
  assert.equal(host.settings().model, TINY.file);
  assert.equal(await text(page, '#model-selected'), TINY.file);
  // The row is marked as soon as the setting is saved; its buttons follow the native list's next answer.
  await page.waitForFunction((id) => {
    const buttons = document.querySelectorAll(`#mm .mm-row.on[data-id="${id}"] button`);
    return buttons.length === 1 && buttons[0].textContent === 'Verify';
  }, {}, TINY.id);
  assert.ok((await page.$$eval(`#mm .mm-row[data-id="${TINY.id}"] .tag`, (t) => t.map((x) => x.textContent))).includes('In use'));
  await page.$eval('#mm .mm-row.on', (r) => r.scrollIntoView({ block: 'center' }));
  await screenshot(page, 'models-list');
  // The runtime, which waited for a first model, loads this one and fails:
  // the files here are no models. Only a restart loads one now, so the move
  // back to Auto asks for it.
  await host.line((line) => line.startsWith('ended core init failed'));
  const from = host.lines.length;
  host.send('answer yes');
  await host.line((line) => line === 'will answer yes', from);
  await page.click('#use-auto');
  await page.waitForFunction(() => document.getElementById('mm-status').textContent.startsWith('Restarting'));
  assert.equal(await text(page, '#mm-status'), 'Restarting Sprelo to load the model Auto picks.');
  await host.line((line) => line === 'restart', from);
  assert.equal(host.settings().model, null);
  assert.equal(await visible(page, '#use-auto'), false);

  // Remove asks by a second click, and the question outlasts the list drawn
  // again meanwhile (here for a download's end); the last model Auto can use
  // is refused with the native text.
  const tiny = join(host.dataDir, 'models', TINY.file);
  await page.waitForFunction((id) => !document.querySelector(`#mm .mm-row.on[data-id="${id}"]`), {}, TINY.id);
  await clickIn(page, TINY.id, 'Remove');
  assert.equal(await removeLabel(page, TINY.id), 'Delete 78 MB? Click again');
  await markDrawing(page);
  host.emit('model-download-done', { id: 'whisper-medium-q5', ok: false, error: 'connection reset', selectable: false });
  await drawnAgain(page);
  assert.equal(await removeLabel(page, TINY.id), 'Delete 78 MB? Click again');
  assert.ok(existsSync(tiny));
  await markDrawing(page);
  await clickIn(page, TINY.id, 'Delete 78 MB? Click again');
  await page.waitForFunction(() => document.getElementById('mm-status').textContent.startsWith('Removed'));
  assert.deepEqual(await statusOf(page, 'mm-status'), ['Removed ggml-tiny.bin', 'status show ok']);
  assert.equal(existsSync(tiny), false);
  await drawnAgain(page);
  assert.deepEqual(await page.$$eval(`#mm .mm-row[data-id="${TINY.id}"] button`, (b) => b.map((x) => x.textContent)), ['Download']);
  await clickIn(page, TINY_Q5.id, 'Remove');
  await clickIn(page, TINY_Q5.id, 'Delete 32 MB? Click again');
  await page.waitForFunction(() => document.getElementById('mm-status').classList.contains('err'));
  assert.match(await text(page, '#mm-status'), /^ggml-tiny-q5_1\.bin is the only model Sprelo can still use on Auto/);
  assert.equal(await page.$eval(`#mm .mm-row[data-id="${TINY_Q5.id}"] .btn.danger`, (b) => [b.textContent, b.disabled].join()), 'Remove,false');
  assert.ok(existsSync(q5));

  // Use of a file gone since the list was drawn: the native refusal, as text.
  removeModels();
  await clickIn(page, TINY_Q5.id, 'Use this model');
  await page.waitForFunction(() => document.getElementById('mm-status').textContent.includes('not fully downloaded'));
  assert.equal((await statusOf(page, 'mm-status'))[1], 'status show err');
  assert.deepEqual(page.problems, []);
  await page.close();
});

test('a restart owed shows its button and its notice, and a kept model is said so', async () => {
  host = await Host.start(URDU_PAIR);
  placeModel(TINY);
  let outcome = { applied_live: false, needs_restart: true, warning: null, restart_requested: false };
  // A running engine is what makes a restart owed; the page host has none.
  const page = await host.open({
    prepare: (p) => substitute(p, {
      select_model: () => outcome,
      save_settings: () => outcome,
      get_pair_advice: {
        fix: 'restart', message: 'Restart to hear Urdu.', action: 'Restart', select_first: TINY.id, serving: TINY.file,
        languages: ['Urdu'], recommended: { id: TINY.id, file: TINY.file, bytes: TINY.bytes },
      },
      restart_app: null,
    }),
  });
  await openModelList(page);
  assert.equal(await visible(page, '#model-guide-act'), true);

  await clickIn(page, TINY.id, 'Use this model');
  await page.waitForFunction(() => !document.getElementById('mm-restart-row').hidden);
  assert.equal(await text(page, '#mm-status'), 'ggml-tiny.bin is selected. Sprelo loads its speech model when it starts, so restart to use it.');
  assert.equal(await text(page, '#mm-restart'), 'Restart Sprelo now');

  // The guide's restart selects its model first; then its own action is not
  // offered beside the restart button of its place.
  await page.click('#model-guide-act');
  await page.waitForFunction(() => !document.getElementById('model-guide-restart').hidden);
  assert.equal(await text(page, '#model-guide-status'), 'ggml-tiny.bin is selected. Sprelo loads its speech model when it starts, so restart to use it.');
  assert.deepEqual([await visible(page, '#model-guide-restart'), await visible(page, '#model-guide-act')], [true, false]);

  // Save reports the owed restart with the notice; the next save without one hides it.
  await section(page, 'languages');
  await page.select('#lang-secondary', '');
  await page.click('#save');
  await page.waitForFunction(() => document.getElementById('restart-notice').classList.contains('show'));
  assert.equal(await text(page, '#status'), 'Saved. Restart to apply');
  outcome = { applied_live: true, needs_restart: false, warning: 'Only English here.', restart_requested: false };
  await page.select('#lang-secondary', 'English');
  await page.click('#save');
  await page.waitForFunction(() => !document.getElementById('restart-notice').classList.contains('show'));
  assert.equal(await text(page, '#status'), 'Saved and applied');
  // With pair advice to hand, the save's warning is not shown in the box.
  assert.equal(await page.$eval('#lang-warning', (e) => e.classList.contains('show')), false);

  // No to the restart question keeps the old model.
  outcome = { applied_live: false, needs_restart: false, warning: null, restart_requested: false };
  await section(page, 'model');
  await clickIn(page, TINY.id, 'Use this model');
  await page.waitForFunction(() => document.getElementById('mm-status').textContent.startsWith('Kept'));
  assert.equal(await text(page, '#mm-status'), 'Kept the model Sprelo is using. ggml-tiny.bin stays downloaded; choose Use this model whenever you want it.');
  assert.equal(await visible(page, '#mm-restart-row'), false);

  // A place's restart button says it is restarting and waits.
  outcome = { applied_live: false, needs_restart: true, warning: null, restart_requested: false };
  // (The list drawn again once the last choice has been told.)
  await page.waitForFunction((id) => [...document.querySelectorAll(`#mm .mm-row[data-id="${id}"] button`)]
    .some((b) => b.textContent === 'Use this model' && !b.disabled), {}, TINY.id);
  await clickIn(page, TINY.id, 'Use this model');
  await page.waitForFunction(() => !document.getElementById('mm-restart-row').hidden);
  await page.click('#mm-restart');
  await page.waitForFunction(() => document.getElementById('mm-status').textContent.startsWith('Restarting Sprelo.'));
  assert.deepEqual(await page.$eval('#mm-restart', (b) => [b.textContent, b.disabled]), ['Restarting…', true]);
  assert.deepEqual(page.problems, []);
  await page.close();
});

test('a download this page did not start reports in the model list, named by its id, as text', async () => {
  host = await Host.start(SETTINGS_VIEW);
  const page = await host.open();
  await section(page, 'model');
  host.emit('model-download-progress', { id: 'whisper-medium-q5', downloaded: 1, total: 2, percent: 50 });
  host.emit('model-download-done', { id: 'whisper-medium-q5', ok: false, error: XSS, selectable: false });
  await page.waitForFunction(() => document.getElementById('mm-status').textContent !== '');
  assert.equal(await text(page, '#mm-status'), `The download of whisper-medium-q5 stopped: ${XSS}. Start it again and it resumes where it stopped.`);
  assert.equal(await page.$('#mm img, .dlprog'), null);
  assert.equal(await page.evaluate(() => window.__pwned), undefined);
  await page.close();
});

test('a native sentence inside a translated one sits in its own isolate, the full stop where the language puts it', async () => {
  host = await Host.start(URDU_PAIR);
  // A model Auto would not pick, with the native side's reason in English.
  const row = {
    id: 'whisper-medium', file: 'ggml-medium.bin', bytes: 1533763059, multilingual: true, bundled: false, integrity: 'Missing',
    selected: false, accuracy: ['Urdu: about 9 in 10 words right.'], own_pick: false, fit: 'too-big', fit_reason: 'it needs 5 GB of memory',
  };
  const error = 'connection reset by peer';
  for (const code of ['es', 'fr', 'ar']) {
    host.writeSettings({ ...URDU_PAIR, ui_language: code });
    const page = await host.open({ prepare: (p) => substitute(p, { list_models: [row] }) });
    await openModelList(page);
    const fit = await page.$eval('#mm .mm-fit', (line) => {
      const isolate = line.querySelector('bdi');
      const range = document.createRange();
      range.selectNodeContents(line.lastChild);
      const [stop, inside] = [range.getBoundingClientRect(), isolate.getBoundingClientRect()];
      const rtl = getComputedStyle(line).direction === 'rtl';
      return { isolated: isolate.textContent, after: line.lastChild.textContent, stopAfterIt: rtl ? stop.right <= inside.left + 0.5 : stop.left >= inside.right - 0.5 };
    });
    const template = JSON.parse(readFileSync(new URL(`../../ui/i18n/${code}.json`, import.meta.url), 'utf8'))['mm.fit_line'];
    assert.deepEqual(fit, { isolated: row.fit_reason, after: template.slice(template.indexOf('{reason}') + '{reason}'.length), stopAfterIt: true }, code);
    // A download the native side says stopped: its file and its reason, each isolated.
    host.emit('model-download-done', { id: row.id, ok: false, error, selectable: false });
    await page.waitForFunction(() => document.querySelector('#mm-status bdi'));
    assert.deepEqual(await page.$$eval('#mm-status bdi', (isolates) => isolates.map((e) => e.textContent)), [row.id, error], code);
    await shoot(page, `models-row-${code}`, '#model-card');
    await page.close();
  }
});
