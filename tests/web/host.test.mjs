// The page host's stand-in runtime: the real engine with the small test model
// hears jfk.wav as its microphone when the hotkey is pressed through the
// host's input, delivers into the window in front or to the page's armed
// route, and model downloads reach a loopback server.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { randomBytes } from 'node:crypto';
import { readFileSync } from 'node:fs';
import http from 'node:http';
import { join } from 'node:path';
import { assets } from './lib/assets.mjs';
import { Host, until } from './lib/host.mjs';

const { paths: [MODEL, JFK], skip } = assets('models/random-s64-l1.en.bin', 'audio/jfk.wav');
const MODEL_PATH = '/ggerganov/whisper.cpp/resolve/main/ggml-tiny.bin';

let host;
let modelServer;
const served = randomBytes(300_000);

// Resolves with the first line of the host's output, from index `from` on,
// that `match` accepts; the engine may take its time.
const hostLine = (match, from = 0) => host.line(match, from, 60000);

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Holds the hotkey for a while; resolves with the output's length at the press.
async function dictate(holdMs = 1500) {
  const from = host.lines.length;
  host.send('press');
  await hostLine((line) => line.startsWith('pill listening '), from);
  await pause(holdMs);
  host.send('release');
  return from;
}

before(async () => {
  if (skip) return;
  // The model host, sending the file in four pieces a little apart so that
  // the download reports its progress on the way.
  modelServer = http.createServer(async (request, response) => {
    if (request.url !== MODEL_PATH) {
      response.statusCode = 404;
      return response.end();
    }
    response.setHeader('Content-Length', served.length);
    const piece = served.length / 4;
    for (let i = 0; i < 4; i += 1) {
      response.write(served.subarray(i * piece, (i + 1) * piece));
      await pause(150);
    }
    response.end();
  });
  await new Promise((resolve) => modelServer.listen(0, '127.0.0.1', resolve));
  const modelHost = `http://127.0.0.1:${modelServer.address().port}`;

  host = await Host.start(null, {
    args: ['--model', MODEL, '--wav', JFK, '--model-host', modelHost],
    files: { 'served/served.bin': served },
    stderr: 'ignore',
  });
  await hostLine((line) => line === 'live');
});

after(async () => {
  await host?.close();
  modelServer?.closeAllConnections();
  modelServer?.close();
});

// The settings page with its event stream open.
async function openSettings() {
  const streams = host.streams();
  const page = await host.open({ ready: false });
  await until(() => host.streams() > streams, 60000);
  return page;
}

test('a press and release dictate the WAV file into the window in front, as history keeps it', { skip }, async () => {
  host.send('front other');
  const from = await dictate();
  const delivered = (await hostLine((line) => line.startsWith('delivered '), from)).slice('delivered '.length);
  assert.notEqual(delivered, '');
  const history = JSON.parse(readFileSync(join(host.dataDir, 'history.json'), 'utf8'));
  assert.equal(JSON.stringify(history).includes(JSON.stringify(delivered)), true, JSON.stringify(history));
});

test('with the settings window in front, an armed route takes the press or the dictation as an event', { skip }, async () => {
  host.send('front own');
  const page = await openSettings();
  const routes = [
    { arm: 'arm_try_it', event: 'try-it-result', keys: ['language', 'text'] },
    { arm: 'arm_self_test', event: 'self-test-result', keys: ['code', 'text'] },
  ];
  for (const { arm, event, keys } of routes) {
    await page.evaluate((name) => {
      window.__heard = new Promise((resolve) => window.sprelo.listen(name, resolve));
    }, event);
    await page.evaluate((command) => window.sprelo.invoke(command, { on: true }), arm);
    const from = await dictate();
    const heard = await page.evaluate(() => window.__heard);
    assert.deepEqual(Object.keys(heard).sort(), keys, event);
    assert.equal(typeof heard.text, 'string', event);
    assert.equal(host.lines.slice(from).some((line) => line.startsWith('delivered ')), false, event);
  }
  // The first-run guide's hotkey step: the press is reported, nothing recorded.
  await page.evaluate(() => {
    window.__heard = new Promise((resolve) => window.sprelo.listen('hotkey-test-fired', resolve));
  });
  await page.evaluate(() => window.sprelo.invoke('arm_hotkey_test', { on: true }));
  host.send('press shift');
  assert.deepEqual(await page.evaluate(() => window.__heard), { shifted: true });
  host.send('release');
  await page.evaluate(() => window.sprelo.invoke('arm_hotkey_test', { on: false }));
  await page.close();
});

test('a voice note of the WAV file is written by the engine', { skip }, async () => {
  const page = await openSettings();
  const note = await page.evaluate((path) => window.sprelo.invoke('voice_note_write', { path, slot: 1 }), JFK);
  assert.equal(typeof note.text, 'string');
  assert.equal(note.truncated, false);
  await page.close();
});

test('a model download comes from the loopback model host with progress on the way', { skip }, async () => {
  const from = host.lines.length;
  host.send('serve whisper-nope /nowhere');
  assert.equal(
    await hostLine((line) => line.includes('served whisper-nope'), from),
    'not served whisper-nope: no catalog model whisper-nope',
  );
  host.send(`serve whisper-tiny ${join(host.dataDir, 'served', 'served.bin')}`);
  await hostLine((line) => line.includes('served whisper-tiny'), from);
  const page = await openSettings();
  await page.evaluate(() => {
    window.__progress = [];
    window.sprelo.listen('model-download-progress', (payload) => window.__progress.push(payload));
    window.__done = new Promise((resolve) => window.sprelo.listen('model-download-done', resolve));
  });
  assert.equal(await page.evaluate(() => window.sprelo.invoke('download_model', { id: 'whisper-tiny' })), null);
  const done = await page.evaluate(() => window.__done);
  assert.deepEqual(done, { id: 'whisper-tiny', ok: true, error: null, selectable: false });
  const progress = await page.evaluate(() => window.__progress);
  assert.ok(progress.length > 0);
  assert.equal(progress.at(-1).total, served.length);
  assert.deepEqual(readFileSync(join(host.dataDir, 'models', 'ggml-tiny.bin')), served);
  await page.close();
});
