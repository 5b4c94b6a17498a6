// The settings page's script: wires every section's controls and the native
// side's events, hands each section the calls it makes into the others, runs
// the load that fills every section and writes the page again after a switch
// of the interface language. Each section is a module of settings/; every
// text from outside the page (sentences, names, paths, dictations) goes in as
// text, never as markup.

import { $, invoke, listen, t, bdi, fill } from './settings/common.js';
import {
  current, appInfo, downloads, readFacts, readRecordAndFacts, takeSavedElsewhere, wireSaving, refreshStatusLine,
  wireStatusLine, paintBlock, blocksOf
} from './settings/state.js';
import { showSection, showOutcome, renderMeta, wireFrame } from './settings/frame.js';
import {
  firstRunActive, frStep, loadModelStatus, renderFirstRunLangs, paintWizardProgress, wizardDownloadDone,
  renderHotkeyStep, onHotkeyTestFired, onTryItResult, frCaptureLine, frRepaint, wireFirstRun
} from './settings/firstrun.js';
import {
  pairNames, pairSaved, fillLangPicker, renderLangPickers, wireLanguages, refreshPairAdvice, installedText,
  renderSelectedModel, renderMmToggle, refreshModelsIfOpen, downloadEnded, wireModel
} from './settings/models.js';
import { loadByo, loadStt, byoTexts, sttTexts, renderSttHint, loadSttMode, wireEndpoints } from './settings/endpoints.js';
import { st, stStop, stReading, wireSelfTest, stLostFocus, smBuild, smTexts } from './settings/selftest_samples.js';
import {
  capturing, dictEntries, renderHotkeyRow, applyThemeAttr, beginCapture, endCapture, captureKey, reportKeyEdge,
  wireHotkey, loadHotkeyCard, renderPillNote, loadAppearanceCard, wireAppearance, renderCleanupHint,
  loadCleanupCard, wireCleanup, loadDictionary, dictRender
} from './settings/preferences.js';
import { loadHistory, vnFill, vnWrite, wireHistory, loadAbout, renderOssToggle, wireAbout } from './settings/history.js';
import { renderLanguageControls, globeClose, wireGlobe } from './settings/language.js';

let i18nReady = false;
let loadedOnce = false;

// ── The load ──

async function load() {
  // 1-2. The record being edited, and the program's facts.
  await readRecordAndFacts();
  // 3. The interface language, once per page load.
  if (!i18nReady) {
    await I18N.use(current.ui_language || '');
    i18nReady = true;
    // The samples card, built now so that it speaks the language in use.
    smBuild();
  }
  // 4-5. Language controls, then the theme ahead of every other control.
  renderLanguageControls();
  applyThemeAttr(current.theme);
  $('theme').value = current.theme;
  // 6. The language pickers.
  renderLangPickers();
  // 7. First run or the settings view.
  await loadModelStatus();
  // 8. The model card's rows.
  $('model-status').textContent = installedText(appInfo.has_model);
  renderSelectedModel();
  // 9-10. The hotkey, appearance and clean-up cards.
  loadHotkeyCard();
  loadAppearanceCard();
  loadCleanupCard();
  // 11-12. Custom words, then the history.
  await loadDictionary();
  await loadHistory();
  // 13. The own endpoints (their failures are their own).
  loadSttMode();
  await loadByo();
  await loadStt();
  // 14. The About card.
  loadAbout(appInfo);
  renderOssToggle();
  // 15. Pair advice.
  await refreshPairAdvice();
  // 16-17. The meta line and the model-list toggle.
  renderMeta();
  renderMmToggle();
  // 18. The status line, then its poll, once per page load.
  await refreshStatusLine();
  if (!loadedOnce) {
    loadedOnce = true;
    setInterval(refreshStatusLine, 2000);
  }
}

// Runs load and shows its failure in the meta line.
function loadOrSay() {
  return load().then(
    () => true,
    (err) => {
      $('meta').replaceChildren(fill(t('footer.load_failed', 'Failed to load settings: {err}'), { err: bdi(err) }));
      return false;
    },
  );
}

