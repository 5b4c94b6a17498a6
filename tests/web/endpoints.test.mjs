// The own-endpoint panels of the settings page against a loopback
// OpenAI-compatible server: store, test (each outcome shown in its colour),
// remove; the key never comes back to the page; the warning for an endpoint
// off this machine.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import http from 'node:http';
import { Host, SETTINGS_VIEW, holdAnswer, statusLineShown } from './lib/host.mjs';
import { section, shoot } from './lib/cards.mjs';

const KEY = 'sk-loopback-secret-7731';
let host;
let server;
let port;
// A second service, for the address a stored endpoint had before.
let elsewhere;
let answer = { status: 200, headers: {} };
const authorizations = [];
const heardElsewhere = [];

// A loopback server giving `answer` to every request and noting each one's
// path and key header in `heard`.
async function serve(heard) {
  const service = http.createServer((request, response) => {
    heard.push(`${request.url} ${request.headers.authorization ?? ''}`);
    response.writeHead(answer.status, { 'Content-Type': 'application/json', ...answer.headers });
    response.end(JSON.stringify({ object: 'list', data: [{ id: 'qwen3:1.7b', object: 'model' }] }));
  });
  await new Promise((resolve) => service.listen(0, '127.0.0.1', resolve));
  return service;
}

async function stop(service) {
  service.closeAllConnections();
  await new Promise((resolve) => service.close(resolve));
}

before(async () => {
  server = await serve(authorizations);
  port = server.address().port;
  elsewhere = await serve(heardElsewhere);
  host = await Host.start(SETTINGS_VIEW);
});

after(async () => {
  await host.close();
  await stop(server);
  await stop(elsewhere);
});

// The settings page once its load has ended.
async function open() {
  const page = await host.open();
  await statusLineShown(page);
  return page;
}

// Every answer the page received from the native side.
function recordAnswers(page) {
  const bodies = [];
  page.on('response', async (response) => {
    if (response.url().includes('/__sprelo/')) bodies.push(await response.text().catch(() => ''));
  });
  return bodies;
}

// Clicks a panel button and waits for its status line to say something other
// than the passing word ("Saving…", "Asking the endpoint…"). The line is
// emptied first, so that an answer worded like the one before is seen too.
async function press(page, id, button) {
  await page.$eval(`#${id}-status`, (e) => { e.textContent = ''; });
  await page.click(`#${id}-${button}`);
  await page.waitForFunction((i) => {
    const text = document.getElementById(`${i}-status`).textContent;
    return text !== '' && !text.endsWith('…');
  }, {}, id);
  return page.$eval(`#${id}-status`, (e) => ({ text: e.textContent, kind: e.classList.contains('ok') ? 'ok' : e.classList.contains('warn') ? 'warn' : '' }));
}

async function fill(page, id, url, model, key) {
  for (const [field, value] of [['url', url], ['model', model], ['key', key]]) {
    await page.$eval(`#${id}-${field}`, (e) => { e.value = ''; });
    await page.type(`#${id}-${field}`, value);
  }
}

const panelState = (page, id) => page.evaluate((i) => ({
  url: document.getElementById(`${i}-url`).value,
  key: document.getElementById(`${i}-key`).value,
  keynote: document.getElementById(`${i}-keynote`).textContent,
  warning: document.getElementById(`${i}-external`).classList.contains('show')
    ? document.getElementById(`${i}-external`).textContent : null,
}), id);

test('the clean-up endpoint is stored, tested with each outcome, and removed', async () => {
  const page = await open();
  const answers = recordAnswers(page);
  page.on('dialog', (dialog) => dialog.accept());
  await section(page, 'cleanup');
  await page.select('#cleanup-level', 'byo');
  assert.equal(await page.$eval('#byo-panel', (e) => e.hidden), false);

  await fill(page, 'byo', `http://127.0.0.1:${port}/`, 'qwen3:1.7b', KEY);
  assert.deepEqual(await press(page, 'byo', 'save'), { text: 'Saved to Windows Credential Manager', kind: 'ok' });
  assert.deepEqual(await panelState(page, 'byo'), {
    url: `http://127.0.0.1:${port}`,
    key: '',
    keynote: 'A key is stored. Leave the field blank to keep it, type a new one to replace it, or use Remove to clear the whole endpoint.',
    warning: null,
  });
  await shoot(page, 'card-cleanup-endpoint', '#cleanup-card');

  const outcomes = [
    { status: 200, headers: {}, kind: 'ok', text: 'answered, and accepted the key' },
    { status: 401, headers: {}, kind: 'warn', text: 'answered, but refused the key; the endpoint is fine and the key is wrong or missing' },
    { status: 429, headers: { 'Retry-After': '30' }, kind: 'warn', text: 'answered and the key is good, but this account is rate limited right now; it asks for 30 seconds' },
    { status: 404, headers: {}, kind: 'warn', text: 'answered with HTTP 404; if that is 404, check whether the base URL needs or already has /v1' },
  ];
  for (const outcome of outcomes) {
    answer = outcome;
    assert.deepEqual(await press(page, 'byo', 'test'), { text: outcome.text, kind: outcome.kind }, String(outcome.status));
  }
  assert.ok(authorizations.every((line) => line === `/v1/models Bearer ${KEY}`), authorizations.join('\n'));

  // A blank key field keeps the stored key.
  await fill(page, 'byo', `http://127.0.0.1:${port}`, 'qwen3:4b', '');
  await press(page, 'byo', 'save');
  assert.match((await panelState(page, 'byo')).keynote, /^A key is stored/);

  assert.deepEqual(await press(page, 'byo', 'clear'), { text: 'Removed', kind: 'ok' });
  assert.deepEqual(await panelState(page, 'byo'), {
    url: '', key: '', keynote: 'No key stored. Local servers like Ollama and LM Studio do not need one.', warning: null,
  });
  assert.deepEqual(await press(page, 'byo', 'test'), { text: 'nothing is stored yet', kind: 'warn' });

  assert.ok(answers.length > 0);
  assert.deepEqual(answers.filter((body) => body.includes(KEY)), [], 'the key never comes back');
  assert.deepEqual(page.problems, []);
  await page.close();
});

