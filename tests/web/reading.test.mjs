// How the settings page reads in each interface language: a translated key
// name in the page's direction, sizes and paths left to right, a long path
// broken inside its box, a sample's words alone in the sample's language, the
// French and Spanish marks with the spaces that keep them on their line; and a
// picture of every section in every interface language at the window's two
// usual sizes.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { linkSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { basename, dirname, join } from 'node:path';
import { Host, PAGE_HOST, SETTINGS_VIEW, screenshot, statusLineShown, until } from './lib/host.mjs';
import { readsIn, section, shoot } from './lib/cards.mjs';

const table = (code) => JSON.parse(readFileSync(new URL(`../../ui/i18n/${code}.json`, import.meta.url), 'utf8'));

const START = {
  ...SETTINGS_VIEW, history_enabled: true, secondary_language: 'Urdu',
  cleanup: { ...SETTINGS_VIEW.cleanup, level: 'local_llm' },
};
let host;
before(async () => {
  host = await Host.start(START);
});
after(() => host.close());

async function openIn(code) {
  host.writeSettings({ ...START, ui_language: code });
  return host.open();
}

test('a translated key name reads in the page\'s direction, sizes and paths left to right', async () => {
  for (const code of ['es', 'fr', 'ar']) {
    const page = await openIn(code);
    const dir = code === 'ar' ? 'rtl' : 'ltr';
    const shows = async (selector, value, direction) => assert.ok(await readsIn(page, selector, value, direction), `${code} ${selector}: ${value}`);
    await section(page, 'hotkey');
    await shows('#hotkey', table(code)['key.ctrl_right'], dir);
    await section(page, 'model');
    await statusLineShown(page);
    await page.click('#mm-toggle');
    await page.waitForSelector('#mm .mm-row');
    const sizes = await page.$$eval('#mm .mm-row', (rows) => rows.map((row) => row.querySelector('.tag').textContent));
    assert.ok(sizes.every((size) => / [MG]B$/.test(size)), `${code}: ${sizes}`);
    await shows('#mm .mm-row .tag', sizes[0], 'ltr');
    await section(page, 'about');
    const info = await page.evaluate(() => window.sprelo.invoke('get_app_info'));
    await shows('#ab-data', info.data_dir, 'ltr');
    await shows('#ab-log-path', info.log_path, 'ltr');
    assert.deepEqual(page.problems, [], code);
    await page.close();
  }
});

// How the element `selector` holds its text and `path` within it: the lines
// of its text that run outside its box, the words other than the path that
// are split over two lines, how many lines the path takes, and whether the
// section column has to scroll sideways.
function holding(page, selector, path) {
  return page.$eval(selector, (element, wanted) => {
    const box = element.getBoundingClientRect();
    const rangeOf = (node, from, to) => {
      const range = document.createRange();
      range.setStart(node, from);
      range.setEnd(node, to);
      return range;
    };
    const linesOf = (range) => new Set([...range.getClientRects()].map((line) => Math.round(line.top))).size;
    const runsOut = (range) => [...range.getClientRects()].filter((line) => line.left < box.left - 0.5 || line.right > box.right + 0.5);
    const outside = [];
    const split = [];
    let pathLines = 0;
    const walker = document.createTreeWalker(element, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      outside.push(...runsOut(rangeOf(node, 0, node.data.length)).map((line) => `${Math.round(line.left)}..${Math.round(line.right)}`));
      const at = node.data.indexOf(wanted);
      if (at >= 0) pathLines = linesOf(rangeOf(node, at, at + wanted.length));
      // A word may end a line at a space or after a hyphen, and nowhere else.
      for (const word of node.data.matchAll(/[^\s-]+-?/g)) {
        const end = word.index + word[0].length;
        if (at >= 0 && word.index < at + wanted.length && end > at) continue;
        if (linesOf(rangeOf(node, word.index, end)) > 1) split.push(word[0]);
      }
    }
    const main = document.getElementById('main');
    return { outside, split, pathLines, sideways: main.scrollWidth > main.clientWidth };
  }, path);
}

