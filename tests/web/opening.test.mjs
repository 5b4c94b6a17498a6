// A window opened straight in Spanish, French or Arabic: the program sets the
// native side's interface language from the settings file before its first
// window, so the sentences the native side builds for the page are in that
// language from the first load, with no switch made in the page.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { Host, SETTINGS_VIEW, until } from './lib/host.mjs';
import { section, shoot } from './lib/cards.mjs';

// The native side's table of a language, as compiled into the program.
function nativeTable(code) {
  const source = readFileSync(new URL(`../../core/i18n/table_${code}.cpp`, import.meta.url), 'utf8');
  return JSON.parse(source.slice(source.indexOf('R"json(') + 'R"json('.length, source.indexOf(')json"')));
}

// Whether `sentence` is `template` with its placeholders filled in.
function fills(sentence, template) {
  const pieces = template.split(/\{[A-Za-z0-9_]+\}/).map((piece) => piece.replace(/[.*+?^${}()|[\]\\]/g, '\\$&'));
  return new RegExp(`^${pieces.join('[^]+?')}$`).test(sentence);
}

// English and Urdu with no speech model here: the model guide says what to download.
const OPENED = { ...SETTINGS_VIEW, primary_language: 'English', secondary_language: 'Urdu' };

test('a window opened in es, fr or ar shows the native side\'s sentences in that language', async () => {
  for (const code of ['es', 'fr', 'ar']) {
    const host = await Host.start({ ...OPENED, ui_language: code });
    try {
      const page = await host.open();
      await section(page, 'model');
      const guide = () => page.evaluate(() => ({
        text: document.getElementById('model-guide-text').textContent,
        action: document.getElementById('model-guide-act').textContent,
      }));
      await until(async () => (await guide()).text !== '' && (await guide()).action !== '');
      const shown = await guide();
      // The pair advice's sentences of that language.
      const templates = Object.entries(nativeTable(code)).filter(([key]) => key.startsWith('pair.')).map(([, t]) => t);
      assert.ok(templates.some((template) => fills(shown.text, template)), `${code}: ${shown.text}`);
      assert.ok(templates.some((template) => fills(shown.action, template)), `${code}: ${shown.action}`);
      await shoot(page, `opened-${code}`, '#model-card');
      assert.deepEqual(page.problems, [], code);
      await page.close();
    } finally {
      await host.close();
    }
  }
});
