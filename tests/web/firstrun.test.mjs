// The first-run guide from a fresh data directory to Done: each choice saved
// at once, the recommended model downloaded from a loopback server, the
// hotkey proven by a press and a dictation in the try-it box, through the page
// host's runtime with a WAV file as the microphone.
import { afterEach, test } from 'node:test';
import assert from 'node:assert/strict';
import { copyFileSync, createReadStream, mkdtempSync, readFileSync, rmSync, statSync } from 'node:fs';
import http from 'node:http';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { assets } from './lib/assets.mjs';
import { FIRST_RUN_SETTINGS, Host, screenshot, substitute, text, until, visible } from './lib/host.mjs';
import { readsIn } from './lib/cards.mjs';

const table = (code) => JSON.parse(readFileSync(new URL(`../../ui/i18n/${code}.json`, import.meta.url), 'utf8'));
// The model the loopback server hands out, of a real model's shape with
// random weights, and the microphone's recording.
const GUIDE_DATA = assets('models/random-tiny-shaped.bin', 'audio/jfk.wav');

let host;
afterEach(() => host?.close());

const shownSteps = (page) => page.$$eval('#firstrun .step', (steps) => steps.filter((s) => !s.hidden).map((s) => s.id));
const shownButtons = (page) => page.$$eval('#fr-nav button', (buttons) => buttons.filter((b) => b.checkVisibility()).map((b) => b.id));

