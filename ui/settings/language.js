// Switching the interface language in place: the language controls, the globe
// menu and the choice saved on its own; app.js writes the page's texts again.

import { $, t, el, bdi, fill } from './common.js';
import { current, showStatus, change, holdAtOnce, saveAtOnce, expectSave } from './state.js';

// The page's calls, handed in by app.js when it wires the globe:
// `rerenderForLanguage` (every text the script wrote, written again) and
// `rereadNativeSentences` (what the native side words, asked again once the
// choice is saved).
let peers = null;

function renderLanguageControls() {
  const picked = current ? current.ui_language : '';
  const name = I18N.nameOf(I18N.systemLanguage());
  for (const item of $('globe-menu').querySelectorAll('[data-lang]')) {
    item.setAttribute('aria-checked', String(item.dataset.lang === picked));
    // The system language's own name, in its own direction, inside one label:
    // the item lays out its children as separate boxes.
    if (item.dataset.lang === '') {
      const label = el('span');
      label.append(fill(t('globe.follow', 'Follow system ({name})'), { name: bdi(name) }));
      item.replaceChildren(label);
    }
  }
  const select = $('ui-language');
  select.options[0].textContent = t('globe.follow', 'Follow system ({name})', { name });
  select.value = [...select.options].some((option) => option.value === picked) ? picked : '';
}

// Switches are numbered as they are chosen: one whose turn has passed (a
// later switch was chosen) draws and saves nothing more.
let latestSwitch = 0;
// The last switch chosen, until it has ended. A switch saves only once the
// one before it has ended, so the saves reach the program in the order they
// were chosen and the latest choice is the one left on disk. A restart waits
// for every switch, as for any save on its way.
let lastSwitch = Promise.resolve();

function setUiLanguage(code) {
  const turn = ++latestSwitch;
  const before = lastSwitch;
  lastSwitch = expectSave(switchTo(code || '', () => turn === latestSwitch, before));
}

async function switchTo(value, isLatest, before) {
  // Chosen before the record is read, the language has no record to be saved
  // into: it waits for Save, and the record read shows it.
  const savedAlone = Boolean(current);
  if (savedAlone) holdAtOnce({ ui_language: value });
  else change('ui_language', value);
  // The language layer shows only the latest language asked of it.
  await I18N.use(value);
  if (isLatest()) await peers.rerenderForLanguage();
  // Even a switch whose turn has passed ends only after the one before it, so
  // that the next switch, waiting on it, waits on every switch before.
  await before;
  if (!isLatest() || !savedAlone) return;
  try {
    // The window keeps the language when its save fails: the next save writes it.
    await saveAtOnce({ ui_language: value }, { alone: true, kept: true });
  } catch (err) {
    if (isLatest()) showStatus(fill(t('globe.save_failed', 'The language changed, but it could not be saved: {err}'), { err: bdi(err) }), 'warn');
  }
  if (isLatest()) await peers.rereadNativeSentences();
}

// The globe menu: a button that opens a list of the languages, driven by
// the mouse or the keyboard like a native menu.
function globeItems() {
  return [...$('globe-menu').querySelectorAll('[data-lang]')];
}

function globeOpen() {
  $('globe-menu').hidden = false;
  $('globe').setAttribute('aria-expanded', 'true');
  const items = globeItems();
  (items.find((item) => item.getAttribute('aria-checked') === 'true') ?? items[0]).focus();
}

function globeClose(refocus) {
  if ($('globe-menu').hidden) return;
  $('globe-menu').hidden = true;
  $('globe').setAttribute('aria-expanded', 'false');
  if (refocus) $('globe').focus();
}

function wireGlobe(given) {
  peers = given;
  // The Appearance card's interface-language select switches as the menu does.
  $('ui-language').addEventListener('change', () => setUiLanguage($('ui-language').value));
  $('globe').addEventListener('click', () => {
    if ($('globe-menu').hidden) globeOpen();
    else globeClose(true);
  });
  $('globe').addEventListener('keydown', (event) => {
    if (event.key !== 'ArrowDown' && event.key !== 'ArrowUp') return;
    event.preventDefault();
    globeOpen();
  });
  $('globe-menu').addEventListener('keydown', (event) => {
    const items = globeItems();
    const at = items.indexOf(document.activeElement);
    const go = (index) => {
      event.preventDefault();
      items[(index + items.length) % items.length].focus();
    };
    if (event.key === 'Escape') {
      event.preventDefault();
      globeClose(true);
    } else if (event.key === 'ArrowDown') go(at + 1);
    else if (event.key === 'ArrowUp') go(at - 1);
    else if (event.key === 'Home') go(0);
    else if (event.key === 'End') go(items.length - 1);
    else if (event.key === 'Tab') globeClose(false);
  });
  for (const item of globeItems()) {
    item.addEventListener('click', () => {
      globeClose(true);
      setUiLanguage(item.dataset.lang);
    });
  }
}

export { renderLanguageControls, globeClose, wireGlobe };
