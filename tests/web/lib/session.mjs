// One page host over a temporary data directory and one headless Chromium,
// for a test file: start, open pages, read the host's output, take
// screenshots, stop.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { createInterface } from 'node:readline';
import puppeteer from 'puppeteer-core';

const PAGE_HOST = process.env.SPRELO_PAGE_HOST;
const CHROMIUM = process.env.SPRELO_CHROMIUM ?? '/usr/bin/chromium';
export const ARTIFACTS = process.env.SPRELO_ARTIFACTS
  ?? join(dirname(fileURLToPath(import.meta.url)), '../../../build/test/artifacts');

// Waits until `condition` (sync or async) holds, checking every 50 ms.
export async function until(condition, ms = 10000) {
  for (const deadline = Date.now() + ms; !(await condition()); await new Promise((r) => setTimeout(r, 50))) {
    if (Date.now() > deadline) throw new Error('waited in vain');
  }
}

export class Session {
  lines = [];
  #waiters = [];

  // Starts the host over a fresh data directory holding `files` (name to
  // text or JSON value), and the browser.
  async start(files = {}) {
    assert.ok(PAGE_HOST, 'SPRELO_PAGE_HOST names the page host program');
    this.dataDir = mkdtempSync(join(tmpdir(), 'sprelo-web-'));
    for (const [name, content] of Object.entries(files)) {
      const path = join(this.dataDir, name);
      mkdirSync(dirname(path), { recursive: true });
      writeFileSync(path, typeof content === 'string' ? content : JSON.stringify(content, null, 2));
    }
    this.host = spawn(PAGE_HOST, [this.dataDir], { stdio: ['pipe', 'pipe', 'inherit'] });
    createInterface({ input: this.host.stdout }).on('line', (line) => {
      this.lines.push(line);
      for (const waiter of [...this.#waiters]) {
        if (waiter.match(line)) {
          this.#waiters.splice(this.#waiters.indexOf(waiter), 1);
          waiter.resolve(line);
        }
      }
    });
    this.origin = (await this.line((l) => l.startsWith('origin '))).slice('origin '.length);
    this.browser = await puppeteer.launch({
      executablePath: CHROMIUM,
      headless: true,
      args: ['--no-sandbox', '--disable-gpu', '--disable-dev-shm-usage', '--no-first-run'],
    });
    return this;
  }

  async stop() {
    await this.browser?.close();
    this.host?.stdin.end();
    if (this.host && this.host.exitCode === null) await new Promise((resolve) => this.host.on('exit', resolve));
    if (this.dataDir) rmSync(this.dataDir, { recursive: true, force: true });
  }

  // Resolves with the first line of the host's output, from index `from`
  // on, that `match` accepts.
  line(match, from = 0, ms = 10000) {
    return new Promise((resolve, reject) => {
      const found = this.lines.slice(from).find(match);
      if (found !== undefined) return resolve(found);
      const timer = setTimeout(() => reject(new Error('the page host never said it')), ms);
      this.#waiters.push({ match, resolve: (l) => { clearTimeout(timer); resolve(l); } });
    });
  }

  // The "call {command}" lines since index `from`.
  calls(from = 0) {
    return this.lines.slice(from).filter((l) => l.startsWith('call ')).map((l) => l.slice(5));
  }

  emit(event, payload) {
    this.host.stdin.write(`emit ${event} ${JSON.stringify(payload)}\n`);
  }

  // A page of the host, loaded, with every request it made, and every
  // console error, page error and failed request it produced.
  async open(path, { width = 760, height = 600, before } = {}) {
    const page = await this.browser.newPage();
    await page.setViewport({ width, height });
    const problems = [];
    const requests = [];
    page.on('console', (m) => { if (m.type() === 'error') problems.push(`console: ${m.text()}`); });
    page.on('pageerror', (e) => problems.push(`page: ${e.message}`));
    page.on('requestfailed', (r) => problems.push(`failed: ${r.url()}`));
    page.on('request', (r) => requests.push(r.url()));
    if (before) await before(page);
    const streams = this.lines.filter((l) => l === 'stream').length;
    await page.goto(this.origin + path, { waitUntil: 'load' });
    return { page, problems, requests, streams };
  }

  // The settings page, once its first load has finished.
  async openSettings(options = {}) {
    const opened = await this.open('/', options);
    await opened.page.waitForFunction(() => document.getElementById('meta')?.textContent.includes('0.5.0'));
    return opened;
  }

  // Shows a section of the settings page through its rail item.
  async section(page, name) {
    await page.click(`.rail-item[data-go="${name}"]`);
    await page.waitForFunction((n) => document.querySelector(`[data-sec="${n}"]:not([hidden])`), {}, name);
  }

  // Saves a screenshot of `page` (or of its element `selector`) as
  // ARTIFACTS/{name}.png.
  async shoot(page, name, selector) {
    mkdirSync(ARTIFACTS, { recursive: true });
    const path = join(ARTIFACTS, `${name}.png`);
    if (selector) await (await page.$(selector)).screenshot({ path });
    else await page.screenshot({ path });
    return path;
  }
}
