// The page host over a temporary data directory and headless Chromium, for
// the settings page's tests: start one per test file, open pages on it, feed
// it events, and read what it wrote into the data directory.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, truncateSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import puppeteer from 'puppeteer-core';

export const PAGE_HOST = process.env.SPRELO_PAGE_HOST;
const CHROMIUM = process.env.SPRELO_CHROMIUM ?? '/usr/bin/chromium';
// Screenshots are kept beside the build for a person to look at.
export const ARTIFACTS = process.env.SPRELO_ARTIFACTS ?? fileURLToPath(new URL('../../../build/test/artifacts/web/', import.meta.url));

// The settings file of a first start (what the program writes when it has none).
export const FIRST_RUN_SETTINGS = {
  hotkey: { vk: 163, vk2: null, toggle: false },
  model: null,
  stt_threads: null,
  restore_delay_ms: 700,
  cleanup: { level: 'rules', remove_fillers: true, spoken_punctuation: true, format_times: true, strip_typographic_dashes: true },
  primary_language: 'English',
  secondary_language: null,
  bidi_isolation: true,
  history_enabled: false,
  cpu_benchmark_ms: null,
  gpu_backend: null,
  byo: { cleanup: false, stt: false, timeout_ms: 30000 },
  first_run_done: false,
  instant_capture: false,
  pill: { shows: 'both', scale_percent: 125 },
  theme: 'system',
  ui_language: 'en',
};

export const SETTINGS_VIEW = { ...FIRST_RUN_SETTINGS, first_run_done: true };

// Waits until `condition` holds, checking every 50 ms, for at most `ms`.
export async function until(condition, ms = 10000) {
  for (const deadline = Date.now() + ms; !(await condition()); await new Promise((r) => setTimeout(r, 50))) {
    if (Date.now() > deadline) throw new Error('waited in vain');
  }
}

export class Host {
  // Starts the page host over a fresh data directory holding `settings`
  // (none: no settings file), with the host's options `args`, and opens the
  // browser; `stderr` is where the host's standard error goes ('ignore' drops
  // a speech engine's chatter). `program` is a copy of the page host program
  // to run instead, and `dataIn` the folder the data directory is made in.
  static async start(settings, { args = [], files = {}, stderr = 'inherit', program = PAGE_HOST, dataIn = tmpdir() } = {}) {
    assert.ok(PAGE_HOST, 'SPRELO_PAGE_HOST names the page host program');
    const host = new Host();
    host.dataDir = mkdtempSync(join(dataIn, 'sprelo-web-'));
    if (settings) host.writeSettings(settings);
    for (const [path, bytes] of Object.entries(files)) host.writeFile(path, bytes);
    host.lines = [];
    host.waiters = [];
    host.process = spawn(program, [host.dataDir, ...args], { stdio: ['pipe', 'pipe', stderr] });
    createInterface({ input: host.process.stdout }).on('line', (line) => {
      host.lines.push(line);
      for (const waiter of [...host.waiters]) {
        if (waiter.match(line)) {
          host.waiters.splice(host.waiters.indexOf(waiter), 1);
          waiter.resolve(line);
        }
      }
    });
    // A loaded machine can take a while to start the host under the sanitizers.
    host.origin = (await host.line((line) => line.startsWith('origin '), 0, 90_000)).slice('origin '.length);
    host.browser = await puppeteer.launch({
      executablePath: CHROMIUM,
      headless: true,
      args: ['--no-sandbox', '--disable-gpu', '--disable-dev-shm-usage', '--no-first-run', '--lang=en-US'],
    });
    return host;
  }

  // Resolves with the first output line from index `from` on that `match` accepts.
  line(match, from = 0, ms = 10000) {
    return new Promise((resolve, reject) => {
      const found = this.lines.slice(from).find(match);
      if (found !== undefined) return resolve(found);
      const timer = setTimeout(() => reject(new Error(`the page host never said it (${match})`)), ms);
      this.waiters.push({ match, resolve: (line) => { clearTimeout(timer); resolve(line); } });
    });
  }

  // How many event streams the pages have opened so far.
  streams() {
    return this.lines.filter((line) => line === 'stream').length;
  }

  // The commands called since output line `from`.
  calls(from = 0) {
    return this.lines.slice(from).filter((line) => line.startsWith('call ')).map((line) => line.slice(5));
  }

  emit(event, payload) {
    this.send(`emit ${event} ${JSON.stringify(payload ?? null)}`);
  }

  // One line of the host's input ("press", "release", "answer yes", ...).
  send(line) {
    this.process.stdin.write(`${line}\n`);
  }

  writeSettings(settings) {
    writeFileSync(join(this.dataDir, 'settings.json'), JSON.stringify(settings, null, 2));
  }

  settings() {
    return JSON.parse(readFileSync(join(this.dataDir, 'settings.json'), 'utf8'));
  }

  writeFile(path, bytes) {
    const full = join(this.dataDir, path);
    mkdirSync(join(full, '..'), { recursive: true });
    writeFileSync(full, bytes);
  }

