// The settings page's state and the services every section uses: the record
// on screen with the changes made in this window, the program's facts,
// reading and saving settings, the footer status, the status line, and the
// download registry with its progress texts. It imports only the shared
// helpers; the sections import it, never the other way round.

import { $, invoke, t, el, MB, ltrRun, bdi, fill, setStatus } from './common.js';

// ───────────────────────── Page state ─────────────────────────

// What the page shows: the record as stored, with the changes made in this
// window on it. Nothing writes it but the functions below, so no render and
// no late read can put a value into a saved record.
let current = null;
// The newest record the page knows on disk: read, saved by this page, or
// told by the tray. Every save puts its changes on it.
let stored = null;
// Numbers each read as it is asked, each save as it lands and each record
// told by the tray as it arrives; `storedTurn` is the number of the one
// `stored` was taken from. A read is not taken once one numbered after it
// was: it could put back a value since changed.
let turns = 0;
let storedTurn = 0;
// The changes made in this window and not on disk yet, by key path
// ("hotkey.vk"): each either waits for Save or is being saved on its own
// (`atOnce`). A record is saved as stored at that moment with changes put on it.
const changes = new Map();
// Whether something waits for Save: a change of the record or of the custom words.
let unsaved = false;
// Every save in turn, so that each reads the record the one before it left.
let saving = Promise.resolve();
// Work that saves once it is done, beside the saves in turn (a switch of the
// interface language writing the page again): a restart waits for it too.
const savesComing = new Set();
// The custom words Save writes with the record, handed in by app.js (null
// unless they were read).
let customWords = () => null;
let appInfo = null;
let statusFix = null;
// The frame's `showSection`, handed in by app.js when it wires the status
// line: a fix can open a section of the page.
let peers = null;
// Download registry: model id -> { origin, file, bytes, select, last }.
const downloads = new Map();

// Names of keys that appInfo.key_names gives, by virtual-key code.
let keyNames = new Map();

function vkLabel(vk) {
  if (keyNames.has(vk)) return keyNames.get(vk);
  const own = {
    0x11: t('key.ctrl', 'Ctrl'), 0xa2: t('key.ctrl_left', 'Left Ctrl'), 0xa3: t('key.ctrl_right', 'Right Ctrl'),
    0x12: t('key.alt', 'Alt'), 0xa4: t('key.alt_left', 'Left Alt'), 0xa5: t('key.alt_right', 'Right Alt'),
    0x10: t('key.shift', 'Shift'), 0xa0: t('key.shift_left', 'Left Shift'), 0xa1: t('key.shift_right', 'Right Shift'),
    0x5b: t('key.win_left', 'Left Win'), 0x5c: t('key.win_right', 'Right Win'), 0x14: t('key.caps', 'Caps Lock'),
    0x86: 'F23',
  };
  if (own[vk] !== undefined) return own[vk];
  return t('key.unknown', 'key 0x{hex}', { hex: Number(vk).toString(16).toUpperCase() });
}

function hotkeyText() {
  const hotkey = current.hotkey;
  return hotkey.vk2 == null ? vkLabel(hotkey.vk) : `${vkLabel(hotkey.vk)} + ${vkLabel(hotkey.vk2)}`;
}

function markDirty() {
  unsaved = true;
  $('save').disabled = false;
  clearTimeout(showStatus.fade);
  setStatus($('status'), '');
}

function showStatus(text, kind) {
  const line = $('status');
  clearTimeout(showStatus.fade);
  line.replaceChildren(text);
  line.className = `status show ${kind}`;
  if (kind === 'ok') showStatus.fade = setTimeout(() => { line.className = 'status'; }, 1800);
}

function tellSaveFailed(err) {
  showStatus(fill(t('save.failed', "Couldn't save: {err}"), { err: bdi(err) }), 'err');
}

// ───────────────────────── The record and its changes ─────────────────────────

const valueAt = (record, path) => path.split('.').reduce((value, key) => value?.[key], record);
const sameValue = (a, b) => JSON.stringify(a) === JSON.stringify(b);