// A model file served from 127.0.0.1 in ten slow pieces, so that the page
// shows its progress; any address gets the file.
async function modelServer(path) {
  const size = statSync(path).size;
  const server = http.createServer((request, response) => {
    response.writeHead(200, { 'Content-Length': size, 'Content-Type': 'application/octet-stream' });
    const stream = createReadStream(path, { highWaterMark: Math.ceil(size / 10) });
    stream.on('data', (piece) => {
      response.write(piece);
      stream.pause();
      setTimeout(() => stream.resume(), 150);
    });
    stream.on('end', () => response.end());
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return server;
}

const PAIR = { primary_language: 'Spanish', secondary_language: 'Urdu' };

// What the native side says of a machine whose model is ready.
const READY = {
  has_stt_model: true,
  recommended: { id: 'whisper-small', file: 'ggml-small.bin', bytes: 487601967, reason: 'it fits', present: true },
  hardware: { total_ram_mb: 8192, logical_cores: 4, cpu_class: 'mid', cpu_measured: true },
};

// The guide opened on a page whose model is ready (of the size `view` gives,
// if any), and led through the hotkey proof to step 4.
async function openAtStep4(view = {}) {
  const page = await host.open({ ...view, prepare: (p) => substitute(p, { get_model_status: READY }) });
  await page.waitForFunction(() => !document.getElementById('fr-step-hotkey').hidden);
  host.emit('hotkey-test-fired', { shifted: false });
  await page.waitForFunction(() => !document.getElementById('fr-next').disabled);
  await page.click('#fr-next');
  await page.waitForFunction(() => !document.getElementById('fr-step-try').hidden);
  return page;
}

test('the guide goes from a fresh data directory to Done', { timeout: 300_000, skip: GUIDE_DATA.skip }, async () => {
  const [servedModel, microphone] = GUIDE_DATA.paths;
  // The model the guide will recommend for the pair on this machine, served
  // as a whisper model of the real shape with random weights.
  host = await Host.start({ ...FIRST_RUN_SETTINGS, ...PAIR });
  const probe = await host.open();
  const model = (await probe.evaluate(() => window.sprelo.invoke('get_model_status'))).recommended;
  await host.close();
  const served = join(mkdtempSync(join(tmpdir(), 'sprelo-served-')), model.file);
  let server;
  try {
    copyFileSync(servedModel, served);
    server = await modelServer(served);
    host = await Host.start(null, {
      args: ['--wav', microphone, '--model-host', `http://127.0.0.1:${server.address().port}`,
        '--catalog-file', `${model.id}=${served}`],
    });
    await guideToDone(host, model);
  } finally {
    server?.close();
    rmSync(dirname(served), { recursive: true, force: true });
  }
});

async function guideToDone(host, model) {
  const page = await host.open();

  // Step 1: the languages; the rail, Save and the status line are away.
  assert.deepEqual(await shownSteps(page), ['fr-step-lang']);
  assert.equal(await text(page, '#fr-stepno'), 'Step 1 of 4');
  assert.deepEqual(await shownButtons(page), ['fr-next']);
  assert.deepEqual([await visible(page, '#nav'), await visible(page, '#save'), await visible(page, '#status-line')], [false, false, false]);
  assert.deepEqual(await page.$$eval('[data-sec]', (cards) => cards.filter((c) => !c.hidden).length), 0);
  assert.equal(await text(page, '#fr-lang-note'), 'English only, so Sprelo can use a smaller and faster model.');
  await screenshot(page, 'firstrun-1-languages');

  await page.select('#fr-primary', 'Spanish');
  await until(() => host.settings().primary_language === 'Spanish');
  await page.waitForFunction(() => document.getElementById('fr-lang-note').textContent.startsWith('Spanish needs'));
  assert.equal(await text(page, '#fr-lang-note'),
    'Spanish needs a multilingual model, which is a larger download than the English-only one. That is what step 2 recommends.');
  await page.select('#fr-secondary', 'Urdu');
  await page.waitForFunction(() => document.getElementById('fr-lang-note').textContent.startsWith('Spanish and Urdu need'));
  assert.equal(host.settings().secondary_language, 'Urdu');
  assert.deepEqual(await page.$$eval('#fr-primary option', (o) => o.map((x) => x.textContent)),
    ['English', 'Español · Spanish', 'Français · French', 'العربية · Arabic', 'हिन्दी · Hindi']);

  // Step 2: the recommendation for the saved pair, and its download.
  await page.waitForFunction((file) => document.getElementById('fr-model').textContent === file, {}, model.file);
  await page.click('#fr-next');
  const status = await page.evaluate(() => window.sprelo.invoke('get_model_status'));
  assert.equal(await text(page, '#fr-size'), `${Math.round(model.bytes / 1e6)} MB`);
  assert.equal(await text(page, '#fr-hw'),
    `${status.hardware.total_ram_mb} MB RAM · ${status.hardware.logical_cores} cores · CPU ${status.hardware.cpu_class}`);
  assert.ok((await text(page, '#fr-reason')).startsWith(`Why this one: ${model.reason}.`));
  assert.deepEqual(await shownButtons(page), ['fr-back', 'fr-get']);
  assert.equal(await text(page, '#fr-get'), 'Download and start');
  await screenshot(page, 'firstrun-2-model');

  const from = host.lines.length;
  await page.click('#fr-get');
  await page.waitForFunction(() => document.getElementById('fr-get').disabled);
  assert.equal(await text(page, '#fr-get'), 'Downloading…');
  // The first progress may well say 0%; the bar is read once some has come.
  await page.waitForFunction(() => / of \d+ MB · [1-9]\d*%$/.test(document.getElementById('fr-progress').textContent));
  assert.ok(parseFloat(await page.$eval('#fr-fill', (f) => f.style.width)) > 0);
  await screenshot(page, 'firstrun-2-downloading');
  // The model lands: the guide loads again and moves on to the hotkey.
  await page.waitForFunction(() => !document.getElementById('fr-step-hotkey').hidden, { timeout: 60_000 });
  const landed = host.lines.indexOf(`event model-download-done {"id":"${model.id}","ok":true,"error":null,"selectable":false}`, from);
  assert.ok(landed >= 0);

  // Step 3: the hotkey, proven by a press once the runtime listens; it records nothing.
  assert.equal(await text(page, '#fr-stepno'), 'Step 3 of 4');
  assert.equal(await text(page, '#fr-hk'), 'Left Ctrl + Left Win (hold)');
  assert.equal(await page.$eval('#fr-next', (b) => b.disabled), true);
  // The hotkey goes live once the runtime has loaded the model and timed the
  // processor, which on a loaded machine can outlast a wait inside the page
  // (puppeteer ends those after three minutes); the prompt follows.
  await host.line((line) => line === 'live', from, 200_000);
  await page.waitForFunction(() => document.getElementById('fr-hk-prompt').textContent.startsWith('Press and hold'));
  assert.equal(await text(page, '#fr-hk-prompt'),
    'Press and hold Left Ctrl + Left Win now, both keys together, then let go. Nothing is recorded on this step.');
  // The prompt does not wait for the page's call that arms the test: a press
  // before the host takes it would be a dictation.
  await host.line((line) => line === 'call arm_hotkey_test', landed);
  host.send('press');
  host.send('release');
  await page.waitForFunction(() => document.getElementById('fr-hk-result').textContent !== '');
  assert.deepEqual(await page.$eval('#fr-hk-result', (r) => [r.textContent, r.dataset.state]),
    ['It works. Sprelo heard Left Ctrl + Left Win. Press Next.', 'ok']);
  assert.equal(await text(page, '#fr-hk-prompt'), '');
  await screenshot(page, 'firstrun-3-hotkey');

  // Step 4: a dictation, heard from the WAV file, fills the try-it box.
  const toTry = host.lines.length;
  await page.click('#fr-next');
  assert.deepEqual(await shownSteps(page), ['fr-step-try', 'fr-step-history']);
  assert.equal(await text(page, '#fr-try-prompt'),
    'Hold Left Ctrl + Left Win, say a sentence, then let go. Your words appear in the box below, in Spanish.');
  // The press is a dictation for the box once the page has armed the box and
  // disarmed the hotkey test; step 3 made the same calls before.
  await host.line((line) => line === 'call arm_try_it', toTry);
  await host.line((line) => line === 'call arm_hotkey_test', toTry);
  host.send('press');
  await new Promise((resolve) => setTimeout(resolve, 2500));
  host.send('release');
  const result = JSON.parse((await host.line((line) => line.startsWith('event try-it-result '), from, 120_000)).slice('event try-it-result '.length));
  await page.waitForFunction(() => document.getElementById('fr-try-said').textContent !== '');
  assert.equal(await text(page, '#fr-try-box'), result.text);
  assert.equal(await text(page, '#fr-try-said'), result.text
    ? 'That was Spanish. Now hold Shift with Left Ctrl + Left Win and say something else. That one comes back in Urdu.'
    : 'Nothing came back. Say a few words, a little louder.');
  // The box shows the stored history choice; a change is saved at once.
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
  // The status line's poll may ask for the status at any moment in between.
  const doneCalls = host.calls(beforeDone).filter((call) => call !== 'get_status');
  // Done saves onto the record as stored now, then disarms the guide's flags.
  assert.deepEqual(doneCalls.slice(0, 4), ['get_settings', 'save_settings', 'arm_try_it', 'arm_hotkey_test']);
  assert.deepEqual([await visible(page, '#nav'), await visible(page, '#save'), await visible(page, '#lang-card')], [true, true, true]);
  assert.deepEqual(page.problems, []);
  await page.close();
}

test('a dictation in the try-it box takes the Urdu face by its letters', async () => {
  host = await Host.start({ ...FIRST_RUN_SETTINGS, ...PAIR });
  const page = await openAtStep4();
  host.emit('try-it-result', { text: 'یہ ٹھیک ہے', language: 'AUTO' });
  await page.waitForFunction(() => document.getElementById('fr-try-box').textContent !== '');
  assert.equal(await page.$eval('#fr-try-box', (b) => b.lang), 'ur');
  host.emit('try-it-result', { text: 'هذا جيد', language: 'AR' });
  await page.waitForFunction(() => document.getElementById('fr-try-box').textContent === 'هذا جيد');
  assert.equal(await page.$eval('#fr-try-box', (b) => b.lang), '');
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

test('step 4 keeps its history choice on screen at the default size and within reach at the smallest', async () => {
  host = await Host.start(FIRST_RUN_SETTINGS);
  // Where "Keep them" is against the scrolling column and the pinned buttons.
  const place = (page) => page.evaluate(() => {
    const keep = document.getElementById('fr-history').closest('label').getBoundingClientRect();
    const main = document.getElementById('main').getBoundingClientRect();
    const nav = document.getElementById('fr-nav').getBoundingClientRect();
    return { inView: keep.top >= main.top && keep.bottom <= nav.top, scrolled: document.getElementById('main').scrollTop > 0 };
  });
  for (const code of ['es', 'fr', 'ar']) {
    host.writeSettings({ ...FIRST_RUN_SETTINGS, ui_language: code });
    for (const [width, height, name] of [[760, 600, 'default'], [520, 420, 'smallest']]) {
      const page = await openAtStep4({ width, height });
      if (name === 'default') {
        assert.deepEqual(await place(page), { inView: true, scrolled: false }, `${code} ${name}`);
      } else {
        await page.$eval('#fr-history', (box) => box.closest('label').scrollIntoView({ block: 'nearest' }));
        assert.equal((await place(page)).inView, true, `${code} ${name}`);
      }
      await page.click('#fr-history');
      await until(() => host.settings().history_enabled === true);
      await screenshot(page, `firstrun-4-${name}-${code}`);
      host.writeSettings({ ...FIRST_RUN_SETTINGS, ui_language: code });
      await page.close();
    }
  }
});

test('the guide reads a translated key name in the page\'s direction and a size left to right', async () => {
  host = await Host.start({ ...FIRST_RUN_SETTINGS, ...PAIR });
  const offered = { ...READY, recommended: { ...READY.recommended, present: false } };
  for (const code of ['es', 'fr', 'ar']) {
    host.writeSettings({ ...FIRST_RUN_SETTINGS, ...PAIR, ui_language: code });
    const dir = code === 'ar' ? 'rtl' : 'ltr';
    const keys = table(code)['key.ctrl_right'];
    const page = await host.open({ prepare: (p) => substitute(p, { get_model_status: offered, is_hotkey_live: true }) });
    const shows = async (selector, value, direction) => assert.ok(await readsIn(page, selector, value, direction), `${code} ${selector}`);
    await page.waitForFunction(() => document.getElementById('fr-hk-prompt').textContent !== '');
    await shows('#fr-hk', keys, dir);
    await shows('#fr-hk-prompt', keys, dir);
    await page.click('#fr-back');
    await shows('#fr-size', '488 MB', 'ltr');
    await page.click('#fr-next');
    host.emit('hotkey-test-fired', { shifted: false });
    await page.waitForFunction(() => !document.getElementById('fr-next').disabled);
    await shows('#fr-hk-result', keys, dir);
    await page.click('#fr-next');
    host.emit('try-it-result', { text: 'hola', language: 'ES' });
    await page.waitForFunction(() => document.getElementById('fr-try-said').textContent !== '');
    await shows('#fr-try-prompt', keys, dir);
    await shows('#fr-try-said', keys, dir);
    await screenshot(page, `firstrun-4-keys-${code}`);
    assert.deepEqual(page.problems, [], code);
    await page.close();
  }
});

test('the guide writes a language\'s name inside a sentence as the interface language does, with its capital where it opens one, its menus keep their labels', async () => {
  host = await Host.start({ ...FIRST_RUN_SETTINGS, ...PAIR });
  // The names inside a sentence, and the pair as step 1's note opens its sentence with it.
  const names = {
    es: ['español', 'urdu', 'Español y urdu'],
    fr: ['espagnol', 'ourdou', 'Espagnol et ourdou'],
    ar: ['الإسبانية', 'الأردية', 'الإسبانية والأردية'],
  };
  for (const [code, [primary, secondary, opening]] of Object.entries(names)) {
    host.writeSettings({ ...FIRST_RUN_SETTINGS, ...PAIR, ui_language: code });
    const words = table(code);
    const keys = words['key.ctrl_right'];
    const page = await openAtStep4();
    const filled = (key, values) => Object.entries(values).reduce((text, [name, value]) => text.replace(`{${name}}`, value), words[key]);
    const two = new Intl.PluralRules(code).select(2);
    assert.equal(await text(page, '#fr-lang-note'), filled(`fr.lang_note.multi.${two}`, { langs: opening }), code);
    assert.equal(await text(page, '#fr-try-prompt'), filled('fr.try.prompt', { keys, lang: primary }), code);
    host.emit('try-it-result', { text: 'hola', language: 'ES' });
    await page.waitForFunction(() => document.getElementById('fr-try-said').textContent !== '');
    assert.equal(await text(page, '#fr-try-said'), filled('fr.try.second', { primary, keys, secondary }), code);
    assert.equal(await page.$eval('#fr-primary', (select) => select.selectedOptions[0].textContent),
      code === 'es' ? words['langname.spanish'] : `Español · ${words['langname.spanish']}`, code);
    await page.close();
  }
});