  // A catalog model's file in the models folder, of its catalog size but
  // sparse: the quick check compares sizes, a full verify finds it damaged.
  placeModel(file, bytes) {
    const path = join(this.dataDir, 'models', file);
    this.writeFile(join('models', file), '');
    truncateSync(path, bytes);
    return path;
  }

  // The settings page (or `path`), loaded and with its first load finished;
  // every page error, console error and failed request lands in `problems`,
  // and with `strict` every console warning and answer of HTTP 400 or above too.
  // `prepare` runs on the new page before it loads.
  async open({ path = '/', language = 'en-US', width = 760, height = 600, ready = true, strict = false, prepare } = {}) {
    const page = await this.browser.newPage();
    if (prepare) await prepare(page);
    const problems = [];
    page.on('console', (message) => {
      if (message.type() === 'error' || (strict && message.type() === 'warn')) problems.push(`console: ${message.text()}`);
    });
    page.on('pageerror', (error) => problems.push(`page: ${error.message}`));
    page.on('requestfailed', (request) => problems.push(`failed: ${request.url()}`));
    if (strict) {
      page.on('response', (response) => {
        if (response.status() >= 400) problems.push(`HTTP ${response.status()}: ${response.url()}`);
      });
    }
    await page.setViewport({ width, height });
    await page.evaluateOnNewDocument((lang) => {
      Object.defineProperty(navigator, 'languages', { get: () => [lang] });
      Object.defineProperty(navigator, 'language', { get: () => lang });
    }, language);
    const streams = this.streams();
    await page.goto(this.origin + path, { waitUntil: 'load' });
    if (ready) {
      // Loaded: the meta line names the settings file, or says the load failed.
      await page.waitForFunction(() => /settings\.json|:/.test(document.getElementById('meta').textContent));
      await until(() => this.streams() > streams);
    }
    page.problems = problems;
    return page;
  }

  async close() {
    await this.browser?.close();
    this.process?.stdin.end();
    if (this.process && this.process.exitCode === null) await new Promise((resolve) => this.process.on('exit', resolve));
    if (this.dataDir) rmSync(this.dataDir, { recursive: true, force: true });
  }
}

// Waits for the settings page's status line, the last step of its load: it
// moves everything under it down as it appears, so a click aimed before it
// would land beside its target.
export const statusLineShown = (page) => page.waitForFunction(() => !document.getElementById('status-line').hidden);

// Texts of the page, as the tests read them.
export const text = (page, selector) => page.$eval(selector, (element) => element.textContent);
export const visible = (page, selector) => page.$eval(selector, (element) => element.checkVisibility());

export async function screenshot(page, name) {
  mkdirSync(ARTIFACTS, { recursive: true });
  await page.screenshot({ path: join(ARTIFACTS, `${name}.png`) });
}

// What a function given to `substitute` returns to let the native side answer.
export const PASS = Symbol('the native side answers');

// Answers some commands in place of the native side, for states the page host
// cannot reach (a running speech engine, a restart question answered): each
// entry maps a command to its answer, or to a function of the arguments giving
// it; a function that throws rejects the call with its message, and one that
// returns PASS lets the native side answer. Every other request goes through.
export async function substitute(page, answers) {
  await page.setRequestInterception(true);
  page.on('request', (request) => {
    if (request.isInterceptResolutionHandled()) return;
    if (request.method() !== 'POST' || !request.url().endsWith('/__sprelo/call')) return request.continue();
    const message = JSON.parse(request.postData());
    if (!(message.cmd in answers)) return request.continue();
    let answer;
    try {
      const given = answers[message.cmd];
      const value = typeof given === 'function' ? given(message.args) : given;
      if (value === PASS) return request.continue();
      answer = { kind: 'answer', id: message.id, ok: true, value };
    } catch (error) {
      answer = { kind: 'answer', id: message.id, ok: false, error: error.message };
    }
    return request.respond({ status: 200, contentType: 'application/json', body: JSON.stringify(answer) });
  });
}

// A function for `substitute` that fails the `nth` call (from 1) with `error`
// and lets the native side answer every other.
export function failingCall(nth, error) {
  let calls = 0;
  return () => {
    calls += 1;
    if (calls === nth) throw new Error(error);
    return PASS;
  };
}

// Holds the native side's answer to one call in the page until
// `window.__releaseAnswer()`: the first call of `command`, or, without one,
// the next call of the command the test names later with
// `window.__holdNextAnswer(command)`. Calls made after it go on being posted
// and answered.
export const holdAnswer = (page, command = null) => page.evaluateOnNewDocument((first) => {
  const post = window.fetch;
  let next = first;
  window.__holdNextAnswer = (named) => {
    next = named;
  };
  window.fetch = async (target, init) => {
    const held = next !== null && String(target).endsWith('/__sprelo/call') && JSON.parse(init.body).cmd === next;
    if (held) next = null;
    const response = await post(target, init);
    if (!held) return response;
    const body = await response.text();
    const released = new Promise((resolve) => { window.__releaseAnswer = resolve; });
    const stream = new ReadableStream({
      async start(controller) {
        await released;
        controller.enqueue(new TextEncoder().encode(body));
        controller.close();
      },
    });
    return new Response(stream, { status: response.status, headers: response.headers });
  };
}, command);
