// The user manual in headless Chromium: its contents list, its platform
// wording, its theme and the Urdu face, with no request leaving the host.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { Host } from './lib/host.mjs';
import { shoot } from './lib/cards.mjs';

const WINDOWS_AGENT = 'Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/130.0 Safari/537.36 Edg/130.0';
const MAC_AGENT = 'Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/130.0 Safari/537.36';

let host;
before(async () => { host = await Host.start(null); });
after(() => host.close());

// The manual as the manual window shows it, with every request it made and
// every problem it reported.
async function openManual(prepare) {
  const page = await host.browser.newPage();
  await page.setViewport({ width: 760, height: 600 });
  const problems = [];
  const requests = [];
  page.on('console', (m) => { if (m.type() === 'error') problems.push(`console: ${m.text()}`); });
  page.on('pageerror', (e) => problems.push(`page: ${e.message}`));
  page.on('requestfailed', (r) => problems.push(`failed: ${r.url()}`));
  page.on('request', (r) => requests.push(r.url()));
  await prepare(page);
  await page.goto(`${host.origin}/manual.html`, { waitUntil: 'load' });
  return { page, problems, requests };
}

test('every contents entry lands on its section and nothing leaves the host', async () => {
  const { page, problems, requests } = await openManual((p) => p.setUserAgent(WINDOWS_AGENT));
  await page.evaluate(() => document.fonts.ready);
  await shoot(page, 'manual');
  const links = await page.$$eval('a', (as) => as.map((a) => a.getAttribute('href')));
  assert.ok(links.length >= 12);
  for (const href of links) {
    assert.match(href, /^#[a-z]+$/, 'every link stays inside the page');
    assert.ok(await page.$(href), `${href} names a section`);
  }
  const contents = await page.$$eval('nav.toc a', (as) => as.map((a) => a.getAttribute('href')));
  assert.deepEqual(contents, ['#start', '#hotkey', '#languages', '#scripts', '#model', '#pill', '#cleanup',
    '#endpoints', '#history', '#problems', '#network', '#platforms']);
  for (const href of contents) {
    await page.click(`nav.toc a[href="${href}"]`);
    const landed = await page.waitForFunction((id) => {
      const top = document.querySelector(id).getBoundingClientRect().top;
      const atEnd = window.scrollY + window.innerHeight >= document.documentElement.scrollHeight - 1;
      return location.hash === id && (Math.abs(top) <= 1 || (atEnd && top >= 0 && top < window.innerHeight));
    }, {}, href).then(() => true, () => false);
    assert.ok(landed, `${href} scrolls to its section`);
    if (href === '#scripts') await shoot(page, 'manual-scripts');
  }
  assert.deepEqual(requests.filter((url) => !url.startsWith(host.origin + '/')), []);
  // Beside the shell's own bridge, the page fetches itself, its script and the font.
  assert.deepEqual(requests.map((url) => new URL(url).pathname).filter((path) => !path.startsWith('/__sprelo/')).sort(),
    ['/fonts/noto-nastaliq-urdu-arabic-400-normal.woff2', '/manual.html', '/manual.js']);
  assert.deepEqual(problems, []);
  await page.close();
});

test('the platform wording, the theme and the Urdu face', async () => {
  const rows = [
    // agent, system scheme, data-theme, visible platform class, page background
    { agent: WINDOWS_AGENT, scheme: 'dark', theme: 'light', os: 'win', shown: 'win', hidden: 'mac', bg: 'rgb(245, 245, 248)' },
    { agent: WINDOWS_AGENT, scheme: 'dark', theme: null, os: 'win', shown: 'win', hidden: 'mac', bg: 'rgb(13, 14, 19)' },
    { agent: WINDOWS_AGENT, scheme: 'light', theme: 'dark', os: 'win', shown: 'win', hidden: 'mac', bg: 'rgb(13, 14, 19)' },
    { agent: MAC_AGENT, scheme: 'light', theme: null, os: 'mac', shown: 'mac', hidden: 'win', bg: 'rgb(245, 245, 248)' },
  ];
  for (const row of rows) {
    const { page } = await openManual(async (p) => {
      await p.setUserAgent(row.agent);
      await p.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: row.scheme }]);
      // What the native side's start-up scripts do for the manual window:
      // English, left to right, whatever the interface language, and the theme.
      await p.evaluateOnNewDocument((theme) => {
        const apply = () => {
          const root = document.documentElement;
          root.lang = 'en';
          root.dir = 'ltr';
          if (theme) root.dataset.theme = theme;
        };
        if (document.documentElement) apply();
        else document.addEventListener('DOMContentLoaded', apply);
      }, row.theme);
    });
    const seen = await page.evaluate((r) => ({
      os: document.documentElement.dataset.os,
      dir: getComputedStyle(document.body).direction,
      bg: getComputedStyle(document.body).backgroundColor,
      shown: [...document.querySelectorAll(`.${r.shown}`)].every((e) => e.getClientRects().length > 0),
      hidden: [...document.querySelectorAll(`.${r.hidden}`)].every((e) => e.getClientRects().length === 0),
      urduFace: getComputedStyle(document.querySelector('p.ur')).fontFamily.startsWith('"Noto Nastaliq Urdu"'),
    }), row);
    assert.deepEqual(seen, { os: row.os, dir: 'ltr', bg: row.bg, shown: true, hidden: true, urduFace: true },
      JSON.stringify(row));
    if (row.theme === 'dark') await shoot(page, 'manual-dark');
    await page.close();
  }
});
