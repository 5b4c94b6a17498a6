// The pseudo-locale "qps": every English text with its letters accented and
// wrapped in brackets padded by a third of its length, so that clipped or
// untranslated text shows at a glance. Run directly, it writes
// ui/i18n/qps.json from ui/i18n/en.json.
import { readFileSync, writeFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

const PLAIN = 'abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ';
const ACCENTED = [...'áƀçđéƒĝĥíĵķļɱñóþǫŕšŧúṽŵẋýžÁƁÇĐÉƑĜĤÍĴĶĻṀÑÓÞǪŔŠŦÚṼŴẊÝŽ'];
const PLACEHOLDER = /(\{[A-Za-z0-9_]+\})/;

export function pseudo(english) {
  const accented = english
    .split(PLACEHOLDER)
    .map((piece, i) => (i % 2 === 1 ? piece : [...piece].map((c) => {
      const at = PLAIN.indexOf(c);
      return at < 0 ? c : ACCENTED[at];
    }).join('')))
    .join('');
  const dots = '·'.repeat(Math.ceil((3 * [...english].length) / 10));
  return `[!! ${accented} ${dots} !!]`;
}

// The pseudo-locale's table for an English one, keys in the same order.
export function pseudoTable(english) {
  return Object.fromEntries(Object.entries(english).map(([key, text]) => [key, pseudo(text)]));
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const folder = new URL('../../../ui/i18n/', import.meta.url);
  const english = JSON.parse(readFileSync(new URL('en.json', folder), 'utf8'));
  writeFileSync(new URL('qps.json', folder), `${JSON.stringify(pseudoTable(english), null, 2)}\n`);
}
