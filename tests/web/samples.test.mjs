// What the window says the sample clips are: synthetic speech made with
// espeak-ng, on the samples card in every interface language, in the manual
// and in the third-party notices, and nowhere a recording, a corpus or a
// licence they do not come from.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { Host, SETTINGS_VIEW, statusLineShown, text, until } from './lib/host.mjs';
import { section, shoot } from './lib/cards.mjs';
import { pseudo } from './lib/pseudo_locale.mjs';

const table = (code) => JSON.parse(readFileSync(new URL(`../../ui/i18n/${code}.json`, import.meta.url), 'utf8'));
// Sources the clips do not come from.
const FOREIGN_SOURCE = /FLEURS|CC[ -]BY/i;
const CARD_KEYS = { title: 'sm.title', intro: 'sm.intro', credit: 'sm.credit' };

let host;
before(async () => {
  host = await Host.start(SETTINGS_VIEW);
});
after(() => host.close());

test('the samples card credits espeak-ng in every interface language', async () => {
  for (const code of ['en', 'es', 'fr', 'ar', 'qps']) {
    host.writeSettings({ ...SETTINGS_VIEW, ui_language: code });
    const page = await host.open();
    await section(page, 'model');
    // Translated once the language's table has loaded.
    await until(async () => (await text(page, '#sm-card h2')) === table(code)['sm.title']);
    const card = await page.$eval('#sm-card', (element) => ({
      title: element.querySelector('h2').textContent,
      intro: element.querySelector('.hint').textContent,
      credit: element.querySelector('.note').textContent,
    }));
    const expected = Object.fromEntries(Object.entries(CARD_KEYS).map(([part, key]) => [part, table(code)[key]]));
    assert.deepEqual(card, expected, code);
    // The pseudo-locale's letters are accented: its credit is the English one's.
    const credit = code === 'qps' ? table('en')['sm.credit'] : card.credit;
    if (code === 'qps') assert.equal(card.credit, pseudo(credit));
    assert.match(credit, /espeak-ng/, code);
    assert.doesNotMatch(Object.values(table(code)).join('\n'), FOREIGN_SOURCE, code);
    await shoot(page, `samples-card-${code}`, '#sm-card');
    assert.deepEqual(page.problems, [], code);
    await page.close();
  }
});

test('the third-party notices name espeak-ng with its licence as the maker of the clips', async () => {
  host.writeSettings(SETTINGS_VIEW);
  const page = await host.open();
  await statusLineShown(page);
  await section(page, 'about');
  await page.click('#ab-oss-toggle');
  await page.waitForFunction(() => !document.getElementById('ab-oss-text').hidden);
  const notices = await text(page, '#ab-oss-text');
  const row = notices.split(/\r?\n/).find((line) => line.startsWith('| espeak-ng |'));
  assert.ok(row, 'a component row for espeak-ng');
  const [version, licence, role] = row.split(' | ').slice(1, 4);
  assert.match(version, /^\d+\.\d+/, row);
  assert.match(licence, /GPL/, row);
  assert.match(role, /sample/, row);
  assert.match(notices, /\n### espeak-ng /, 'its licence text');
  // The packages' own licence texts may quote CC BY for files of theirs; what
  // the notices say of the program's components may not.
  const components = notices.slice(notices.indexOf('## Components'), notices.indexOf('## Licence texts'));
  assert.doesNotMatch(components, FOREIGN_SOURCE);
  assert.doesNotMatch(notices, /FLEURS/i);
  assert.deepEqual(page.problems, []);
  await page.close();
});

test('the manual says the clips are synthetic speech made with espeak-ng', async () => {
  const page = await host.open({ path: '/manual.html', ready: false });
  const said = await page.$eval('#samples', (heading) => heading.nextElementSibling.textContent);
  assert.match(said, /synthetic speech/);
  assert.match(said, /espeak-ng/);
  assert.doesNotMatch(await page.$eval('body', (body) => body.textContent), FOREIGN_SOURCE);
  await page.close();
});