// ── After a switch of the interface language ──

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
// stored, so they are read again once the switch is saved: the program's
// facts (with the clean-up notice), the first run's recommendation, the model
// list when it is open, and the pair advice.
async function rereadNativeSentences() {
  try {
    await readFacts();
    renderCleanupHint();
  } catch {
    // The notice keeps what it said.
  }
  if (firstRunActive) await loadModelStatus().catch(() => {});
  await refreshModelsIfOpen();
  await refreshPairAdvice();
}

// ── The native side's events ──

function onDownloadProgress(progress) {
  const record = downloads.get(progress.id);
  if (!record) return;
  record.last = progress;
  if (record.origin === 'wizard') paintWizardProgress(record, progress);
  else for (const block of blocksOf(progress.id)) paintBlock(block, record);
}

function onDownloadDone(done) {
  const record = downloads.get(done.id);
  downloads.delete(done.id);
  for (const block of blocksOf(done.id)) block.remove();
  if (record && record.origin === 'wizard') wizardDownloadDone(done, record);
  else downloadEnded(done, record);
}

function onSettingsChanged(settings) {
  if (!takeSavedElsewhere(settings)) return;
  renderLangPickers();
  if (firstRunActive) renderFirstRunLangs();
  renderHotkeyRow();
  $('hk-toggle').checked = !!current.hotkey.toggle;
  loadHistory().catch(() => {});
  refreshPairAdvice();
}

function scheduleRatingAsk() {
  setTimeout(() => {
    if (firstRunActive || document.hidden || !document.hasFocus()) return;
    invoke('maybe_ask_rating').catch(() => {});
  }, 5000);
}

// ── Start ──

function wireSections() {
  wireFrame({
    leftModel: () => {
      if (st.on) stStop('');
    },
    pairSaved,
  });
  wireSaving({ customWords: () => dictEntries });
  wireStatusLine({ showSection });
  wireFirstRun({
    showSection, reload: loadOrSay, pairNames, fillLangPicker, refreshModelsIfOpen,
    capturing: () => capturing, beginCapture, endCapture,
  });
  wireLanguages();
  wireModel({ showOutcome, loadModelStatus, vnFill });
  wireEndpoints();
  wireSelfTest();
  wireHotkey({ guideActive: () => firstRunActive, guideCaptureLine: frCaptureLine, guideRepaint: frRepaint });
  wireAppearance();
  wireCleanup();
  wireHistory({ showSection, showOutcome });
  wireAbout();
  wireGlobe({ rerenderForLanguage, rereadNativeSentences });
}

function start() {
  $('meta').textContent = t('footer.loading', 'Loading…');
  renderLanguageControls();
  wireSections();

  listen('hotkey-live', () => {
    if (firstRunActive && frStep === 3) renderHotkeyStep();
  });
  listen('hotkey-test-fired', onHotkeyTestFired);
  listen('try-it-result', onTryItResult);
  listen('model-download-progress', onDownloadProgress);
  listen('model-download-done', onDownloadDone);
  listen('settings-changed', onSettingsChanged);
  listen('self-test-result', stReading);
  listen('file-drop', (payload) => {
    const path = payload?.paths?.[0];
    if (path) vnWrite(path);
  });
  window.addEventListener('keydown', reportKeyEdge, true);
  window.addEventListener('keyup', reportKeyEdge, true);
  window.addEventListener('keydown', captureKey);
  window.addEventListener('keyup', captureKey);
  window.addEventListener('blur', stLostFocus);
  document.addEventListener('click', (event) => {
    if (!$('globe-wrap').contains(event.target)) globeClose(false);
  });
  window.addEventListener('pagehide', () => {
    for (const command of ['arm_self_test', 'arm_try_it', 'arm_hotkey_test']) invoke(command, { on: false }).catch(() => {});
  });

  loadOrSay().then((loaded) => {
    if (loaded) scheduleRatingAsk();
  });
}

start();
