// The settings page's state and the services every section uses: the record
// being edited and the program's facts, reading and saving settings, marking
// a change, the footer status, the status line, and the download registry
// with its progress texts. It imports only the shared helpers; the sections
// import it, never the other way round.

import { $, invoke, t, el, MB, ltrRun, fill, setStatus } from './common.js';

// ───────────────────────── Page state ─────────────────────────

let current = null; // the Settings record being edited
let stored = null; // the record as the page last knew it on disk (tray changes are told against it)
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

// Reads the stored settings afresh; they are then what the page knows is on disk.
async function readSettings() {
  const settings = await invoke('get_settings');
  stored = structuredClone(settings);
  return settings;
}

// Saves a whole record; once saved, the record as it was sent is what the
// page knows is on disk: an edit made while the save is on its way is not on
// disk, and a change the tray saves later must not take it back.
async function saveSettings(settings) {
  const sent = structuredClone(settings);
  const outcome = await invoke('save_settings', { settings: sent });
  stored = sent;
  return outcome;
}

// The program's facts, read afresh: the native side words the clean-up
// notice among them in the interface language it has stored.
async function readFacts() {
  appInfo = await invoke('get_app_info');
  keyNames = new Map((appInfo.key_names || []).map(([code, name]) => [code, name]));
}

// The record being edited and the program's facts, read afresh.
async function readRecordAndFacts() {
  current = await readSettings();
  await readFacts();
}

// A change saved by the tray while this window is open: the changed values
// are taken into the record being edited, so that Save does not put them back.
function takeStoredChanges(target, before, after) {
  const isRecord = (value) => value !== null && typeof value === 'object' && !Array.isArray(value);
  for (const key of Object.keys(after)) {
    const now = after[key];
    const then = before ? before[key] : undefined;
    if (isRecord(now) && isRecord(then) && isRecord(target[key])) takeStoredChanges(target[key], then, now);
    else if (JSON.stringify(now) !== JSON.stringify(then)) target[key] = structuredClone(now);
  }
}

// Takes a record the tray saved; false when there is nothing to take it into.
function takeSavedElsewhere(settings) {
  if (!current || !settings || typeof settings !== 'object') return false;
  takeStoredChanges(current, stored, settings);
  stored = structuredClone(settings);
  return true;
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
  current, appInfo, downloads, vkLabel, hotkeyText, markDirty, showStatus, readSettings, saveSettings,
  readFacts, readRecordAndFacts, takeSavedElsewhere, refreshStatusLine, wireStatusLine, progressText, paintBlock,
  progressBlock, blocksOf
};
