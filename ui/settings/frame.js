// The settings page's frame: its state, the rail, the status line, Save and
// how its outcome is told, the restarts, the download registry and its
// events, and the load that fills every section.

import { $, invoke, t, el, MB, bdi, fill, setStatus } from './common.js';
import {
  firstRunActive, loadModelStatus, renderFirstRunLangs, paintWizardProgress, wizardDownloadDone
} from './firstrun.js';
import {
  advice, renderLangPickers, refreshPairAdvice, hideRepeatedRestart, installedText, renderSelectedModel,
  renderMmToggle, downloadEnded
} from './models.js';
import { loadByo, loadStt, loadSttMode, st, stStop, smBuild } from './endpoints.js';
import {
  dictEntries, renderHotkeyRow, loadHotkeyCard, loadAppearanceCard, loadCleanupCard, loadDictionary
} from './preferences.js';
import { loadHistory, loadAbout, renderOssToggle } from './history.js';

// ───────────────────────── Page state ─────────────────────────

let current = null; // the Settings record being edited
let stored = null; // the record as the page last knew it on disk (tray changes are told against it)
let appInfo = null;
let section = 'languages';
let i18nReady = false;
let statusFix = null;
let loadedOnce = false;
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

// Where the result of a model action is said.
const PLACES = {
  manager: { status: 'mm-status', restart: 'mm-restart', row: 'mm-restart-row' },
  languages: { status: 'lang-guide-status', restart: 'lang-guide-restart', progress: 'lang-guide-prog' },
  model: { status: 'model-guide-status', restart: 'model-guide-restart', progress: 'model-guide-prog' },
};
const placeOf = (name) => PLACES[name] || PLACES.manager;

// The two guides that say what the pair on screen still needs.
const GUIDE = {
  languages: { box: 'lang-guide', text: 'lang-guide-text', act: 'lang-guide-act', keep: false, busy: false },
  model: { box: 'model-guide', text: 'model-guide-text', act: 'model-guide-act', keep: false, busy: false },
};

function sayIn(place, text, kind) {
  setStatus($(placeOf(place).status), text, kind);
  const guide = GUIDE[place];
  if (!guide) return;
  guide.keep = Boolean(text);
  if (text) $(guide.box).hidden = false;
  $(guide.box).classList.toggle('ok', Boolean(text) && kind === 'ok');
}

function offerRestart(place, on) {
  const where = placeOf(place);
  const button = $(where.restart);
  button.hidden = !on;
  button.disabled = false;
  button.textContent = t('common.restart_sprelo', 'Restart Sprelo now');
  if (where.row) $(where.row).hidden = !on;
  if (GUIDE[place]) hideRepeatedRestart(place);
}

async function restartNow(place) {
  const button = $(placeOf(place).restart);
  button.disabled = true;
  button.textContent = t('common.restarting', 'Restarting…');
  sayIn(place, t('restart.saying', 'Restarting Sprelo. It opens again in a few seconds.'), 'ok');
  await invoke('restart_app').catch(() => {});
  setTimeout(() => {
    button.disabled = false;
    button.textContent = t('common.restart_sprelo', 'Restart Sprelo now');
    sayIn(place, t('restart.failed', 'Sprelo could not restart itself. Quit it from the tray and open it again.'), 'warn');
  }, 8000);
}

// Reads the stored settings afresh; they are then what the page knows is on disk.
async function readSettings() {
  const settings = await invoke('get_settings');
  stored = structuredClone(settings);
  return settings;
}

// Saves a whole record; once saved, it is what the page knows is on disk.
async function saveSettings(settings) {
  const outcome = await invoke('save_settings', { settings });
  stored = structuredClone(settings);
  return outcome;
}

// ───────────────────────── Frame ─────────────────────────

function showSection(name) {
  section = name;
  if (name !== 'model' && st.on) stStop('');
  for (const item of document.querySelectorAll('#nav [data-go]')) item.classList.toggle('on', item.dataset.go === name);
  for (const card of document.querySelectorAll('[data-sec]')) card.hidden = card.dataset.sec !== name;
  $('main').scrollTop = 0;
}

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