test('an endpoint off this machine is announced once stored, and at load', async () => {
  const rows = [
    { id: 'stt', show: (p) => p.select('#stt-mode', 'byo'), section: 'model', warning: /RECORDED AUDIO/ },
    { id: 'byo', show: (p) => p.select('#cleanup-level', 'byo'), section: 'cleanup', warning: /^This endpoint is not on this machine, so dictations cleaned up here go to the service you chose\. That is the only way anything you dictate leaves this PC/ },
  ];
  for (const row of rows) {
    const page = await open();
    page.on('dialog', (dialog) => dialog.accept());
    await section(page, row.section);
    await row.show(page);
    // A closed port stands for a remote host that does not answer; the page
    // only knows that it is not this machine.
    await fill(page, row.id, 'https://api.example.invalid/openai', 'whisper-large-v3-turbo', KEY);
    assert.equal((await panelState(page, row.id)).warning, null, 'typing alone warns of nothing');
    await press(page, row.id, 'save');
    assert.match((await panelState(page, row.id)).warning, row.warning);
    assert.deepEqual(await press(page, row.id, 'test'), {
      text: 'nothing answered; check the host, the port, and whether the server is running', kind: 'warn',
    });
    await shoot(page, `card-${row.id}-external`, row.id === 'stt' ? '#model-card' : '#cleanup-card');
    await page.close();

    // At the next load the warning is there before anything is typed.
    const again = await open();
    assert.match((await panelState(again, row.id)).warning, row.warning);
    again.on('dialog', (dialog) => dialog.accept());
    await section(again, row.section);
    await row.show(again);
    await press(again, row.id, 'clear');
    assert.equal((await panelState(again, row.id)).warning, null);
    await again.close();
  }
});

// The two panels, each with the section that holds it and how it is shown.
const PANELS = [
  { id: 'byo', get: 'get_byo', save: 'save_byo', section: 'cleanup', show: (p) => p.select('#cleanup-level', 'byo') },
  { id: 'stt', get: 'get_byo_stt', save: 'save_byo_stt', section: 'model', show: (p) => p.select('#stt-mode', 'byo') },
];

// The panel's three fields as they stand.
const fields = (page, id) => page.evaluate((i) => ['url', 'model', 'key'].map((f) => document.getElementById(`${i}-${f}`).value), id);

test('a stored endpoint read late fills only the fields the user has not typed in', async (t) => {
  const ours = `http://127.0.0.1:${port}`;
  const release = async (page) => {
    await page.evaluate(() => window.__releaseAnswer());
    await statusLineShown(page);
  };
  const saved = { text: 'Saved to Windows Credential Manager', kind: 'ok' };
  const cases = [
    {
      name: 'the read answers while the user types',
      act: async (page, id) => {
        await page.type(`#${id}-url`, ours);
        await page.type(`#${id}-key`, 'sk-typed');
        await release(page);
        assert.deepEqual(await fields(page, id), [ours, 'stored-model', 'sk-typed']);
        assert.deepEqual(await press(page, id, 'save'), saved);
      },
      model: 'stored-model',
    },
    {
      name: 'the read answers after a save',
      act: async (page, id) => {
        await fill(page, id, ours, 'typed-model', 'sk-typed');
        assert.deepEqual(await press(page, id, 'save'), saved);
        await release(page);
        assert.deepEqual(await fields(page, id), [ours, 'typed-model', '']);
        assert.match((await panelState(page, id)).keynote, /^A key is stored/);
      },
      model: 'typed-model',
    },
  ];
  for (const c of cases) {
    for (const panel of PANELS) {
      await t.test(`${c.name} (${panel.id})`, async () => {
        const first = await open();
        await first.evaluate((command, url) => window.sprelo.invoke(command, {
          baseUrl: url, model: 'stored-model', key: 'sk-old-secret', clearKey: false,
        }), panel.save, `http://127.0.0.1:${elsewhere.address().port}`);
        await first.close();

        const page = await host.open({ prepare: (p) => holdAnswer(p, panel.get), ready: false });
        page.on('dialog', (dialog) => dialog.accept());
        // The stored endpoint has been read; its answer is on its way.
        await page.waitForFunction(() => window.__releaseAnswer);
        await section(page, panel.section);
        await panel.show(page);
        await c.act(page, panel.id);

        assert.deepEqual(await page.evaluate((command) => window.sprelo.invoke(command), panel.get), {
          base_url: ours, model: c.model, has_key: true, external: false, configured: true, key_not_kept: false,
        });
        await press(page, panel.id, 'test');
        assert.equal(authorizations.at(-1), '/v1/models Bearer sk-typed');
        await press(page, panel.id, 'clear');
        assert.deepEqual(page.problems, []);
        await page.close();
      });
    }
  }
});

