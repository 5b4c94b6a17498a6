// The settings page's script: wires every section's controls and the native
// side's events, then loads the page. Each section is a module of settings/;
// every text from outside the page (sentences, names, paths, dictations) goes
// in as text, never as markup.

import { $, invoke, listen, t } from './settings/common.js';
import {
  renderLanguageControls, onDownloadProgress, onDownloadDone, loadOrSay, onSettingsChanged, scheduleRatingAsk,
  wireFrame
} from './settings/frame.js';
import {
  firstRunActive, frStep, renderHotkeyStep, onHotkeyTestFired, onTryItResult, wireFirstRun
} from './settings/firstrun.js';
import { wireLanguages, wireModel } from './settings/models.js';
import { wireEndpoints, stReading, wireSelfTest, stLostFocus } from './settings/endpoints.js';
import { captureKey, reportKeyEdge, wireHotkey, wireAppearance, wireCleanup } from './settings/preferences.js';
import { vnWrite, wireHistory, wireAbout } from './settings/history.js';
import { globeClose, wireGlobe } from './settings/language.js';

function start() {
  $('meta').textContent = t('footer.loading', 'Loading…');
  renderLanguageControls();
  wireFrame();
  wireFirstRun();
  wireLanguages();
  wireModel();
  wireEndpoints();
  wireSelfTest();
  wireHotkey();
  wireAppearance();
  wireCleanup();
  wireHistory();
  wireAbout();
  wireGlobe();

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
