// The user's own endpoints for speech and clean-up.

import { $, invoke, t, thisMachine, bdi, fill, setStatus } from './common.js';
import { current, change } from './state.js';

let lastByo = null;
let lastStt = null;

// The two endpoint panels work alike: each names its commands, the prefix of
// its element ids and the sentences that differ.
const ENDPOINT_PANELS = {
  byo: {
    get: 'get_byo', save: 'save_byo', test: 'test_byo', clear: 'clear_byo',
    noKey: () => t('byo.no_key', 'No key stored. Local servers like Ollama and LM Studio do not need one.'),
    external: () => t('byo.external', 'This endpoint is not on this machine, so dictations cleaned up here go to the service you chose. That is the only way anything you dictate leaves {here}, and Sprelo keeps no copy of it.', { here: thisMachine() }),
    confirm: () => t('byo.remove_confirm', 'Remove the stored endpoint URL and key from {store}?', { store: credStore() }),
    last: () => lastByo,
    keep: (view) => { lastByo = view; },
  },
  stt: {
    get: 'get_byo_stt', save: 'save_byo_stt', test: 'test_byo_stt', clear: 'clear_byo_stt',
    noKey: () => t('stt.no_key', 'No key stored. A transcription service will need one; a local server may not.'),
    external: () => t('stt.external', 'This endpoint is not on this machine, so Sprelo sends your RECORDED AUDIO to the service you chose, not just the text. Sprelo keeps no copy of it. Turn this off and Sprelo transcribes what you say on this device.'),
    confirm: () => t('stt.remove_confirm', 'Remove the stored speech endpoint URL and key from {store}?', { store: credStore() }),
    last: () => lastStt,
    keep: (view) => { lastStt = view; },
  },
};

function credStore() {
  return t('cred.win', 'Windows Credential Manager');
}

// The sentences of a panel from its last view; the fields are left alone.
function endpointTexts(id) {
  const panel = ENDPOINT_PANELS[id];
  const view = panel.last();
  if (!view) return;
  $(`${id}-keynote`).textContent = view.has_key
    ? t('endpoint.key_stored', 'A key is stored. Leave the field blank to keep it, type a new one to replace it, or use Remove to clear the whole endpoint.')
    : panel.noKey();
  const box = $(`${id}-external`);
  const warn = view.configured && view.external;
  box.textContent = warn ? panel.external() : '';
  box.classList.toggle('show', warn);
}

function paintEndpoint(id, view) {
  $(`${id}-url`).value = view.base_url || '';
  $(`${id}-model`).value = view.model || '';
  $(`${id}-key`).value = '';
  ENDPOINT_PANELS[id].keep(view);
  endpointTexts(id);
}

async function loadEndpoint(id) {
  try {
    paintEndpoint(id, await invoke(ENDPOINT_PANELS[id].get));
  } catch (err) {
    setStatus($(`${id}-status`), fill(t('endpoint.read_failed', 'Could not read the stored endpoint: {err}'), { err: bdi(err) }), 'warn');
  }
}

const loadByo = () => loadEndpoint('byo');
const loadStt = () => loadEndpoint('stt');
const byoTexts = () => endpointTexts('byo');
const sttTexts = () => endpointTexts('stt');

function wireEndpoint(id) {
  const panel = ENDPOINT_PANELS[id];
  const status = $(`${id}-status`);
  $(`${id}-save`).addEventListener('click', async () => {
    setStatus(status, t('common.saving', 'Saving…'), '');
    try {
      const view = await invoke(panel.save, {
        baseUrl: $(`${id}-url`).value, model: $(`${id}-model`).value, key: $(`${id}-key`).value, clearKey: false,
      });
      paintEndpoint(id, view);
      setStatus(status, t('endpoint.saved', 'Saved to {store}', { store: credStore() }), 'ok');
    } catch (err) {
      setStatus(status, String(err), 'warn');
    }
  });
  $(`${id}-test`).addEventListener('click', async () => {
    setStatus(status, t('endpoint.asking', 'Asking the endpoint…'), '');
    try {
      const result = await invoke(panel.test);
      setStatus(status, result.message, result.ok ? 'ok' : 'warn');
    } catch (err) {
      setStatus(status, String(err), 'warn');
    }
  });
  $(`${id}-clear`).addEventListener('click', async () => {
    if (!window.confirm(panel.confirm())) return;
    try {
      paintEndpoint(id, await invoke(panel.clear));
      setStatus(status, t('endpoint.removed', 'Removed'), 'ok');
    } catch (err) {
      setStatus(status, String(err), 'warn');
    }
  });
}

// The speech mode: the panel and the hint follow the select.
function renderSttHint() {
  const byo = $('stt-mode').value === 'byo';
  $('stt-panel').hidden = !byo;
  $('stt-hint').textContent = byo
    ? t('stt.hint.byo', 'Your audio is sent to the endpoint you name below.')
    : t('stt.hint.local', 'Sprelo transcribes your speech on this device and does not send it anywhere.');
}

function loadSttMode() {
  $('stt-mode').value = current.byo.stt ? 'byo' : 'local';
  renderSttHint();
}

function wireEndpoints() {
  wireEndpoint('byo');
  wireEndpoint('stt');
  $('stt-mode').addEventListener('change', () => {
    change('byo.stt', $('stt-mode').value === 'byo');
    renderSttHint();
  });
}

export { loadByo, loadStt, byoTexts, sttTexts, renderSttHint, loadSttMode, wireEndpoints };
