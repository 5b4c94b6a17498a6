// The program's pages in headless Chromium, served by the page host program
// (tests/web/page_host_main.cpp) over a temporary data directory.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import http from 'node:http';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import puppeteer from 'puppeteer-core';

const PAGE_HOST = process.env.SPRELO_PAGE_HOST;
const CHROMIUM = process.env.SPRELO_CHROMIUM ?? '/usr/bin/chromium';

// The settings file of the data directory, with values no default has.
const SETTINGS = {
  hotkey: { vk: 163, vk2: null, toggle: true },
  model: null,
  stt_threads: null,
  restore_delay_ms: 700,
  cleanup: {
    level: 'rules',
    remove_fillers: false,
    spoken_punctuation: true,
    format_times: true,
    strip_typographic_dashes: true,
  },
  primary_language: 'Urdu',
  secondary_language: 'English',
  bidi_isolation: true,
  history_enabled: false,
  cpu_benchmark_ms: null,
  gpu_backend: null,
  byo: { cleanup: false, stt: false, timeout_ms: 30000 },
  first_run_done: true,
  instant_capture: true,
  pill: { shows: 'language', scale_percent: 100 },
  theme: 'dark',
  ui_language: 'fr',
};

let dataDir;
let host;
let origin;
let browser;
const lines = [];
const waiters = [];

// Resolves with the first line of the host's output, from index `from` on,
// that `match` accepts.
function hostLine(match, from = 0, ms = 10000) {
  return new Promise((resolve, reject) => {
    const found = lines.slice(from).find(match);
    if (found !== undefined) return resolve(found);
    const timer = setTimeout(() => reject(new Error('the page host never said it')), ms);
    waiters.push({ match, resolve: (line) => { clearTimeout(timer); resolve(line); } });
  });
}

// Waits until `condition` holds, checking every 50 ms, for at most `ms`.
async function until(condition, ms = 10000) {
  for (const deadline = Date.now() + ms; !condition(); await new Promise((r) => setTimeout(r, 50))) {
    if (Date.now() > deadline) throw new Error('waited in vain');
  }
}

before(async () => {
  assert.ok(PAGE_HOST, 'SPRELO_PAGE_HOST names the page host program');
  dataDir = mkdtempSync(join(tmpdir(), 'sprelo-pages-'));
  writeFileSync(join(dataDir, 'settings.json'), JSON.stringify(SETTINGS, null, 2));
  host = spawn(PAGE_HOST, [dataDir], { stdio: ['pipe', 'pipe', 'inherit'] });
  createInterface({ input: host.stdout }).on('line', (line) => {
    lines.push(line);
    for (const waiter of [...waiters]) {
      if (waiter.match(line)) {
        waiters.splice(waiters.indexOf(waiter), 1);
        waiter.resolve(line);
      }
    }
  });
  origin = (await hostLine((line) => line.startsWith('origin '))).slice('origin '.length);
  browser = await puppeteer.launch({
    executablePath: CHROMIUM,
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-dev-shm-usage', '--no-first-run'],
  });
});

after(async () => {
  await browser?.close();
  host?.stdin.end();
  if (host && host.exitCode === null) await new Promise((resolve) => host.on('exit', resolve));
  if (dataDir) rmSync(dataDir, { recursive: true, force: true });
});

// A page of the host, loaded, with every console error, page error, policy
// violation and failed request it produced.
async function openPage(path) {
  const page = await browser.newPage();
  const problems = [];
  page.on('console', (message) => {
    if (message.type() === 'error' || message.type() === 'warn') problems.push(`console: ${message.text()}`);
  });
  page.on('pageerror', (error) => problems.push(`page: ${error.message}`));
  page.on('requestfailed', (request) => problems.push(`failed: ${request.url()}`));
  page.on('response', (response) => {
    if (response.status() >= 400) problems.push(`HTTP ${response.status()}: ${response.url()}`);
  });
  await page.evaluateOnNewDocument(() => {
    window.__violations = [];
    document.addEventListener('securitypolicyviolation', (e) => {
      window.__violations.push(`${e.violatedDirective} ${e.blockedURI}`);
    });
  });
  const streams = lines.filter((line) => line === 'stream').length;
  await page.goto(origin + path, { waitUntil: 'load' });
  return { page, problems, streams };
}