test('a blank key field keeps the stored key only for the address it was stored for', async () => {
  for (const panel of PANELS) {
    const page = await open();
    page.on('dialog', (dialog) => dialog.accept());
    await section(page, panel.section);
    await panel.show(page);
    await fill(page, panel.id, `http://127.0.0.1:${elsewhere.address().port}`, 'qwen3:1.7b', 'sk-old-secret');
    await press(page, panel.id, 'save');

    // A new address typed over the stored one, the key field left blank.
    await fill(page, panel.id, `http://127.0.0.1:${port}`, 'qwen3:1.7b', '');
    assert.deepEqual(await press(page, panel.id, 'save'), {
      text: 'Saved to Windows Credential Manager. The stored key was not kept, because it was stored for another address.',
      kind: 'warn',
    }, panel.id);
    assert.deepEqual(await panelState(page, panel.id), {
      url: `http://127.0.0.1:${port}`,
      key: '',
      keynote: 'No key stored. The earlier key was not kept for the new address; type a key if this endpoint needs one.',
      warning: null,
    }, panel.id);
    const heardBefore = heardElsewhere.length;
    await press(page, panel.id, 'test');
    assert.equal(authorizations.at(-1), '/v1/models ', `${panel.id}: no key goes to the new address`);
    assert.equal(heardElsewhere.length, heardBefore);
    await press(page, panel.id, 'clear');
    assert.deepEqual(page.problems, [], panel.id);
    await page.close();
  }
});

test('the self-test card reads a check through, and the samples card lists its speakers', async () => {
  const page = await open();
  await section(page, 'model');
  const { code, sentences } = await page.evaluate(() => window.sprelo.invoke('self_test_sentences'));
  assert.ok(sentences.length >= 2);
  const from = host.lines.length;
  await page.click('#st-start');
  await page.waitForFunction(() => document.getElementById('st-status').textContent.startsWith('Now sentence 1'));
  await host.line((l) => l === 'call arm_self_test', from);
  const card = () => page.evaluate(() => ({
    status: document.getElementById('st-status').textContent,
    answers: [...document.querySelectorAll('#st-list .st-answer')].map((e) => e.textContent),
    total: document.getElementById('st-total').textContent,
    running: document.getElementById('st-start').hidden,
  }));
  assert.deepEqual(await card(), {
    status: `Now sentence 1 of ${sentences.length}.`, answers: sentences.map(() => ''), total: '', running: true,
  });

  // Read with Shift, in the other language: the same sentence waits.
  host.emit('self-test-result', { text: 'hola', code: code === 'es' ? 'fr' : 'es' });
  await page.waitForFunction(() => document.getElementById('st-status').textContent.startsWith('That was read in'));
  // Each sentence read as written, the last one unheard.
  for (const [i, sentence] of sentences.entries()) {
    host.emit('self-test-result', { text: i + 1 < sentences.length ? sentence : '', code });
    await page.waitForFunction((n) => document.querySelectorAll('#st-list .st-answer')[n].textContent !== '', {}, i);
  }
  const done = await card();
  assert.ok(done.answers[0].startsWith(`Sprelo wrote: ${sentences[0]}. `));
  assert.match(done.answers[0], / ([1-9]\d*) of \1 words matched\.$/);
  assert.match(done.answers.at(-1), /^Sprelo wrote: \. 0 of [1-9]\d* words matched\.$/);
  assert.match(done.total, /^\d+ of \d+ words matched, for your voice, this model, this computer, today\.$/);
  assert.equal(done.running, false);
  await shoot(page, 'card-self-test', '#st-card');
  await shoot(page, 'card-samples', '#sm-card');
  assert.ok(await page.$$eval('#sm-list .sm-item', (items) => items.length) > 0, 'the samples are listed');
  assert.deepEqual(page.problems, []);
  await page.close();
});