function putAt(record, path, value) {
  const keys = path.split('.');
  const last = keys.pop();
  let at = record;
  for (const key of keys) {
    if (at[key] === null || typeof at[key] !== 'object') at[key] = {};
    at = at[key];
  }
  at[last] = structuredClone(value);
}

// `base` with the given changes put on it.
function withChanges(base, entries) {
  const record = structuredClone(base);
  for (const [path, change] of entries) putAt(record, path, change.value);
  return record;
}

function showRecord() {
  current = stored ? withChanges(stored, changes) : null;
}

// A change that waits for Save.
function change(path, value) {
  changes.set(path, { value: structuredClone(value), atOnce: false });
  if (current) putAt(current, path, value);
  markDirty();
}

// Changes on screen that are about to be saved on their own.
function holdAtOnce(values) {
  const entries = Object.entries(values).map(([path, value]) => [path, { value: structuredClone(value), atOnce: true }]);
  for (const [path, entry] of entries) {
    changes.set(path, entry);
    if (current) putAt(current, path, entry.value);
  }
  return entries;
}

// The changes saved, or given up when their save failed; one changed again
// meanwhile stays.
function settle(entries) {
  for (const [path, entry] of entries) if (changes.get(path) === entry) changes.delete(path);
  showRecord();
}

// Changes whose own save failed, kept on screen to wait for Save instead; one
// changed again meanwhile stays as it is.
function leaveForSave(entries) {
  for (const [path, entry] of entries) if (changes.get(path) === entry) entry.atOnce = false;
  markDirty();
}

function inTurn(run) {
  const turn = saving.then(run);
  saving = turn.catch(() => {});
  return turn;
}

// Counts `work` among the saves on their way until it has ended.
function expectSave(work) {
  savesComing.add(work);
  const ended = () => savesComing.delete(work);
  work.then(ended, ended);
  return work;
}

// Resolves once no save is on its way: each one waited for can let another
// start, so it waits until a look finds none.
async function savesLanded() {
  for (;;) {
    const last = saving;
    await Promise.allSettled([last, ...savesComing]);
    if (last === saving && savesComing.size === 0) return;
  }
}

// Reads the stored settings afresh and answers the newest record the page
// knows: the read, or what was taken since it was asked.
async function readSettings() {
  const asked = ++turns;
  const settings = await invoke('get_settings');
  if (asked > storedTurn) takeStored(settings, asked);
  return stored;
}

function takeStored(settings, turn = ++turns) {
  stored = structuredClone(settings);
  storedTurn = turn;
  showRecord();
}

// Saves the newest record the page knows, once read afresh, with `entries`
// put on it: a record the tray told while the read was answered is newer
// than the read.
async function saveWith(entries) {
  await readSettings();
  const record = withChanges(stored, entries);
  const outcome = await invoke('save_settings', { settings: record });
  takeStored(record);
  return outcome;
}

const waitingForSave = () => [...changes].filter(([, entry]) => !entry.atOnce);

// Saves changes now, with the record on screen: what waits for Save goes
// with them and still waits, unless they are saved `alone`. When the save
// fails they go back to what is stored, here and (by the caller) on screen,
// or, when they are `kept`, stay on screen and wait for Save; the promise
// rejects with the error.
function saveAtOnce(values, { alone = false, kept = false } = {}) {
  const entries = holdAtOnce(values);
  return inTurn(() => saveWith([...(alone ? [] : waitingForSave()), ...entries])).then(
    (outcome) => {
      settle(entries);
      return outcome;
    },
    (err) => {
      if (kept) leaveForSave(entries);
      else settle(entries);
      throw err;
    },
  );
}

// Saves what waits for Save: the custom words, then the record with the
// changes. A change made while the save is on its way waits for the next one.
function savePending() {
  return inTurn(async () => {
    unsaved = false;
    $('save').disabled = true;
    const entries = waitingForSave();
    try {
      const words = customWords();
      if (words) await invoke('save_dictionary', { dict: { entries: words } });
      const outcome = await saveWith(entries);
      settle(entries);
      return outcome;
    } catch (err) {
      unsaved = true;
      $('save').disabled = false;
      throw err;
    }
  });
}