async function runStatusFix() {
  const permission = {
    allow_microphone: 'microphone',
    turn_on_typing: 'accessibility',
    allow_hotkey: 'input_monitoring',
  }[statusFix];
  if (statusFix === 'download_model' || statusFix === 'change_model') showSection('model');
  else if (permission) await invoke('request_mac_permission', { kind: permission, pane: true }).catch(() => {});
  await refreshStatusLine();
}

async function save() {
  $('save').disabled = true;
  try {
    await invoke('save_dictionary', { dict: { entries: dictEntries } });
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
  const warning = $('lang-warning');
  const warn = outcome.warning && advice === null;
  warning.textContent = warn ? outcome.warning : '';
  warning.classList.toggle('show', Boolean(warn));
  for (const guide of Object.values(GUIDE)) guide.keep = false;
  refreshPairAdvice();
  if (outcome.needs_restart) showStatus(t('save.restart', 'Saved. Restart to apply'), 'ok');
  else if (outcome.applied_live) showStatus(t('save.live', 'Saved and applied'), 'ok');
  else showStatus(t('save.done', 'Saved'), 'ok');
}

function applyThemeAttr(theme) {
  if (theme === 'system') document.documentElement.removeAttribute('data-theme');
  else document.documentElement.setAttribute('data-theme', theme);
}

function renderLanguageControls() {
  const picked = current ? current.ui_language : '';
  const name = I18N.nameOf(I18N.systemLanguage());
  for (const item of $('globe-menu').querySelectorAll('[data-lang]')) {
    item.setAttribute('aria-checked', String(item.dataset.lang === picked));
    // The system language's own name, in its own direction.
    if (item.dataset.lang === '') item.replaceChildren(fill(t('globe.follow', 'Follow system ({name})'), { name: bdi(name) }));
  }
  const select = $('ui-language');
  select.options[0].textContent = t('globe.follow', 'Follow system ({name})', { name });
  select.value = [...select.options].some((option) => option.value === picked) ? picked : '';
}

// ── Downloads: texts, progress blocks and the events' dispatch ──

function progressText(file, bytes, progress) {
  if (!progress) return fill(t('dl.starting', 'Starting the download of {file} ({size})…'), { file: bdi(file), size: MB(bytes) });
  const done = MB(progress.downloaded);
  if (progress.percent == null) return t('dl.bytes', '{done} downloaded', { done });
  return t('dl.progress', '{done} of {total} · {pct}%', { done, total: MB(progress.total), pct: Math.round(progress.percent) });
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

// ── Start-up and load ──

async function load() {
  // 1-2. The record being edited, and the program's facts.
  current = await readSettings();
  appInfo = await invoke('get_app_info');
  keyNames = new Map((appInfo.key_names || []).map(([code, name]) => [code, name]));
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
  // 18. The status line, then its click and its poll, once per page load.
  await refreshStatusLine();
  if (!loadedOnce) {
    loadedOnce = true;
    $('status-line').addEventListener('click', runStatusFix);
    setInterval(refreshStatusLine, 2000);
  }
}

function renderMeta() {
  $('meta').textContent = `Sprelo ${appInfo.version}  ·  ${appInfo.settings_path}`;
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

function onSettingsChanged(settings) {
  if (!current || !settings || typeof settings !== 'object') return;
  takeStoredChanges(current, stored, settings);
  stored = structuredClone(settings);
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

function wireFrame() {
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
  for (const place of Object.keys(PLACES)) $(placeOf(place).restart).addEventListener('click', () => restartNow(place));
}

export {
  current, appInfo, section, downloads, vkLabel, hotkeyText, markDirty, showStatus, placeOf, GUIDE, sayIn,
  offerRestart, restartNow, readSettings, saveSettings, showSection, showOutcome, applyThemeAttr,
  renderLanguageControls, progressText, progressBlock, blocksOf, onDownloadProgress, onDownloadDone, renderMeta,
  loadOrSay, onSettingsChanged, scheduleRatingAsk, wireFrame
};
