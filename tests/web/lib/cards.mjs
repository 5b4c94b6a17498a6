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