test('a long path breaks inside the clean-up notice and the About rows, the words around it whole, in every interface language', async () => {
  // The page host run from a folder at the end of a long path with no space
  // to break at, as from a deep build folder or a user's Downloads folder, with
  // its data directory there too: the clean-up notice names the local model
  // server that would sit beside the program.
  const folder = mkdtempSync(join(dirname(PAGE_HOST), 'SpreloUnzippedFromTheDownloadsFolderOfAUserWithALongAccountName'));
  const program = join(folder, basename(PAGE_HOST));
  linkSync(PAGE_HOST, program);
  try {
    for (const code of ['en', 'es', 'fr', 'ar']) {
      // Started in the language, so that the native side words the notice in it.
      const deep = await Host.start({ ...START, ui_language: code }, { program, dataIn: folder });
      try {
        const page = await deep.open({ width: 760, height: 600 });
        const info = await page.evaluate(() => window.sprelo.invoke('get_app_info'));
        const notice = info.local_cleanup_unavailable;
        assert.equal(notice.startsWith('Smart-fix is not available'), code === 'en', notice);
        const server = notice.match(/\u2066([^\u2069]*)\u2069/)[1];
        for (const [name, selector, path] of [
          ['cleanup', '#cleanup-unavailable', server], ['about', '#ab-data', info.data_dir], ['about', '#ab-log-path', info.log_path],
        ]) {
          await section(page, name);
          const held = await holding(page, selector, path);
          assert.deepEqual({ ...held, pathLines: held.pathLines > 1 }, { outside: [], split: [], pathLines: true, sideways: false },
            `${code} ${selector}: ${JSON.stringify(held)}`);
          await shoot(page, `long-path-${code}-${selector.slice(1)}`, selector);
        }
        assert.deepEqual(page.problems, [], code);
      } finally {
        await deep.close();
      }
    }
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
});

test('a sample\'s own words alone carry its language, the translated words around them the page\'s', async () => {
  for (const code of ['en', 'es', 'fr', 'ar']) {
    const page = await openIn(code);
    await section(page, 'model');
    await page.waitForSelector('#sm-list .sm-item');
    const samples = await page.evaluate(() => window.sprelo.invoke('sample_texts'));
    const urdu = samples.findIndex((sample) => sample.code === 'ur');
    assert.ok(urdu >= 0);
    const faces = await page.$$eval('#sm-list .sm-item', (items, at) => {
      const said = items[at].querySelector('p');
      const face = (element) => getComputedStyle(element).fontFamily;
      return { line: face(said), words: face(said.querySelector('bdi')), lang: said.querySelector('bdi').lang };
    }, urdu);
    assert.doesNotMatch(faces.line, /Nastaliq/, code);
    assert.match(faces.words, /Nastaliq/, code);
    assert.equal(faces.lang, 'ur');
    await page.close();
  }
});

test('French and Spanish marks stay on the line of the words they follow', async () => {
  // No ordinary space after « or before », ; ? ! and %: French puts a narrow
  // no-break space inside the guillemets and before ; ? !, and both languages
  // a no-break space before %.
  const loose = /« | [»;?!%]/;
  for (const code of ['fr', 'es']) {
    const page = await openIn(code);
    const shown = await page.$$eval('[data-i18n]', (elements) => elements.map((element) => element.textContent));
    const written = Object.values(table(code));
    assert.deepEqual([...shown, ...written].filter((text) => loose.test(text)), [], code);
    if (code === 'fr') {
      const guillemets = [...shown, ...written].filter((text) => /«(?!\u202f)|(?<!\u202f)»/.test(text));
      assert.deepEqual(guillemets, [], 'French guillemets take a narrow no-break space inside');
    }
    await page.close();
  }
});

// Every section in every interface language at the window's default size and
// its smaller one, a screenful at a time, for a person to look at; the
// languages are switched in the window, so that what the native side words
// follows too.
test('a picture of every section in every interface language at both sizes', { timeout: 600_000 }, async () => {
  host.writeSettings({ ...START, ui_language: 'en' });
  const page = await host.open({ width: 1100, height: 760 });
  const sections = await page.$$eval('#nav [data-go]', (items) => items.map((item) => item.dataset.go));
  await section(page, 'model');
  await statusLineShown(page);
  await page.click('#mm-toggle');
  await page.waitForSelector('#mm .mm-row');
  for (const code of ['en', 'es', 'fr', 'ar']) {
    if (code !== 'en') {
      const from = host.lines.length;
      await page.click('#globe');
      await page.click(`#globe-menu [data-lang="${code}"]`);
      // Saved, the model list read again after the save, and the status line
      // and the guide saying what the native side now says.
      await until(() => {
        const calls = host.calls(from);
        return calls.includes('save_settings') && calls.lastIndexOf('list_models') > calls.lastIndexOf('save_settings');
      });
      await until(() => page.evaluate(async () => {
        const status = await window.sprelo.invoke('get_status');
        const advice = await window.sprelo.invoke('get_pair_advice', { primary: 'English', secondary: 'Urdu' });
        return document.getElementById('status-line').textContent === status.sentence
          && document.getElementById('lang-guide-text').textContent === advice.message;
      }));
    }
    // The pointer away from the rail, which moves to the other side for Arabic.
    await page.mouse.move(0, 0);
    for (const [width, height] of [[1100, 760], [760, 600]]) {
      await page.setViewport({ width, height });
      for (const name of sections) {
        await section(page, name);
        // The window as it is, then scrolled on by a screenful at a time.
        const screens = await page.$eval('#main', (main) => Math.ceil(main.scrollHeight / main.clientHeight));
        for (let at = 0; at < screens; at += 1) {
          await page.$eval('#main', (main, n) => { main.scrollTop = n * main.clientHeight; }, at);
          await screenshot(page, `sections-${code}-${width}x${height}-${name}${screens > 1 ? `-${at + 1}` : ''}`);
        }
      }
    }
  }
  assert.deepEqual(page.problems, []);
  await page.close();
});
