// The settings page's frame: the rail, Save and how its outcome is told, the
// restart notice and the meta line.

import { $, invoke, t, bdi, fill } from './common.js';
import { current, appInfo, showStatus, saveSettings } from './state.js';

let section = 'languages';
// Calls into the sections, handed in by app.js when it wires the frame:
// `leftModel` (the Model section is no longer on screen), `dictEntries` (the
// custom words Save writes with the record, null unless they were read)
// and `pairSaved` (what a saved record changes for the dictation languages).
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
  $('save').disabled = true;
  try {
    const entries = peers.dictEntries();
    if (entries) await invoke('save_dictionary', { dict: { entries } });
    showOutcome(await saveSettings(current));
  } catch (err) {
    showStatus(fill(t('save.failed', "Couldn't save: {err}"), { err: bdi(err) }), 'err');
    $('save').disabled = false;
  }
}

function showOutcome(outcome) {
  if (outcome.restart_requested) {
    showStatus(t('save.restarting', 'Restarting'), 'ok');
    invoke('restart_app').catch(() => {});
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
  $('restart-btn').addEventListener('click', () => {
    $('restart-btn').disabled = true;
    invoke('restart_app').catch(() => {});
  });
}

export { showSection, showOutcome, renderMeta, wireFrame };