// Restarts the program once every save on its way has landed and what waits
// for Save is saved, so that it starts on the file the window shows; when
// that save fails it says so, does not restart, and answers false.
async function restartApp() {
  await savesLanded();
  if (unsaved) {
    try {
      await savePending();
    } catch (err) {
      tellSaveFailed(err);
      return false;
    }
  }
  await invoke('restart_app').catch(() => {});
  return true;
}

// The program's facts, read afresh: the native side words the clean-up
// notice among them in the interface language it has stored.
async function readFacts() {
  appInfo = await invoke('get_app_info');
  keyNames = new Map((appInfo.key_names || []).map(([code, name]) => [code, name]));
}

// The record being edited and the program's facts, read afresh.
async function readRecordAndFacts() {
  await readSettings();
  await readFacts();
}

// Takes a record the tray saved; false when the page has none to take it
// into. A key the tray changed is the later change: it takes the place of
// one that waited for Save here.
function takeSavedElsewhere(settings) {
  if (!stored || !settings || typeof settings !== 'object') return false;
  for (const [path, entry] of changes) {
    if (!entry.atOnce && !sameValue(valueAt(settings, path), valueAt(stored, path))) changes.delete(path);
  }
  takeStored(settings);
  return true;
}

function wireSaving(given) {
  customWords = given.customWords;
}

// ───────────────────────── Status line ─────────────────────────

async function refreshStatusLine() {
  let report = null;
  try {
    report = await invoke('get_status');
  } catch {
    report = null;
  }
  const line = $('status-line');
  if (!report || !$('firstrun').hidden) {
    line.hidden = true;
    return;
  }
  line.hidden = false;
  line.textContent = report.sentence;
  statusFix = report.fix ?? null;
  line.classList.toggle('fix', !report.ready);
  line.disabled = Boolean(report.ready);
}

// Follows the status line's fix.
async function runStatusFix() {
  const permission = {
    allow_microphone: 'microphone',
    turn_on_typing: 'accessibility',
    allow_hotkey: 'input_monitoring',
  }[statusFix];
  if (statusFix === 'download_model' || statusFix === 'change_model') peers.showSection('model');
  else if (permission) await invoke('request_mac_permission', { kind: permission, pane: true }).catch(() => {});
  await refreshStatusLine();
}

function wireStatusLine(given) {
  peers = given;
  $('status-line').addEventListener('click', runStatusFix);
}

// ───────────────────────── Downloads: texts and progress blocks ─────────────────────────

function progressText(file, bytes, progress) {
  if (!progress) return fill(t('dl.starting', 'Starting the download of {file} ({size})…'), { file: ltrRun(file), size: ltrRun(MB(bytes)) });
  const done = ltrRun(MB(progress.downloaded));
  if (progress.percent == null) return fill(t('dl.bytes', '{done} downloaded'), { done });
  return fill(t('dl.progress', '{done} of {total} · {pct}%'), { done, total: ltrRun(MB(progress.total)), pct: Math.round(progress.percent) });
}

function paintBlock(block, record) {
  const last = record.last;
  block.querySelector('.bar > span').style.width = last && last.percent != null ? `${last.percent.toFixed(1)}%` : '0%';
  block.querySelector('.dlprog-text').replaceChildren(progressText(record.file, record.bytes, last));
}

function progressBlock(id) {
  const block = el('div', 'dlprog');
  block.dataset.dl = id;
  const bar = el('div', 'bar');
  bar.append(el('span'));
  block.append(bar, el('p', 'dlprog-text'));
  paintBlock(block, downloads.get(id));
  return block;
}

const blocksOf = (id) => [...document.querySelectorAll('.dlprog')].filter((block) => block.dataset.dl === id);

export {
  current, appInfo, downloads, vkLabel, hotkeyText, markDirty, showStatus, tellSaveFailed, change, holdAtOnce,
  saveAtOnce, expectSave, savePending, restartApp, readSettings, readFacts, readRecordAndFacts, takeSavedElsewhere,
  wireSaving, refreshStatusLine, wireStatusLine, progressText, paintBlock, progressBlock, blocksOf
};
