// The user's own endpoints for speech and clean-up.

import { $, invoke, t, thisMachine, bdi, fill, setStatus } from './common.js';
import { current, change } from './state.js';

let lastByo = null;
let lastStt = null;

// A panel's three fields, named as the ends of their element ids.
const FIELDS = ['url', 'model', 'key'];
const NO_FIELDS = new Set();

// The two endpoint panels work alike: each names its commands, the prefix of
// its element ids and the sentences that differ. Each also keeps the fields
// typed in since a save or removal last painted it (`typed`) and how many such
// paints there were (`settled`), so that a read answered late neither paints
// over what the user typed nor brings back what a later save replaced.
const ENDPOINT_PANELS = {
  byo: {
    get: 'get_byo', save: 'save_byo', test: 'test_byo', clear: 'clear_byo',
    noKey: () => t('byo.no_key', 'No key stored. Local servers like Ollama and LM Studio do not need one.'),
    external: () => t('byo.external', 'This endpoint is not on this machine, so dictations cleaned up here go to the service you chose. That is the only way anything you dictate leaves {here}, and Sprelo keeps no copy of it.', { here: thisMachine() }),
    confirm: () => t('byo.remove_confirm', 'Remove the stored endpoint URL and key from {store}?', { store: credStore() }),
    last: () => lastByo,
    keep: (view) => { lastByo = view; },
    typed: new Set(),
    settled: 0,
  },
  stt: {
    get: 'get_byo_stt', save: 'save_byo_stt', test: 'test_byo_stt', clear: 'clear_byo_stt',
    noKey: () => t('stt.no_key', 'No key stored. A transcription service will need one; a local server may not.'),
    external: () => t('stt.external', 'This endpoint is not on this machine, so Sprelo sends your RECORDED AUDIO to the service you chose, not just the text. Sprelo keeps no copy of it. Turn this off and Sprelo transcribes what you say on this device.'),
    confirm: () => t('stt.remove_confirm', 'Remove the stored speech endpoint URL and key from {store}?', { store: credStore() }),
    last: () => lastStt,
    keep: (view) => { lastStt = view; },
    typed: new Set(),
    settled: 0,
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
    : view.key_not_kept
      ? t('endpoint.key_not_kept', 'No key stored. The earlier key was not kept for the new address; type a key if this endpoint needs one.')
      : panel.noKey();
  const box = $(`${id}-external`);
  const warn = view.configured && view.external;
  box.textContent = warn ? panel.external() : '';
  box.classList.toggle('show', warn);
}

// The URL and model fields take the view's, the key field empties (a stored
// key is never shown), but the fields in `kept` keep what the user typed.
function paintEndpoint(id, view, kept = NO_FIELDS) {
  const values = { url: view.base_url || '', model: view.model || '', key: '' };
  for (const field of FIELDS) {
    if (!kept.has(field)) $(`${id}-${field}`).value = values[field];
  }
  ENDPOINT_PANELS[id].keep(view);
  endpointTexts(id);
}

// The answer of a save or removal: the whole panel shows what is stored now.
function paintSettled(id, view) {
  const panel = ENDPOINT_PANELS[id];
  panel.typed.clear();
  panel.settled += 1;
  paintEndpoint(id, view);
}

async function loadEndpoint(id) {
  const panel = ENDPOINT_PANELS[id];
  const settled = panel.settled;
  try {
    const view = await invoke(panel.get);
    // A save or removal answered meanwhile painted a newer view.
    if (panel.settled === settled) paintEndpoint(id, view, panel.typed);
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
  for (const field of FIELDS) $(`${id}-${field}`).addEventListener('input', () => panel.typed.add(field));
  $(`${id}-save`).addEventListener('click', async () => {
    setStatus(status, t('common.saving', 'Saving…'), '');
    try {
      const view = await invoke(panel.save, {
        baseUrl: $(`${id}-url`).value, model: $(`${id}-model`).value, key: $(`${id}-key`).value, clearKey: false,
      });
      paintSettled(id, view);
      if (view.key_not_kept) {
        setStatus(status, t('endpoint.saved_key_not_kept', 'Saved to {store}. The stored key was not kept, because it was stored for another address.', { store: credStore() }), 'warn');
      } else {
        setStatus(status, t('endpoint.saved', 'Saved to {store}', { store: credStore() }), 'ok');
      }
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
      paintSettled(id, await invoke(panel.clear));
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
