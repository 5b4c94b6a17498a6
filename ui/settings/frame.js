// The settings page's frame: the rail, Save and how its outcome is told, the
// restart notice and the meta line.

import { $, t } from './common.js';
import { appInfo, showStatus, tellSaveFailed, savePending, restartApp } from './state.js';

let section = 'languages';
// Calls into the sections, handed in by app.js when it wires the frame:
// `leftModel` (the Model section is no longer on screen) and `pairSaved`
// (what a saved record changes for the dictation languages).
let peers = null;

// Shows a section; with none, the one last shown.
function showSection(name = section) {
  section = name;
  if (name !== 'model') peers.leftModel();
  for (const item of document.querySelectorAll('#nav [data-go]')) item.classList.toggle('on', item.dataset.go === name);
  for (const card of document.querySelectorAll('[data-sec]')) card.hidden = card.dataset.sec !== name;
  $('main').scrollTop = 0;
}

async function save() {
  try {
    showOutcome(await savePending());
  } catch (err) {
    tellSaveFailed(err);
  }
}

function showOutcome(outcome) {
  if (outcome.restart_requested) {
    // A failed save of what waits for Save tells itself in this line instead.
    showStatus(t('save.restarting', 'Restarting'), 'ok');
    restartApp();
    return;
  }
  $('restart-notice').classList.toggle('show', outcome.needs_restart);
  peers.pairSaved(outcome);
  if (outcome.needs_restart) showStatus(t('save.restart', 'Saved. Restart to apply'), 'ok');
  else if (outcome.applied_live) showStatus(t('save.live', 'Saved and applied'), 'ok');
  else showStatus(t('save.done', 'Saved'), 'ok');
}

function renderMeta() {
  $('meta').textContent = `Sprelo ${appInfo.version}  ·  ${appInfo.settings_path}`;
}

function wireFrame(given) {
  peers = given;
  for (const item of document.querySelectorAll('#nav [data-go]')) {
    item.addEventListener('click', (event) => {
      event.preventDefault();
      showSection(item.dataset.go);
    });
    item.addEventListener('keydown', (event) => {
      if (event.key !== 'Enter' && event.key !== ' ') return;
      event.preventDefault();
      showSection(item.dataset.go);
    });
  }
  $('save').addEventListener('click', save);
  $('restart-btn').addEventListener('click', async () => {
    $('restart-btn').disabled = true;
    if (!(await restartApp())) $('restart-btn').disabled = false;
  });
}

export { showSection, showOutcome, renderMeta, wireFrame };
