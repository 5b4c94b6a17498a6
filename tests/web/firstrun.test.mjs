// The first-run guide from a fresh data directory to Done: each choice saved
// at once, the recommended model's download followed, the hotkey proven and a
// dictation in the try-it box.
import { afterEach, test } from 'node:test';
import assert from 'node:assert/strict';
import { FIRST_RUN_SETTINGS, Host, screenshot, text, until, visible } from './lib/host.mjs';

let host;
afterEach(() => host?.close());

const shownSteps = (page) => page.$$eval('#firstrun .step', (steps) => steps.filter((s) => !s.hidden).map((s) => s.id));
const shownButtons = (page) => page.$$eval('#fr-nav button', (buttons) => buttons.filter((b) => b.checkVisibility()).map((b) => b.id));

test('the guide goes from a fresh data directory to Done', async () => {
  host = await Host.start(null);
  const page = await host.open();

  // Step 1: the languages; the rail, Save and the status line are away.
  assert.deepEqual(await shownSteps(page), ['fr-step-lang']);
  assert.equal(await text(page, '#fr-stepno'), 'Step 1 of 4');
  assert.deepEqual(await shownButtons(page), ['fr-next']);
  assert.deepEqual([await visible(page, '#nav'), await visible(page, '#save'), await visible(page, '#status-line')], [false, false, false]);
  assert.deepEqual(await page.$$eval('[data-sec]', (cards) => cards.filter((c) => !c.hidden).length), 0);
  assert.equal(await text(page, '#fr-lang-note'), 'English only, so Sprelo can use a smaller and faster model.');
  await screenshot(page, 'firstrun-1-languages');
  const englishPick = await text(page, '#fr-model');

  await page.select('#fr-primary', 'Spanish');
  await page.waitForFunction((before) => document.getElementById('fr-model').textContent !== before, {}, englishPick);
  assert.equal(host.settings().primary_language, 'Spanish');
  assert.equal(await text(page, '#fr-lang-note'),
    'Spanish needs a multilingual model, which is a larger download than the English-only one. That is what step 2 recommends.');
  await page.select('#fr-secondary', 'Urdu');
  await page.waitForFunction(() => document.getElementById('fr-lang-note').textContent.startsWith('Spanish and Urdu need'));
  assert.equal(host.settings().secondary_language, 'Urdu');
  assert.deepEqual(await page.$$eval('#fr-primary option', (o) => o.map((x) => x.textContent)),
    ['English', 'Español · Spanish', 'Français · French', 'العربية · Arabic', 'हिन्दी · Hindi']);

  // Step 2: the recommendation for the saved pair, and its download.
  await page.click('#fr-next');
  const status = await page.evaluate(() => window.sprelo.invoke('get_model_status'));
  const model = status.recommended;
  assert.equal(await text(page, '#fr-model'), model.file);
  assert.equal(await text(page, '#fr-size'), `${Math.round(model.bytes / 1e6)} MB`);
  assert.equal(await text(page, '#fr-hw'),
    `${status.hardware.total_ram_mb} MB RAM · ${status.hardware.logical_cores} cores · CPU ${status.hardware.cpu_class}`);
  assert.match(await text(page, '#fr-reason'), new RegExp(`^Why this one: ${model.reason.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}\\.`));
  assert.deepEqual(await shownButtons(page), ['fr-back', 'fr-get']);
  assert.equal(await text(page, '#fr-get'), 'Download and start');
  await screenshot(page, 'firstrun-2-model');

  const from = host.lines.length;
  await page.click('#fr-get');
  await host.line((line) => line === 'call download_model', from);
  assert.deepEqual([await text(page, '#fr-get'), await page.$eval('#fr-get', (b) => b.disabled)], ['Downloading…', true]);
  assert.equal(await text(page, '#fr-progress'), `Starting the download of ${model.file} (${Math.round(model.bytes / 1e6)} MB)…`);
  const half = Math.floor(model.bytes / 2);
  host.emit('model-download-progress', { id: model.id, downloaded: half, total: model.bytes, percent: 50 });
  await page.waitForFunction(() => document.getElementById('fr-progress').textContent.endsWith('· 50%'));
  assert.equal(await page.$eval('#fr-fill', (f) => f.style.width), '50%');
  await screenshot(page, 'firstrun-2-downloading');
  // The model lands: the guide loads again and moves on to the hotkey.
  host.placeModel(model.file, model.bytes);
  host.emit('model-download-done', { id: model.id, ok: true, error: null, selectable: false });
  await page.waitForFunction(() => !document.getElementById('fr-step-hotkey').hidden);

  // Step 3: the hotkey, proven by a test press that records nothing.
  assert.equal(await text(page, '#fr-stepno'), 'Step 3 of 4');
  assert.equal(await text(page, '#fr-hk'), 'Left Ctrl + Left Win (hold)');
  assert.equal(await page.$eval('#fr-next', (b) => b.disabled), true);
  assert.ok(host.calls(from).includes('arm_hotkey_test'));
  await page.waitForFunction(() => document.getElementById('fr-hk-prompt').textContent !== '');
  host.emit('hotkey-test-fired', { shifted: false });
  await page.waitForFunction(() => document.getElementById('fr-hk-result').textContent !== '');
  assert.deepEqual(await page.$eval('#fr-hk-result', (r) => [r.textContent, r.dataset.state]),
    ['It works. Sprelo heard Left Ctrl + Left Win. Press Next.', 'ok']);
  assert.equal(await text(page, '#fr-hk-prompt'), '');
  await screenshot(page, 'firstrun-3-hotkey');

  // Step 4: a dictation fills the try-it box; history is a choice beside it.
  await page.click('#fr-next');
  assert.deepEqual(await shownSteps(page), ['fr-step-try', 'fr-step-history']);
  assert.equal(await text(page, '#fr-try-prompt'),
    'Hold Left Ctrl + Left Win, say a sentence, then let go. Your words appear in the box below, in Spanish.');
  host.emit('try-it-result', { text: 'Hola, ¿qué tal?', language: 'ES' });
  await page.waitForFunction(() => document.getElementById('fr-try-box').textContent !== '');
  assert.equal(await text(page, '#fr-try-box'), 'Hola, ¿qué tal?');
  assert.equal(await text(page, '#fr-try-said'),
    'That was Spanish. Now hold Shift with Left Ctrl + Left Win and say something else. That one comes back in Urdu.');
  host.emit('try-it-result', { text: 'یہ ٹھیک ہے', language: 'AUTO' });
  await page.waitForFunction(() => document.getElementById('fr-try-box').lang === 'ur');
  // The box shows the stored choice; a change is saved at once.
  const kept = host.settings().history_enabled;
  assert.equal(await page.$eval('#fr-history', (box) => box.checked), kept);
  await page.click('#fr-history');
  await until(() => host.settings().history_enabled === !kept);
  assert.deepEqual(await shownButtons(page), ['fr-back', 'fr-done']);
  await screenshot(page, 'firstrun-4-try');

  // Done: the settings view with its rail and Save, and the guide gone for good.
  const beforeDone = host.lines.length;
  await page.click('#fr-done');
  await page.waitForFunction(() => document.getElementById('firstrun').hidden);
  assert.equal(host.settings().first_run_done, true);
  assert.deepEqual(host.calls(beforeDone).slice(0, 3), ['save_settings', 'arm_try_it', 'arm_hotkey_test']);
  assert.deepEqual([await visible(page, '#nav'), await visible(page, '#save'), await visible(page, '#lang-card')], [true, true, true]);
  assert.deepEqual(page.problems, []);
  await page.close();
});