test('both pages load with no console error and no policy violation', async () => {
  for (const path of ['/', '/manual.html']) {
    const { page, problems } = await openPage(path);
    // The Urdu face loads under the policy too.
    const faces = await page.evaluate(async () => (await document.fonts.load('20px "Noto Nastaliq Urdu"', 'اردو')).length);
    assert.equal(faces, 1, path);
    assert.equal(await page.evaluate(() => typeof window.sprelo.invoke + typeof window.sprelo.listen), 'functionfunction');
    assert.deepEqual(await page.evaluate(() => window.__violations), [], path);
    assert.deepEqual(problems, [], path);
    await page.close();
  }
});

test('a style attribute in the markup has no effect, the same rule as a class does', async () => {
  const { page, problems } = await openPage('/');
  const widths = await page.evaluate(() => {
    const box = document.createElement('div');
    box.innerHTML = '<p style="width: 123px">attribute</p>';
    document.body.append(box);
    const sheet = document.querySelector('style').sheet;
    sheet.insertRule('.set-by-class { width: 77px; }');
    const byClass = document.createElement('p');
    byClass.className = 'set-by-class';
    document.body.append(byClass);
    return [box.firstChild.getBoundingClientRect().width, byClass.getBoundingClientRect().width];
  });
  assert.notEqual(widths[0], 123);
  assert.equal(widths[1], 77);
  await page.waitForFunction(() => window.__violations.length > 0);
  assert.match((await page.evaluate(() => window.__violations))[0], /^style-src-attr/);
  assert.ok(problems.every((problem) => problem.includes('style')), problems.join('\n'));
  await page.close();
});

test('invoke answers with the command result or its error text', async () => {
  const { page } = await openPage('/');
  assert.deepEqual(await page.evaluate(() => window.sprelo.invoke('get_settings')), SETTINGS);
  assert.equal(
    await page.evaluate(() => window.sprelo.invoke('get_statu', {}).then(() => 'resolved', (error) => error)),
    'Command get_statu not found',
  );
  await page.close();
});

test('an event emitted by the native side reaches listen', async () => {
  const { page, streams } = await openPage('/');
  await page.evaluate(() => {
    window.__heard = new Promise((resolve) => window.sprelo.listen('model-download-done', resolve));
    window.__stopped = [];
    const stop = window.sprelo.listen('hotkey-live', (payload) => window.__stopped.push(payload));
    stop();
  });
  // The page's event stream is open once the host has seen one more of them.
  await until(() => lines.filter((line) => line === 'stream').length > streams);
  host.stdin.write('emit hotkey-live null\n');
  host.stdin.write('emit model-download-done {"id":"base","ok":true,"error":null}\n');
  assert.deepEqual(await page.evaluate(() => window.__heard), { id: 'base', ok: true, error: null });
  assert.deepEqual(await page.evaluate(() => window.__stopped), []);
  await page.close();
});

test('a message from another origin is refused', async () => {
  // A page of another origin posts a call to the host as a plain form-like
  // request, which a browser sends without asking first.
  const other = http.createServer((request, response) => {
    response.setHeader('Content-Type', 'text/html');
    response.end('<!doctype html><title>elsewhere</title>');
  });
  await new Promise((resolve) => other.listen(0, '127.0.0.1', resolve));
  const page = await browser.newPage();
  await page.goto(`http://127.0.0.1:${other.address().port}/`);
  const callsBefore = lines.filter((line) => line.startsWith('call ')).length;
  const answers = await page.evaluate(async (target) => {
    const body = JSON.stringify({ kind: 'invoke', id: 1, cmd: 'get_settings', args: {} });
    const plain = await fetch(target, { method: 'POST', mode: 'no-cors', body }).then(() => 'sent', String);
    const cors = await fetch(target, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body })
      .then((response) => `read ${response.status}`, () => 'blocked');
    return [plain, cors];
  }, origin + '/__sprelo/call');
  assert.deepEqual(answers, ['sent', 'blocked']);
  await page.close();
  other.closeAllConnections();
  await new Promise((resolve) => other.close(resolve));

  // The host's own pages under another name of this machine are refused too.
  const renamed = await browser.newPage();
  const response = await renamed.goto(origin.replace('127.0.0.1', 'localhost') + '/');
  assert.equal(response.status(), 403);
  await renamed.close();

  // A call of the host's own page is the next one the handler sees (the
  // manual page makes no call of its own).
  const { page: own } = await openPage('/manual.html');
  await own.evaluate(() => window.sprelo.invoke('get_settings'));
  const calls = lines.filter((line) => line.startsWith('call ')).slice(callsBefore);
  assert.deepEqual(calls, ['call get_settings']);
  await own.close();
});
