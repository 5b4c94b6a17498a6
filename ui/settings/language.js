// Switching the interface language in place: the globe menu, the choice saved
// on its own, and every text the script wrote written again.

import { $, t, bdi, fill } from './common.js';
import {
  current, appInfo, showStatus, readSettings, saveSettings, renderLanguageControls, renderMeta
} from './frame.js';
import { firstRunActive, loadModelStatus } from './firstrun.js';
import {
  renderLangPickers, refreshPairAdvice, installedText, renderSelectedModel, renderMmToggle, refreshModelsIfOpen
} from './models.js';
import { byoTexts, sttTexts, renderSttHint, smTexts } from './endpoints.js';
import {
  capturing, renderHotkeyRow, endCapture, renderPillNote, renderCleanupHint, dictRender
} from './preferences.js';
import { loadHistory, loadAbout, renderOssToggle } from './history.js';

async function setUiLanguage(code) {
  const value = code || '';
  if (current) current.ui_language = value;
  await I18N.use(value);
  await rerenderForLanguage();
  if (!current) return;
  try {
    const fresh = await readSettings();
    fresh.ui_language = value;
    await saveSettings(fresh);
  } catch (err) {
    showStatus(fill(t('globe.save_failed', 'The language changed, but it could not be saved: {err}'), { err: bdi(err) }), 'warn');
  }
  await rereadNativeSentences();
}

// Everything the script wrote, written again in the language now on screen.
async function rerenderForLanguage() {
  renderLanguageControls();
  if (!current) return;
  if (capturing) endCapture(false);
  renderLangPickers();
  try {
    const status = await loadModelStatus();
    $('model-status').textContent = installedText(status.has_stt_model);
  } catch {
    // The Installed row keeps what it said.
  }
  renderSelectedModel();
  renderHotkeyRow();
  renderPillNote();
  renderCleanupHint();
  dictRender();
  await loadHistory().catch(() => {});
  byoTexts();
  sttTexts();
  renderSttHint();
  smTexts();
  loadAbout(appInfo);
  renderMeta();
  renderMmToggle();
  renderOssToggle();
}

// The native side words its sentences in the interface language it has
// stored, so they are read again once the switch is saved: the first run's
// recommendation, the model list when it is open, and the pair advice.
async function rereadNativeSentences() {
  if (firstRunActive) await loadModelStatus().catch(() => {});
  await refreshModelsIfOpen();
  await refreshPairAdvice();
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

function wireGlobe() {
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

export { setUiLanguage, globeClose, wireGlobe };