test('a new settings file with a model on disk opens the guide at the hotkey step', async () => {
  host = await Host.start(FIRST_RUN_SETTINGS);
  const status = await (async () => {
    const page = await host.open();
    const answer = await page.evaluate(() => window.sprelo.invoke('get_model_status'));
    await page.close();
    return answer;
  })();
  host.placeModel(status.recommended.file, status.recommended.bytes);
  const page = await host.open();
  assert.deepEqual(await shownSteps(page), ['fr-step-hotkey']);
  assert.equal(await page.$eval('#fr-next', (b) => b.disabled), true);
  // Back to step 2: the model is there, so Next leads on.
  await page.click('#fr-back');
  assert.deepEqual([await text(page, '#fr-status'), await page.$eval('#fr-next', (b) => b.disabled)], ['The model is ready. Press Next.', false]);
  assert.deepEqual(await shownButtons(page), ['fr-back', 'fr-next']);
  await page.close();
});

test('a failed download of step 2 is said as text and offers to try again', async () => {
  host = await Host.start({ ...FIRST_RUN_SETTINGS, primary_language: 'Urdu' });
  const page = await host.open();
  await page.click('#fr-next');
  const model = (await page.evaluate(() => window.sprelo.invoke('get_model_status'))).recommended;
  await page.click('#fr-get');
  await page.waitForFunction(() => document.getElementById('fr-get').disabled);
  const error = '<img src=x onerror="window.__pwned=1">';
  host.emit('model-download-done', { id: model.id, ok: false, error, selectable: false });
  await page.waitForFunction(() => document.getElementById('fr-status').textContent !== '');
  assert.deepEqual(await page.$eval('#fr-status', (s) => [s.textContent, s.className]),
    [`Download failed: ${error}. Press Try again to resume where it stopped.`, 'status show err']);
  assert.deepEqual([await text(page, '#fr-get'), await page.$eval('#fr-get', (b) => b.disabled)], ['Try again', false]);
  assert.equal(await page.$('#firstrun img'), null);
  assert.equal(await page.evaluate(() => window.__pwned), undefined);
  await page.close();
});
