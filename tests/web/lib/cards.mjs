// Small helpers of the card tests beside the page host's harness (host.mjs):
// showing a section and keeping a picture of one card.
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { ARTIFACTS } from './host.mjs';

// Shows a section of the settings page through its rail item, clicked as an
// element: the status line can appear above the rail as the load ends, which
// would move the item from under a pointer.
export async function section(page, name) {
  await page.$eval(`.rail-item[data-go="${name}"]`, (item) => item.click());
  await page.waitForFunction((n) => document.querySelector(`[data-sec="${n}"]:not([hidden])`), {}, name);
}

// Saves a picture of the element `selector` (the window when none) as
// ARTIFACTS/{name}.png. The window grows for the picture until its section
// column needs no scrolling, so that a tall card is taken whole.
export async function shoot(page, name, selector) {
  mkdirSync(ARTIFACTS, { recursive: true });
  const path = join(ARTIFACTS, `${name}.png`);
  const viewport = page.viewport();
  const hidden = await page.evaluate(() => {
    const main = document.getElementById('main');
    return main ? main.scrollHeight - main.clientHeight : 0;
  });
  if (hidden > 0) await page.setViewport({ ...viewport, height: viewport.height + hidden });
  if (selector) await (await page.$(selector)).screenshot({ path });
  else await page.screenshot({ path });
  if (hidden > 0) await page.setViewport(viewport);
}

// The x coordinates of the centres of the characters at `from` and `to` in
// `value`, as shown in the element `selector`.
function centres(page, selector, value, from, to) {
  return page.$eval(selector, (element, wanted, indices) => {
    const walker = document.createTreeWalker(element, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      const at = node.data.indexOf(wanted);
      if (at < 0) continue;
      return indices.map((index) => {
        const range = document.createRange();
        range.setStart(node, at + index);
        range.setEnd(node, at + index + 1);
        const box = range.getBoundingClientRect();
        return box.left + box.width / 2;
      });
    }
    throw new Error(`"${wanted}" is not in ${element.id}: "${element.textContent}"`);
  }, value, [from, to]);
}

// Whether `value` in the element `selector` reads in the direction `dir`:
// its first character stands before its last in that direction.
export async function readsIn(page, selector, value, dir) {
  const [first, last] = await centres(page, selector, value, 0, value.length - 1);
  return dir === 'rtl' ? first > last : first < last;
}

// Whether a left-to-right `value` (a path, which may wrap) in the element
// `selector` keeps its first character at its start, left of its second.
export async function startsAtStart(page, selector, value) {
  const [first, second] = await centres(page, selector, value, 0, 1);
  return first < second;
}
