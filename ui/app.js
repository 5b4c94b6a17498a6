// The settings page's script: reads everything through the program's
// commands, edits the settings record in memory and sends it back whole with
// Save, and paints what the native side reports through its events. Every
// text from outside the page (sentences, names, paths, dictations) goes in as
// text, never as markup.
'use strict';

const { invoke, listen } = window.sprelo;
const { t, tn } = I18N;

// ───────────────────────── Page state ─────────────────────────

let current = null; // the Settings record being edited
let stored = null; // the record as the page last knew it on disk (tray changes are told against it)
let appInfo = null;
let section = 'languages';
let i18nReady = false;
let statusFix = null;
let advice = null;
let dictEntries = [];
let loadedOnce = false;
// Download registry: model id -> { origin, file, bytes, select, last }.
const downloads = new Map();
// The hotkey capture (Hotkey section), read by the first-run guide too.
let capturing = false;

// ───────────────────────── Shared functions ─────────────────────────

const $ = (id) => document.getElementById(id);

// An element with a class and, optionally, a text (always as text).
function el(tag, className, text) {
  const element = document.createElement(tag);
  if (className) element.className = className;
  if (text !== undefined) element.textContent = text;
  return element;
}

function MB(bytes) {
  return bytes >= 1e9 ? `${(bytes / 1e9).toFixed(2)} GB` : `${Math.round(bytes / 1e6)} MB`;
}

// The dictation languages offered, by the English names stored and sent.
const LANGS = ['English', 'Spanish', 'French', 'Arabic', 'Hindi', 'Urdu'];
const NATIVE = { Spanish: 'Español', French: 'Français', Arabic: 'العربية', Hindi: 'हिन्दी', Urdu: 'اردو' };
const CODE_NAME = { en: 'English', es: 'Spanish', fr: 'French', ar: 'Arabic', hi: 'Hindi', ur: 'Urdu' };

function langName(name) {
  switch (name) {
    case 'English': return t('langname.english', 'English');
    case 'Spanish': return t('langname.spanish', 'Spanish');
    case 'French': return t('langname.french', 'French');
    case 'Arabic': return t('langname.arabic', 'Arabic');
    case 'Hindi': return t('langname.hindi', 'Hindi');
    case 'Urdu': return t('langname.urdu', 'Urdu');
    default: return name;
  }
}

function langOptionLabel(name) {
  const native = NATIVE[name];
  const shown = langName(name);
  return !native || native === shown ? shown : `${native} · ${shown}`;
}

function andList(items) {
  const kept = items.filter((item) => item);
  if (kept.length === 0) return '';
  if (kept.length === 1) return kept[0];
  return t('list.and', '{a} and {b}', { a: kept.slice(0, -1).join(t('list.comma', ', ')), b: kept[kept.length - 1] });
}

// Letters Urdu writes and Arabic does not.
const URDU_ONLY = /[\u0679\u0688\u0691\u06A9\u06AF\u06BA\u06BE\u06C1\u06CC\u06D2\u06D3]/;

function urduLang(text, code) {
  if (code === 'UR') return 'ur';
  if (code && code !== 'AUTO') return '';
  return URDU_ONLY.test(text || '') ? 'ur' : '';
}

function thisMachine() {
  return t('machine.this', 'this PC');
}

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

// A status span's classes: "status", then "show" and the kind while it has text.
function setStatus(element, text, kind) {
  element.textContent = text;
  element.className = ['status', text && 'show', text && kind].filter(Boolean).join(' ');
}

function markDirty() {
  $('save').disabled = false;
  clearTimeout(showStatus.fade);
  setStatus($('status'), '');
}

function showStatus(text, kind) {
  const line = $('status');
  clearTimeout(showStatus.fade);
  line.textContent = text;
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
    showStatus(t('save.failed', "Couldn't save: {err}", { err }), 'err');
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
  const follow = t('globe.follow', 'Follow system ({name})', { name: I18N.nameOf(I18N.systemLanguage()) });
  for (const item of $('globe-menu').querySelectorAll('[data-lang]')) {
    item.setAttribute('aria-checked', String(item.dataset.lang === picked));
    if (item.dataset.lang === '') item.textContent = follow;
  }
  const select = $('ui-language');
  select.options[0].textContent = follow;
  select.value = [...select.options].some((option) => option.value === picked) ? picked : '';
}

// ── Downloads: texts, progress blocks and the events' dispatch ──

function progressText(file, bytes, progress) {
  if (!progress) return t('dl.starting', 'Starting the download of {file} ({size})…', { file, size: MB(bytes) });
  const done = MB(progress.downloaded);
  if (progress.percent == null) return t('dl.bytes', '{done} downloaded', { done });
  return t('dl.progress', '{done} of {total} · {pct}%', { done, total: MB(progress.total), pct: Math.round(progress.percent) });
}

function paintBlock(block, record) {
  const last = record.last;
  block.querySelector('.bar > span').style.width = last && last.percent != null ? `${last.percent.toFixed(1)}%` : '0%';
  block.querySelector('.dlprog-text').textContent = progressText(record.file, record.bytes, last);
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
      $('meta').textContent = t('footer.load_failed', 'Failed to load settings: {err}', { err });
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

// ───────────────────────── First-run guide ─────────────────────────

let firstRunActive = false;
let frStep = 1;
let frStepChosen = false;
let frModelReady = false;
let frHotkeyProven = false;

const FR_STEPS = ['fr-step-lang', 'fr-step-model', 'fr-step-hotkey', 'fr-step-try'];

const wizardDownloadRunning = () => [...downloads.values()].some((record) => record.origin === 'wizard');

async function loadModelStatus() {
  const status = await invoke('get_model_status');
  if (current && current.first_run_done === false) firstRunActive = true;
  if (!firstRunActive) {
    $('firstrun').hidden = true;
    $('save').hidden = false;
    document.body.classList.remove('firstrun');
    showSection(section);
    $('model-note').textContent = status.has_stt_model
      ? t('model.note.has', 'Open the model list to compare accuracy in the languages you dictate in, and to switch models.')
      : t('model.note.none', 'No model on {here} can dictate the languages you chose yet. The box below says what to do.', { here: thisMachine() });
    return status;
  }
  $('firstrun').hidden = false;
  document.body.classList.add('firstrun');
  for (const card of document.querySelectorAll('[data-sec]')) card.hidden = true;
  $('save').hidden = true;
  $('status-line').hidden = true;
  const { recommended, hardware } = status;
  $('fr-model').textContent = recommended.file;
  $('fr-size').textContent = recommended.present ? t('fr.already', 'Already downloaded') : MB(recommended.bytes);
  $('fr-hw').textContent = t('fr.hw', '{ram} MB RAM · {cores} cores · CPU {cpu}', {
    ram: hardware.total_ram_mb, cores: hardware.logical_cores, cpu: hardware.cpu_class,
  });
  let reason = t('fr.why', 'Why this one: {reason}.', { reason: recommended.reason });
  if (!hardware.cpu_measured) {
    reason += ` ${t('fr.cpu_unmeasured', 'Your CPU speed has not been measured yet, so this assumes a mid-range machine.')}`;
  }
  $('fr-reason').textContent = reason;
  if (!wizardDownloadRunning()) {
    $('fr-get').disabled = false;
    $('fr-get').textContent = recommended.present ? t('fr.get_start', 'Start dictating') : t('fr.get', 'Download and start');
  }
  renderFirstRunLangs();
  renderFirstRunSteps(status);
  return status;
}

function renderFirstRunLangs() {
  fillLangPicker($('fr-primary'), current.primary_language, current.secondary_language, false);
  fillLangPicker($('fr-secondary'), current.secondary_language, current.primary_language, true);
  const others = pairNames().filter((name) => name !== 'English');
  $('fr-lang-note').textContent = others.length
    ? tn('fr.lang_note.multi', others.length,
      '{langs} needs a multilingual model, which is a larger download than the English-only one. That is what step 2 recommends.',
      '{langs} need a multilingual model, which is a larger download than the English-only one. That is what step 2 recommends.',
      { langs: andList(others.map(langName)) })
    : t('fr.lang_note.english', 'English only, so Sprelo can use a smaller and faster model.');
  if (frStep === 4) renderTryPrompt();
}

async function frLanguageChosen() {
  try {
    await saveSettings(current);
  } catch {
    renderFirstRunLangs();
    return;
  }
  await loadModelStatus().catch(() => {});
}

function renderFirstRunSteps(status) {
  const wasReady = frModelReady;
  frModelReady = status.has_stt_model;
  $('fr-get').hidden = !(frStep === 2 && !frModelReady);
  $('fr-history').checked = Boolean(current.history_enabled);
  let step = frStep;
  if (!frStepChosen) {
    frStepChosen = true;
    step = frModelReady ? 3 : 1;
  } else if (frModelReady && !wasReady && frStep === 2) {
    step = 3;
  }
  if (step > 2 && !frModelReady) step = 2;
  showFirstRunStep(step);
}

function frStatus(text, kind) {
  setStatus($('fr-status'), text, kind);
}

function showFirstRunStep(n) {
  frStep = n;
  FR_STEPS.forEach((id, index) => { $(id).hidden = index + 1 !== n; });
  $('fr-step-history').hidden = n !== 4;
  $('fr-stepno').textContent = t('fr.stepno', 'Step {n} of 4', { n });
  $('fr-back').hidden = n === 1;
  $('fr-next').hidden = n === 4 || (n === 2 && !frModelReady);
  $('fr-done-row').hidden = n !== 4;
  $('fr-get').hidden = !(n === 2 && !frModelReady);
  $('fr-status').hidden = n !== 2;
  if (!wizardDownloadRunning()) {
    $('fr-bar').hidden = true;
    $('fr-progress').hidden = true;
    $('fr-progress').textContent = '';
    $('fr-fill').style.width = '0';
    frStatus('');
    if (n === 2 && frModelReady) frStatus(t('fr.model_ready', 'The model is ready. Press Next.'), 'ok');
  }
  $('fr-next').disabled = (n === 2 && !frModelReady) || (n === 3 && !frHotkeyProven);
  // Each flag is armed only while its step is on screen: left set, either would swallow real dictations.
  invoke('arm_try_it', { on: n === 4 && frModelReady }).catch(() => {});
  invoke('arm_hotkey_test', { on: n === 3 }).catch(() => {});
  if (n === 3) renderHotkeyStep();
  if (n === 4) renderTryPrompt();
}

async function frGet() {
  const button = $('fr-get');
  let status;
  try {
    status = await invoke('get_model_status');
  } catch (err) {
    frStatus(t('fr.dl_not_started', "Couldn't start: {err}", { err }), 'err');
    return;
  }
  const model = status.recommended;
  if (downloads.has(model.id)) return;
  downloads.set(model.id, { origin: 'wizard', file: model.file, bytes: model.bytes, select: false, last: null });
  if (model.present) {
    // The native side finds the file complete and reports it done.
    invoke('download_model', { id: model.id, select: false }).catch(() => downloads.delete(model.id));
    return;
  }
  button.disabled = true;
  button.textContent = t('dl.downloading', 'Downloading…');
  frStatus('');
  $('fr-bar').hidden = false;
  $('fr-progress').hidden = false;
  $('fr-progress').textContent = progressText(model.file, model.bytes, null);
  try {
    await invoke('download_model', { id: model.id, select: false });
  } catch (err) {
    downloads.delete(model.id);
    frStatus(t('fr.dl_not_started', "Couldn't start: {err}", { err }), 'err');
    button.disabled = false;
    button.textContent = t('fr.try_again', 'Try again');
  }
}

function paintWizardProgress(record, progress) {
  $('fr-bar').hidden = false;
  $('fr-progress').hidden = false;
  if (progress.percent != null) $('fr-fill').style.width = `${progress.percent.toFixed(1)}%`;
  $('fr-progress').textContent = progressText(record.file, record.bytes, progress);
}

async function wizardDownloadDone(done) {
  const button = $('fr-get');
  if (!done.ok) {
    const again = t('fr.try_again', 'Try again');
    frStatus(t('fr.dl_failed', 'Download failed: {err}. Press {again} to resume where it stopped.', { err: done.error ?? '', again }), 'err');
    button.disabled = false;
    button.textContent = again;
    return;
  }
  $('fr-fill').style.width = '100%';
  frStatus(t('fr.dl_done', 'Downloaded. Sprelo is loading it now.'), 'ok');
  await loadOrSay();
  refreshModelsIfOpen();
}

function hotkeyModeText(keys) {
  return current.hotkey.toggle
    ? t('fr.hk.toggle', '{keys} (press to start, press again to stop)', { keys })
    : t('hk.mode.hold', '{keys} (hold)', { keys });
}

async function renderHotkeyStep() {
  $('fr-hk').textContent = hotkeyModeText(hotkeyText());
  if (capturing) return;
  const prompt = $('fr-hk-prompt');
  if (frHotkeyProven) {
    prompt.textContent = '';
    return;
  }
  $('fr-hk-result').textContent = '';
  let live = true;
  try {
    live = await invoke('is_hotkey_live');
  } catch {
    live = true;
  }
  if (!firstRunActive || frStep !== 3 || capturing || frHotkeyProven) return;
  const keys = hotkeyText();
  if (!live) {
    prompt.textContent = t('fr.hk.wait_model', 'Getting ready: Sprelo is loading the speech model, which can take a minute the first time. You can test the hotkey as soon as this line changes.');
  } else if (current.hotkey.vk2 != null) {
    prompt.textContent = t('fr.hk.press2', 'Press and hold {keys} now, both keys together, then let go. Nothing is recorded on this step.', { keys });
  } else {
    prompt.textContent = t('fr.hk.press1', 'Press and hold {keys} now then let go. Nothing is recorded on this step.', { keys });
  }
}

function onHotkeyTestFired() {
  if (!firstRunActive || frStep !== 3 || capturing) return;
  frHotkeyProven = true;
  $('fr-hk-prompt').textContent = '';
  const result = $('fr-hk-result');
  result.dataset.state = 'ok';
  result.textContent = t('fr.hk.works', 'It works. Sprelo heard {keys}. Press Next.', { keys: hotkeyText() });
  $('fr-next').disabled = false;
}

function renderTryPrompt() {
  $('fr-try-prompt').textContent = t('fr.try.prompt', 'Hold {keys}, say a sentence, then let go. Your words appear in the box below, in {lang}.', {
    keys: hotkeyText(), lang: langName(current.primary_language),
  });
}

function onTryItResult(payload) {
  const text = (payload && payload.text) || '';
  const box = $('fr-try-box');
  box.textContent = text;
  box.lang = urduLang(text, payload && payload.language);
  if (firstRunActive && frStep === 4) invoke('arm_try_it', { on: true }).catch(() => {});
  const said = $('fr-try-said');
  said.dataset.state = text ? 'ok' : 'warn';
  const primary = langName(current.primary_language);
  if (!text) said.textContent = t('fr.try.nothing', 'Nothing came back. Say a few words, a little louder.');
  else if (current.secondary_language) {
    said.textContent = t('fr.try.second', 'That was {primary}. Now hold Shift with {keys} and say something else. That one comes back in {secondary}.', {
      primary, keys: hotkeyText(), secondary: langName(current.secondary_language),
    });
  } else {
    said.textContent = t('fr.try.single', 'That was {primary}. Add a second language in settings whenever you want one on Shift.', { primary });
  }
}

// Where a running hotkey capture writes its hints during the guide.
function frCaptureLine() {
  return frStep === 3 ? $('fr-hk-prompt') : $('fr-try-prompt');
}

// Paints the step on screen again (after a hotkey capture ended).
function frRepaint() {
  if (frStep === 3) renderHotkeyStep();
  else if (frStep === 4) renderTryPrompt();
}

async function frDone() {
  firstRunActive = false;
  current.first_run_done = true;
  await saveSettings(current).catch(() => {});
  await invoke('arm_try_it', { on: false }).catch(() => {});
  await invoke('arm_hotkey_test', { on: false }).catch(() => {});
  await loadOrSay();
}

function wireFirstRun() {
  $('fr-primary').addEventListener('change', (event) => {
    current.primary_language = event.target.value;
    frLanguageChosen();
  });
  $('fr-secondary').addEventListener('change', (event) => {
    current.secondary_language = event.target.value || null;
    frLanguageChosen();
  });
  $('fr-next').addEventListener('click', () => {
    if (!$('fr-next').disabled && frStep < 4) showFirstRunStep(frStep + 1);
  });
  $('fr-back').addEventListener('click', () => {
    if (capturing) endCapture(false);
    if (frStep > 1) showFirstRunStep(frStep - 1);
  });
  $('fr-get').addEventListener('click', frGet);
  $('fr-hk-change').addEventListener('click', () => {
    frHotkeyProven = false;
    $('fr-hk-result').textContent = '';
    $('fr-next').disabled = true;
    beginCapture($('fr-hk-change'));
  });
  $('fr-try-hotkey').addEventListener('click', () => {
    frHotkeyProven = false;
    showFirstRunStep(3);
  });
  $('fr-history').addEventListener('change', (event) => {
    current.history_enabled = event.target.checked;
    saveSettings(current).catch(() => {});
  });
  $('fr-done').addEventListener('click', frDone);
}

// ───────────────────────── Languages and Model sections ─────────────────────────

let mmOpen = false;
let adviceAsked = 0;

const pairArgs = () => ({ primary: current.primary_language, secondary: current.secondary_language || null });
const pairNames = () => [current.primary_language, current.secondary_language].filter(Boolean);

// Fills a language picker: the offered languages without the one the other
// picker holds, the secondary picker with None first.
function fillLangPicker(select, value, other, withNone) {
  const options = [];
  if (withNone) options.push(new Option(t('lang.none', 'None'), ''));
  for (const name of LANGS) if (name !== other) options.push(new Option(langOptionLabel(name), name));
  select.replaceChildren(...options);
  select.value = value || '';
}

function renderLangPickers() {
  fillLangPicker($('lang-primary'), current.primary_language, current.secondary_language, false);
  fillLangPicker($('lang-secondary'), current.secondary_language, current.primary_language, true);
  vnFill();
}

function pairChanged() {
  markDirty();
  for (const guide of Object.values(GUIDE)) guide.keep = false;
  refreshPairAdvice();
  refreshModelsIfOpen();
}

function wireLanguages() {
  $('lang-primary').addEventListener('change', (event) => {
    current.primary_language = event.target.value;
    fillLangPicker($('lang-secondary'), current.secondary_language, current.primary_language, true);
    pairChanged();
  });
  $('lang-secondary').addEventListener('change', (event) => {
    current.secondary_language = event.target.value || null;
    fillLangPicker($('lang-primary'), current.primary_language, current.secondary_language, false);
    pairChanged();
  });
  $('lang-swap').addEventListener('click', () => {
    if (!current || !current.secondary_language) return;
    [current.primary_language, current.secondary_language] = [current.secondary_language, current.primary_language];
    renderLangPickers();
    pairChanged();
  });
}

// Asks what the pair on screen still needs; only the answer to the latest question is kept.
async function refreshPairAdvice() {
  if (!current) return null;
  const asked = ++adviceAsked;
  let answer;
  try {
    answer = await invoke('get_pair_advice', pairArgs());
  } catch {
    answer = null;
  }
  if (asked !== adviceAsked) return advice;
  advice = answer;
  renderGuide('languages');
  renderGuide('model');
  return advice;
}

function renderGuide(place) {
  const guide = GUIDE[place];
  const owed = Boolean(advice) && advice.fix !== 'fine';
  $(guide.box).hidden = !owed && !guide.keep && !guide.busy;
  $(guide.text).textContent = owed ? advice.message : '';
  if (guide.busy) return;
  const action = $(guide.act);
  action.hidden = !owed || !advice.action;
  action.textContent = owed && advice.action ? advice.action : '';
  action.disabled = false;
  hideRepeatedRestart(place);
}

// One restart button, not two: the guide's own restart action hides while the place's button shows.
function hideRepeatedRestart(place) {
  if (advice && advice.fix === 'restart' && !$(placeOf(place).restart).hidden) $(GUIDE[place].act).hidden = true;
}

async function runGuide(place) {
  const guide = GUIDE[place];
  if (!advice || guide.busy) return;
  const chosen = advice;
  guide.busy = true;
  $(guide.act).disabled = true;
  offerRestart(place, false);
  sayIn(place, '');
  try {
    if (chosen.fix === 'restart') {
      // A restart reads the saved pair.
      await savePairIfDirty();
      if (chosen.select_first) await selectAndReport(chosen.select_first, chosen.serving || chosen.select_first, place);
      else await restartNow(place);
    } else if (chosen.fix === 'download') {
      await savePair();
      $(guide.act).textContent = t('dl.downloading', 'Downloading…');
      await startDownload(chosen.recommended, place, false);
    }
  } catch (err) {
    sayIn(place, String(err), 'err');
  } finally {
    guide.busy = [...downloads.values()].some((record) => record.origin === place);
    if (!guide.busy) refreshPairAdvice();
  }
}

async function savePair() {
  showOutcome(await saveSettings(current));
  $('save').disabled = true;
}

async function savePairIfDirty() {
  if (!$('save').disabled) await savePair();
}

function installedText(has) {
  return has ? t('model.installed.yes', 'Yes') : t('model.installed.no', 'Not installed');
}

function renderSelectedModel() {
  $('model-selected').textContent = current.model ?? t('model.auto', 'Auto (recommended for {here})', { here: thisMachine() });
  $('use-auto').hidden = current.model == null;
}

function renderMmToggle() {
  $('mm-toggle').textContent = mmOpen ? t('mm.hide', 'Hide models') : t('mm.manage', 'Manage models');
  $('mm-toggle').setAttribute('aria-expanded', String(mmOpen));
}

function mmStatus(text, kind) {
  setStatus($('mm-status'), text, kind);
}

async function useAuto() {
  const button = $('use-auto');
  button.disabled = true;
  try {
    const outcome = await invoke('use_auto_model');
    current.model = (await readSettings()).model;
    renderSelectedModel();
    reportSelect(outcome, null, 'manager');
    refreshModelsIfOpen();
  } catch (err) {
    mmStatus(String(err), 'err');
  } finally {
    button.disabled = false;
  }
}

async function refreshModels() {
  const rows = await invoke('list_models', pairArgs());
  $('mm').replaceChildren(...rows.map(mmRow));
  try {
    $('model-status').textContent = installedText((await invoke('get_model_status')).has_stt_model);
  } catch {
    // The Installed row keeps what it said.
  }
  renderSelectedModel();
}

function refreshModelsIfOpen() {
  return mmOpen ? refreshModels().catch(() => {}) : Promise.resolve();
}

function toggleModelList() {
  mmOpen = !mmOpen;
  renderMmToggle();
  const list = $('mm');
  list.hidden = !mmOpen;
  if (!mmOpen) return;
  list.replaceChildren(el('p', 'note', t('common.loading', 'Loading…')));
  refreshModels().catch(() => {});
}

function makeButton(label, className, onClick) {
  const b = el('button', className ? `btn ${className}` : 'btn', label);
  b.type = 'button';
  b.addEventListener('click', onClick);
  return b;
}

function mmRow(model) {
  const row = el('div', model.selected ? 'mm-row on' : 'mm-row');
  row.dataset.id = model.id;
  const head = el('div', 'mm-head');
  const file = el('span', 'mm-file', model.file);
  file.dir = 'auto';
  const tags = el('span', 'tags');
  const tag = (text, kind) => tags.append(el('span', kind ? `tag ${kind}` : 'tag', text));
  tag(MB(model.bytes));
  tag(model.multilingual ? t('mm.tag.all', 'All languages') : t('mm.tag.english', 'English only'));
  const included = model.bundled && model.integrity !== 'Ok';
  if (included) tag(t('mm.tag.included', 'Included with the app'), 'good');
  else if (model.integrity === 'Ok') tag(t('mm.tag.ok', 'Downloaded'), 'good');
  else if (model.integrity === 'Missing') tag(t('mm.tag.missing', 'Not downloaded'));
  else if (model.integrity === 'Partial') tag(t('mm.tag.partial', 'Part-downloaded'), 'err');
  else tag(t('mm.tag.corrupt', 'Corrupted'), 'err');
  if (model.selected) tag(t('mm.tag.in_use', 'In use'), 'good');
  if (!model.own_pick) {
    const here = thisMachine();
    if (model.fit === 'needs-gpu' || model.fit === 'slow-here') tag(t('mm.fit.slow', 'Slow on {here}', { here }), 'warn');
    else if (model.fit === 'too-big') tag(t('mm.fit.big', 'Too big for {here}', { here }), 'warn');
    else if (model.fit === 'wrong-language') tag(t('mm.fit.language', 'Not for your languages'), 'warn');
    else tag(t('mm.fit.other', 'Not picked by Auto here'), 'warn');
  }
  head.append(file, tags);
  row.append(head);

  if (model.accuracy && model.accuracy.length) {
    row.append(el('p', 'mm-for', t('mm.for', 'For the languages you chose: ') + pairNames().map(langName).join(t('list.comma', ', '))));
    const list = el('ul', 'mm-acc');
    for (const sentence of model.accuracy) {
      const item = el('li', '', sentence);
      item.dir = 'auto';
      list.append(item);
    }
    row.append(list);
  }
  if (!model.own_pick && model.fit_reason) {
    const fit = el('p', 'mm-fit', t('mm.fit_line', 'On {here}: {reason}.', { here: thisMachine(), reason: model.fit_reason }));
    fit.dir = 'auto';
    row.append(fit);
  }

  if (included) return row;
  const actions = el('div', 'actions');
  row.append(actions);
  if (model.integrity !== 'Ok') {
    const idle = model.integrity === 'Partial' ? t('mm.resume', 'Resume download') : t('mm.download', 'Download');
    const get = makeButton(idle, 'primary', async () => {
      get.disabled = true;
      get.textContent = t('dl.downloading', 'Downloading…');
      mmStatus('');
      try {
        await savePairIfDirty();
      } catch (err) {
        mmStatus(String(err), 'err');
      }
      await startDownload(model, 'manager', true, row);
      if (!downloads.has(model.id) && get.isConnected) {
        get.disabled = false;
        get.textContent = idle;
      }
    });
    actions.append(get);
    if (downloads.has(model.id)) {
      get.disabled = true;
      get.textContent = t('dl.downloading', 'Downloading…');
      row.append(progressBlock(model.id));
    }
    return row;
  }
  if (!model.selected) {
    const use = makeButton(t('mm.use', 'Use this model'), 'primary', async () => {
      use.disabled = true;
      mmStatus('');
      await selectAndReport(model.id, model.file, 'manager');
      use.disabled = false;
    });
    actions.append(use);
  }
  const verify = makeButton(t('mm.verify', 'Verify'), '', async () => {
    verify.disabled = true;
    verify.textContent = t('common.checking', 'Checking…');
    mmStatus(t('mm.rehashing', 'Re-hashing {file}. This reads the whole file…', { file: model.file }));
    try {
      const report = await invoke('verify_model', { id: model.id });
      if (report.integrity === 'Ok') mmStatus(t('mm.verified', '{file} verified intact.', { file: model.file }), 'ok');
      else {
        mmStatus(t('mm.verify_failed', '{file} failed verification ({state}). Download it again.', {
          file: model.file, state: report.integrity,
        }), 'err');
      }
      await refreshModels();
    } catch (err) {
      mmStatus(String(err), 'err');
    } finally {
      verify.disabled = false;
      verify.textContent = t('mm.verify', 'Verify');
    }
  });
  actions.append(verify);
  if (!model.selected) {
    const remove = makeButton(t('mm.remove', 'Remove'), 'danger', async () => {
      if (!remove.classList.contains('armed')) {
        remove.classList.add('armed');
        remove.textContent = t('mm.remove_confirm', 'Delete {size}? Click again', { size: MB(model.bytes) });
        return;
      }
      remove.disabled = true;
      try {
        await invoke('remove_model', { id: model.id });
      } catch (err) {
        mmStatus(String(err), 'err');
        remove.disabled = false;
        remove.classList.remove('armed');
        remove.textContent = t('mm.remove', 'Remove');
        return;
      }
      mmStatus(t('mm.removed', 'Removed {file}', { file: model.file }), 'ok');
      await refreshModels().catch(() => {});
    });
    actions.append(remove);
  }
  return row;
}

async function selectAndReport(id, file, place) {
  try {
    const outcome = await invoke('select_model', { id });
    current.model = (await readSettings()).model;
    renderSelectedModel();
    reportSelect(outcome, file, place);
  } catch (err) {
    sayIn(place, String(err), 'err');
  }
  await refreshModelsIfOpen();
  await refreshPairAdvice();
}

function reportSelect(outcome, file, place) {
  offerRestart(place, false);
  const what = file ?? t('model.auto_short', 'Auto');
  if (outcome.restart_requested) {
    sayIn(place, file
      ? t('sel.restarting_file', 'Restarting Sprelo to load {file}.', { file })
      : t('sel.restarting_auto', 'Restarting Sprelo to load the model Auto picks.'), 'ok');
    invoke('restart_app').catch(() => {});
    return;
  }
  if (outcome.needs_restart) {
    sayIn(place, t('sel.needs_restart', '{what} is selected. Sprelo loads its speech model when it starts, so restart to use it.', { what }), 'ok');
    offerRestart(place, true);
    return;
  }
  // The user answered No to the restart question, which put the old model back.
  const kept = file ? current.model !== file : current.model != null;
  if (kept) {
    sayIn(place, file
      ? t('sel.kept_file', 'Kept the model Sprelo is using. {file} stays downloaded; choose {use} whenever you want it.', {
        file, use: t('mm.use', 'Use this model'),
      })
      : t('sel.kept', 'Kept the model Sprelo is using.'));
    return;
  }
  if (outcome.applied_live) sayIn(place, t('sel.live', '{what} is selected, and nothing needs to restart.', { what }), 'ok');
  else sayIn(place, t('sel.loading', '{what} is selected and loading now. Dictation starts as soon as it is ready.', { what }), 'ok');
}

async function startDownload(model, origin, select, row) {
  if (downloads.has(model.id)) {
    sayIn(origin, t('dl.already', '{file} is already downloading.', { file: model.file }));
    return;
  }
  downloads.set(model.id, { origin, file: model.file, bytes: model.bytes, select, last: null });
  const block = progressBlock(model.id);
  if (row) row.append(block);
  else if (placeOf(origin).progress) $(placeOf(origin).progress).replaceChildren(block);
  try {
    await invoke('download_model', { id: model.id, select });
  } catch (err) {
    downloads.delete(model.id);
    for (const shown of blocksOf(model.id)) shown.remove();
    sayIn(origin, t('dl.not_started', 'The download of {file} did not start: {err}', { file: model.file, err }), 'err');
  }
}

// The end of a download that is not the first run's; one this page did not
// start reports in the model list's place, named by its id.
async function downloadEnded(done, record) {
  const place = record ? record.origin : 'manager';
  const file = record ? record.file : done.id;
  if (GUIDE[place]) GUIDE[place].busy = false;
  const doneText = t('dl.done', '{file} is downloaded.', { file });
  if (!done.ok) {
    sayIn(place, t('dl.stopped', 'The download of {file} stopped: {err}. Start it again and it resumes where it stopped.', {
      file, err: done.error ?? '',
    }), 'err');
  } else if (done.selectable) {
    sayIn(place, doneText, 'ok');
    await selectAndReport(done.id, file, place);
  } else {
    sayIn(place, doneText, 'ok');
  }
  await refreshModelsIfOpen();
  try {
    $('model-status').textContent = installedText((await loadModelStatus()).has_stt_model);
  } catch {
    // The Installed row keeps what it said.
  }
  const fresh = await refreshPairAdvice();
  if (!done.ok || done.selectable || !fresh) return;
  if (fresh.fix === 'restart') {
    sayIn(place, `${doneText} ${fresh.message}`, 'ok');
    if (!fresh.select_first) offerRestart(place, true);
  } else if (fresh.fix === 'fine') {
    sayIn(place, t('dl.done_loading', '{file} is downloaded, and Sprelo is loading it now. Dictation in {langs} starts as soon as it is ready.', {
      file, langs: andList(pairNames().map(langName)),
    }), 'ok');
  }
}

function wireModel() {
  $('mm-toggle').addEventListener('click', toggleModelList);
  $('use-auto').addEventListener('click', useAuto);
  $('lang-guide-act').addEventListener('click', () => runGuide('languages'));
  $('model-guide-act').addEventListener('click', () => runGuide('model'));
}

// ───────────────────────── Own endpoints, self-test and samples (Model and Cleanup sections) ─────────────────────────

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
    setStatus($(`${id}-status`), t('endpoint.read_failed', 'Could not read the stored endpoint: {err}', { err }), 'warn');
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

// The speech mode: the panel and the hint follow the select, and the switch
// the speech pipeline reads follows with them.
function renderSttHint() {
  const byo = $('stt-mode').value === 'byo';
  $('stt-panel').hidden = !byo;
  $('stt-hint').textContent = byo
    ? t('stt.hint.byo', 'Your audio is sent to the endpoint you name below.')
    : t('stt.hint.local', 'Sprelo transcribes your speech on this device and does not send it anywhere.');
  if (current) current.byo.stt = byo;
}

function loadSttMode() {
  $('stt-mode').value = current.byo.stt ? 'byo' : 'local';
  renderSttHint();
}

function wireEndpoints() {
  wireEndpoint('byo');
  wireEndpoint('stt');
  $('stt-mode').addEventListener('change', () => {
    renderSttHint();
    markDirty();
  });
}

const st = { on: false, code: 'en', sentences: [], i: 0, matched: 0, total: 0 };

function stLangName(code) {
  return CODE_NAME[code] ? langName(CODE_NAME[code]) : code;
}

function stSay(text) {
  $('st-status').textContent = text;
}

function stNow() {
  stSay(t('st.now', 'Now sentence {n} of {m}.', { n: st.i + 1, m: st.sentences.length }));
}

async function stStart() {
  let answer;
  try {
    answer = await invoke('self_test_sentences');
  } catch (err) {
    stSay(t('st.failed', 'The check could not start: {err}', { err }));
    return;
  }
  Object.assign(st, { on: true, code: answer.code, sentences: answer.sentences, i: 0, matched: 0, total: 0 });
  $('st-intro').textContent = t('st.intro', 'Read each sentence aloud: hold {keys}, read it, let go. Sprelo counts the words it got right, in {lang}, and keeps none of it in History.', {
    keys: hotkeyText(), lang: langName(CODE_NAME[st.code] || 'English'),
  });
  const list = $('st-list');
  list.replaceChildren();
  for (const sentence of st.sentences) {
    const item = document.createElement('li');
    const said = document.createElement('div');
    said.dir = 'auto';
    said.textContent = sentence;
    if (st.code === 'ur') said.lang = 'ur';
    const answerLine = document.createElement('p');
    answerLine.className = 'st-answer';
    answerLine.dir = 'auto';
    item.append(said, answerLine);
    list.append(item);
  }
  $('st-total').textContent = '';
  $('st-start').hidden = true;
  $('st-stop').hidden = false;
  stNow();
  await invoke('arm_self_test', { on: true }).catch(() => {});
}

function stStop(message) {
  st.on = false;
  invoke('arm_self_test', { on: false }).catch(() => {});
  $('st-start').hidden = false;
  $('st-stop').hidden = true;
  stSay(message || '');
}

async function stReading(payload) {
  if (!st.on) return;
  const arm = () => invoke('arm_self_test', { on: true }).catch(() => {});
  if (payload?.code && payload.code !== st.code) {
    stSay(t('st.wrong_lang', 'That was read in {lang}. Hold {keys} without Shift and read the sentence again.', {
      lang: stLangName(payload.code), keys: hotkeyText(),
    }));
    arm();
    return;
  }
  const text = payload?.text || '';
  let score;
  try {
    score = await invoke('self_test_score', { expected: st.sentences[st.i], heard: text });
  } catch {
    score = { matched: 0, total: 0 };
  }
  if (!st.on) return;
  st.matched += score.matched;
  st.total += score.total;
  const line = $('st-list').children[st.i]?.querySelector('.st-answer');
  if (line) {
    line.textContent = t('st.one', 'Sprelo wrote: {text}. {n} of {m} words matched.', { text, n: score.matched, m: score.total });
    line.lang = urduLang(text, st.code.toUpperCase());
  }
  if (st.i + 1 < st.sentences.length) {
    st.i += 1;
    stNow();
    arm();
  } else {
    $('st-total').textContent = t('st.total', '{n} of {m} words matched, for your voice, this model, this computer, today.', {
      n: st.matched, m: st.total,
    });
    stStop('');
  }
}

function wireSelfTest() {
  $('st-start').addEventListener('click', stStart);
  $('st-stop').addEventListener('click', () => stStop(t('st.stopped', 'Check stopped. Nothing was kept.')));
}

function stLostFocus() {
  if (st.on) stStop(t('st.left', 'Check stopped because Sprelo lost focus. Start it again when you are ready.'));
}

let smAudio = null;

async function smPlay(code, status) {
  try {
    smAudio?.pause();
    const url = await invoke('sample_clip', { code });
    smAudio = new Audio(url);
    await smAudio.play();
  } catch (err) {
    setStatus(status, t('sm.play_failed', 'This clip could not play: {err}', { err: err?.message ?? err }), 'warn');
  }
}

async function smWrite(sample, button, status, result) {
  button.disabled = true;
  result.textContent = '';
  setStatus(status, t('sm.writing', 'Writing it. The first time takes a little longer.'), '');
  try {
    const answer = await invoke('sample_decode', { code: sample.code });
    result.textContent = t('sm.wrote', 'Sprelo wrote: {text}', { text: answer.text });
    setStatus(status, t('sm.score', '{n} of {m} words matched', { n: answer.matched, m: answer.total }), 'ok');
  } catch (err) {
    setStatus(status, String(err).startsWith('No speech model')
      ? t('sm.no_model', 'No speech model on this computer can write this sample yet. Download a model that covers {lang} in Model, then try again.', { lang: stLangName(sample.code) })
      : t('sm.failed', 'Sprelo could not write this sample: {err}', { err }), 'warn');
  }
  button.disabled = false;
}

async function smBuild() {
  const list = $('sm-list');
  if (list.children.length) return;
  let samples;
  try {
    samples = await invoke('sample_texts');
  } catch {
    return;
  }
  if (list.children.length) return;
  for (const sample of samples) {
    const block = document.createElement('div');
    block.className = 'sm-item';
    const heading = document.createElement('h3');
    heading.textContent = stLangName(sample.code);
    const said = document.createElement('p');
    said.lang = sample.code;
    said.dir = 'auto';
    said.textContent = t('sm.said', 'Said in the clip: {text}', { text: sample.said });
    const actions = document.createElement('div');
    actions.className = 'actions';
    const play = document.createElement('button');
    play.type = 'button';
    play.className = 'btn';
    play.textContent = t('sm.play', 'Play the clip');
    const write = document.createElement('button');
    write.type = 'button';
    write.className = 'btn';
    write.textContent = t('sm.write', 'Write it with Sprelo');
    const status = el('span', 'status show');
    status.setAttribute('role', 'status');
    status.setAttribute('aria-live', 'polite');
    status.dir = 'auto';
    const statusLine = el('div', 'line');
    statusLine.append(status);
    actions.append(play, write);
    const result = document.createElement('p');
    result.dir = 'auto';
    result.lang = sample.code;
    play.addEventListener('click', () => smPlay(sample.code, status));
    write.addEventListener('click', () => smWrite(sample, write, status, result));
    block.append(heading, said, actions, statusLine, result);
    list.append(block);
  }
}

// ───────────────────────── Hotkey section ─────────────────────────

const MODIFIER_VKS = [0x10, 0x11, 0x12, 0x5b, 0x5c, 0xa0, 0xa1, 0xa2, 0xa3, 0xa4, 0xa5, 0x14, 0x86];
const CODE_TO_VK = {
  ControlLeft: 0xa2, ControlRight: 0xa3, AltLeft: 0xa4, AltRight: 0xa5,
  ShiftLeft: 0xa0, ShiftRight: 0xa1, MetaLeft: 0x5b, MetaRight: 0x5c, CapsLock: 0x14,
};

let captured = [];
let captureBtn = null;
let captureIdleLabel = '';

function renderHotkeyRow() {
  const mode = current.hotkey.toggle
    ? t('hk.mode.toggle', '{keys} (toggle)', { keys: hotkeyText() })
    : t('hk.mode.hold', '{keys} (hold)', { keys: hotkeyText() });
  $('hotkey').textContent = mode;
}

function hkStandingHint() {
  return t('hk.hint', 'Hold one or two modifier keys. Avoid Alt (opens menus) and Shift (Shift dictates in your other language).');
}

// Where the capture talks: the card's hint, or the first run's action line.
function captureHintLine() {
  return firstRunActive ? frCaptureLine() : $('hk-hint');
}

function beginCapture(button) {
  if (capturing) {
    endCapture(false);
    return;
  }
  capturing = true;
  captured = [];
  captureBtn = button;
  captureIdleLabel = button.textContent;
  button.classList.add('capturing');
  button.textContent = t('hk.capture.press', 'Press your keys…');
  captureHintLine().textContent = t('hk.capture.hint', 'Hold the key or chord you want, then let go. Escape cancels.');
}

function endCapture(commit) {
  if (!capturing) return;
  capturing = false;
  const button = captureBtn;
  button.classList.remove('capturing');
  button.textContent = captureIdleLabel || t('hk.change', 'Change hotkey');
  const keys = captured;
  if (!commit || keys.length === 0) {
    if (firstRunActive) {
      captureHintLine().textContent = t('fr.hk.unchanged', 'Hotkey unchanged. Hold it, say a sentence, then let go.');
      frRepaint();
    } else {
      $('hk-hint').textContent = hkStandingHint();
    }
    return;
  }
  current.hotkey.vk = keys[0];
  current.hotkey.vk2 = keys[1] ?? null;
  renderHotkeyRow();
  if (firstRunActive) {
    saveSettings(current).then(frRepaint, () => {});
  } else {
    markDirty();
  }
  const has = (...vks) => keys.some((vk) => vks.includes(vk));
  $('hk-hint').textContent = has(0xa4, 0xa5, 0x12)
    ? t('hk.warn.alt', "Alt combinations can open an app's menu bar when you release the key.")
    : has(0xa0, 0xa1, 0x10)
      ? t('hk.warn.shift', 'Shift is used to dictate in your other language, and Ctrl+Shift collides with the Windows language switch.')
      : t('hk.save_to_apply', 'Press Save to apply. This takes effect immediately, no restart.');
}

function captureKey(event) {
  if (!capturing) return;
  event.preventDefault();
  if (event.type === 'keydown') {
    if (event.code === 'Escape') {
      endCapture(false);
      return;
    }
    const vk = CODE_TO_VK[event.code];
    if (vk === undefined || !MODIFIER_VKS.includes(vk) || captured.includes(vk) || captured.length >= 2) return;
    captured.push(vk);
    captureBtn.textContent = captured.map(vkLabel).join(' + ');
  } else if (captured.length > 0) {
    endCapture(true);
  }
}

// While this window has the focus the keyboard hook does not see most key
// events, so the page reports the modifier edges itself.
function reportKeyEdge(event) {
  if (capturing || event.repeat) return;
  const vk = CODE_TO_VK[event.code];
  if (vk === undefined) return;
  invoke('page_key_edge', { vk, down: event.type === 'keydown' }).catch(() => {});
}

function wireHotkey() {
  $('hk-capture').addEventListener('click', () => beginCapture($('hk-capture')));
  $('hk-toggle').addEventListener('change', () => {
    current.hotkey.toggle = $('hk-toggle').checked;
    renderHotkeyRow();
    markDirty();
  });
  $('hk-instant').addEventListener('change', () => {
    current.instant_capture = $('hk-instant').checked;
    markDirty();
  });
}

function loadHotkeyCard() {
  renderHotkeyRow();
  $('hk-toggle').checked = !!current.hotkey.toggle;
  $('hk-instant').checked = !!current.instant_capture;
  if (!capturing) $('hk-hint').textContent = hkStandingHint();
}

// ───────────────────────── Appearance section ─────────────────────────

const PILL_SIZES = ['150', '125', '100', '75', '50'];

function renderPillNote() {
  const shows = current.pill.shows;
  const notes = [];
  if (shows === 'wave') notes.push(t('app.pill_note.wave', 'The language is not shown, so nothing says which language a dictation is being transcribed as at the moment you press.'));
  if (shows === 'language') notes.push(t('app.pill_note.language', 'The sound level is not shown, so nothing says the microphone is hearing you.'));
  if (shows === 'hidden') notes.push(t('app.pill_note.hidden', 'Nothing appears while you dictate. Messages about a dictation that produced nothing still appear, at the normal size.'));
  if ((shows === 'both' || shows === 'language') && current.pill.scale_percent < 100) {
    notes.push(t('app.pill_note.small', 'At this size the pill shows the sound level instead of the language label, if the label would be too small to read on your display.'));
  }
  $('pill-note').textContent = notes.join(' ');
}

function loadAppearanceCard() {
  $('theme').value = current.theme;
  $('pill-shows').value = current.pill.shows;
  const size = $('pill-size');
  const stored = String(current.pill.scale_percent);
  size.querySelector('option[data-own-size]')?.remove();
  if (!PILL_SIZES.includes(stored)) {
    const own = document.createElement('option');
    own.value = stored;
    own.textContent = `${stored}%`;
    own.dataset.ownSize = '';
    size.append(own);
  }
  size.value = stored;
  renderPillNote();
}

function wireAppearance() {
  $('theme').addEventListener('change', () => {
    current.theme = $('theme').value;
    applyThemeAttr(current.theme);
    saveSettings(current).catch(() => {});
  });
  $('ui-language').addEventListener('change', () => setUiLanguage($('ui-language').value));
  $('pill-shows').addEventListener('change', () => {
    current.pill.shows = $('pill-shows').value;
    renderPillNote();
    markDirty();
  });
  $('pill-size').addEventListener('change', () => {
    current.pill.scale_percent = parseInt($('pill-size').value, 10);
    renderPillNote();
    markDirty();
  });
}

// ───────────────────────── Cleanup section and custom words ─────────────────────────

const CLEANUP_SWITCHES = {
  'c-fillers': 'remove_fillers', 'c-punct': 'spoken_punctuation', 'c-times': 'format_times', 'c-dashes': 'strip_typographic_dashes',
};

function renderCleanupHint() {
  const level = current.cleanup.level;
  $('cleanup-hint').textContent = level === 'byo'
    ? t('cleanup.hint.byo', 'Uses an endpoint you choose: a model running on this machine, or a service you already have an account with. Sprelo sends your text there and nowhere else, and keeps no copy of it.')
    : level === 'local_llm'
      ? t('cleanup.hint.local_llm', 'Repairs self-corrections and stumbles using a model that runs on this machine. It downloads about 1.2 GB the first time and adds a second or two per dictation. Your words stay on this machine.')
      : t('cleanup.hint.rules', 'Deterministic fixes only: fillers, spoken punctuation, numbers and times. It uses no model, adds no delay, and keeps your words on this machine.');
  $('byo-panel').hidden = level !== 'byo';
  // The native side says, in its own words, when this copy cannot run the
  // local model at all; dictation then keeps to the rules.
  const unavailable = level === 'local_llm' ? appInfo?.local_cleanup_unavailable : null;
  $('cleanup-unavailable').textContent = unavailable || '';
  $('cleanup-unavailable').classList.toggle('show', !!unavailable);
}

function loadCleanupCard() {
  $('cleanup-level').value = current.cleanup.level;
  for (const [id, key] of Object.entries(CLEANUP_SWITCHES)) $(id).checked = !!current.cleanup[key];
  renderCleanupHint();
}

function wireCleanup() {
  $('cleanup-level').addEventListener('change', () => {
    current.cleanup.level = $('cleanup-level').value;
    current.byo.cleanup = current.cleanup.level === 'byo';
    renderCleanupHint();
    markDirty();
  });
  for (const [id, key] of Object.entries(CLEANUP_SWITCHES)) {
    $(id).addEventListener('change', () => {
      current.cleanup[key] = $(id).checked;
      markDirty();
    });
  }
  $('dict-add').addEventListener('click', () => {
    dictEntries.push({ canonical: '', heard: [] });
    dictRender();
    $('dict-list').lastElementChild.querySelector('.dict-canon').focus();
  });
}

async function loadDictionary() {
  const dict = await invoke('get_dictionary');
  dictEntries = dict?.entries ?? [];
  dictRender();
}

function dictRender() {
  const list = $('dict-list');
  list.replaceChildren();
  if (dictEntries.length === 0) {
    const empty = document.createElement('p');
    empty.className = 'dict-empty';
    empty.textContent = t('dict.empty', 'No custom words yet.');
    list.append(empty);
    return;
  }
  for (const entry of dictEntries) {
    const row = document.createElement('div');
    row.className = 'dict-row';
    const canon = document.createElement('input');
    canon.type = 'text';
    canon.dir = 'auto';
    canon.className = 'dict-canon';
    canon.placeholder = t('dict.canon_placeholder', 'Spelling you want');
    canon.value = entry.canonical;
    canon.addEventListener('input', () => {
      entry.canonical = canon.value;
      markDirty();
    });
    const heard = document.createElement('input');
    heard.type = 'text';
    heard.dir = 'auto';
    heard.className = 'dict-heard';
    heard.placeholder = t('dict.heard_placeholder', 'What it hears (comma separated)');
    heard.value = (entry.heard ?? []).join(', ');
    heard.addEventListener('input', () => {
      entry.heard = heard.value.split(',').map((piece) => piece.trim()).filter(Boolean);
      markDirty();
    });
    const remove = document.createElement('button');
    remove.type = 'button';
    remove.className = 'btn';
    remove.textContent = '×';
    remove.title = t('dict.remove', 'Remove');
    remove.setAttribute('aria-label', remove.title);
    remove.addEventListener('click', () => {
      dictEntries.splice(dictEntries.indexOf(entry), 1);
      dictRender();
      markDirty();
    });
    row.append(canon, heard, remove);
    list.append(row);
  }
}

// ───────────────────────── History and voice notes ─────────────────────────

let historyOpen = false;
let historyCount = 0;
let vnBusy = false;
const HISTORY_CUT = 90;

function fmtDateTime(seconds) {
  const options = { dateStyle: 'medium', timeStyle: 'short', numberingSystem: 'latn' };
  const at = new Date(seconds * 1000);
  try {
    if (appInfo?.region) return new Intl.DateTimeFormat(appInfo.region, options).format(at);
  } catch {
    // A region tag the formatter refuses: the web view's own locale below.
  }
  return new Intl.DateTimeFormat(undefined, options).format(at);
}

async function copyText(text) {
  try {
    await navigator.clipboard.writeText(text);
    return true;
  } catch {
    return false;
  }
}

function renderHistoryToggle() {
  const toggle = $('h-toggle');
  if (historyCount === 0) {
    toggle.textContent = $('h-enabled').checked
      ? t('hist.none_yet', 'Nothing kept yet')
      : t('hist.not_keeping', 'Not keeping them');
    toggle.disabled = true;
    $('h-list').hidden = true;
    return;
  }
  toggle.disabled = false;
  toggle.textContent = historyOpen ? t('hist.hide', 'Hide them') : t('hist.show_n', 'Show them ({n})', { n: historyCount });
  $('h-list').hidden = !historyOpen;
}

function renderHistoryList(entries) {
  const list = $('h-list');
  list.replaceChildren();
  if (entries.length === 0) {
    const empty = document.createElement('p');
    empty.className = 'h-empty';
    empty.textContent = $('h-enabled').checked
      ? t('hist.empty.on', 'Nothing yet. Your next dictation will appear here.')
      : t('hist.empty.off', 'Not keeping recent dictations.');
    list.append(empty);
    return;
  }
  for (const entry of entries) {
    const row = document.createElement('div');
    row.className = 'h-row';
    const at = document.createElement('span');
    at.className = 'h-at';
    at.textContent = fmtDateTime(entry.at_unix_secs);
    const text = document.createElement('span');
    text.className = 'h-text';
    text.dir = 'auto';
    text.lang = urduLang(entry.text);
    text.title = t('hist.copy_title', 'Click to copy');
    text.textContent = entry.text.length > HISTORY_CUT ? entry.text.slice(0, HISTORY_CUT) + '…' : entry.text;
    text.addEventListener('click', async () => {
      if (await copyText(entry.text)) showStatus(t('common.copied', 'Copied'), 'ok');
      else showStatus(t('common.copy_failed', 'Could not copy'), 'warn');
    });
    row.append(at, text);
    list.append(row);
  }
}

async function loadHistory() {
  const fresh = await readSettings();
  $('h-enabled').checked = !!fresh.history_enabled;
  $('h-offnote').hidden = !fresh.history_enabled;
  const entries = await invoke('get_history');
  historyCount = entries.length;
  renderHistoryList(entries);
  renderHistoryToggle();
}

function vnFill() {
  const select = $('vn-slot');
  const before = select.value;
  select.replaceChildren();
  const slots = [current?.primary_language, current?.secondary_language];
  slots.forEach((language, slot) => {
    if (!language) return;
    const option = document.createElement('option');
    option.value = String(slot);
    option.textContent = langName(language);
    select.append(option);
  });
  if ([...select.options].some((o) => o.value === before)) select.value = before;
}

function vnSay(text) {
  $('vn-status').textContent = text;
}

async function vnWrite(path) {
  if (vnBusy) return;
  vnBusy = true;
  try {
    showSection('history');
    vnFill();
    const file = path.split(/[\\/]/).pop();
    $('vn-out').textContent = '';
    $('vn-copy').hidden = true;
    vnSay(t('vn.writing', 'Writing {file}. A long note takes a little while.', { file }));
    try {
      const answer = await invoke('voice_note_write', { path, slot: Number($('vn-slot').value || 0) });
      $('vn-out').textContent = answer.text;
      $('vn-copy').hidden = answer.text === '';
      vnSay(answer.text === ''
        ? t('vn.empty', 'Sprelo heard no speech in {file}.', { file })
        : answer.truncated
          ? t('vn.truncated', 'Written up to five minutes. The rest of {file} was left out.', { file })
          : t('vn.done', 'Written from {file}. It is also in History.', { file }));
      await loadHistory().catch(() => {});
    } catch (err) {
      vnSay(t('vn.failed', 'Sprelo could not write {file}: {err}', { file, err }));
    }
  } finally {
    vnBusy = false;
  }
}

function wireHistory() {
  $('h-toggle').addEventListener('click', () => {
    historyOpen = !historyOpen;
    renderHistoryToggle();
  });
  $('h-enabled').addEventListener('change', async () => {
    const on = $('h-enabled').checked;
    if (!on && !window.confirm(t('hist.off_confirm', 'Stop keeping recent dictations, and delete the ones already saved?'))) {
      $('h-enabled').checked = true;
      return;
    }
    current.history_enabled = on;
    try {
      showOutcome(await saveSettings(current));
    } catch {
      // Not reported: the switch keeps its state until the history is read again.
    }
    await loadHistory().catch(() => {});
  });
  $('h-wipe').addEventListener('click', async () => {
    if (!window.confirm(t('hist.wipe_confirm', 'Delete all saved dictations? This cannot be undone.'))) return;
    try {
      await invoke('wipe_history');
      showStatus(t('common.deleted', 'Deleted'), 'ok');
    } catch (err) {
      showStatus(t('common.delete_failed', 'Could not delete: {err}', { err }), 'warn');
    }
    await loadHistory().catch(() => {});
  });
  $('vn-copy').addEventListener('click', async () => {
    vnSay(await copyText($('vn-out').textContent)
      ? t('common.copied', 'Copied')
      : t('common.copy_failed', 'Could not copy'));
  });
}

// ───────────────────────── About ─────────────────────────

let noticesText = null;
let noticesOpen = false;
let logStatusTimer = 0;

function loadAbout(info) {
  $('ab-version').textContent = `Sprelo ${info.version}`;
  $('ab-data').textContent = info.data_dir;
  $('ab-log-path').textContent = info.log_path;
  $('ab-oss').textContent = t('about.oss', 'Speech recognition by whisper.cpp; local cleanup by llama.cpp. Every other component, its licence and the upstream copyright notices are listed below.');
}

function renderOssToggle() {
  $('ab-oss-toggle').textContent = noticesOpen
    ? t('about.oss_hide', 'Hide third-party notices')
    : t('about.oss_show', 'Show third-party notices');
}

function showLogStatus(text, kind) {
  const line = $('ab-log-status');
  clearTimeout(logStatusTimer);
  setStatus(line, text, kind);
  if (kind === 'ok') logStatusTimer = setTimeout(() => line.classList.remove('show'), 1800);
}

function wireAbout() {
  $('ab-manual').addEventListener('click', () => invoke('open_manual').catch(() => {}));
  $('ab-rate').addEventListener('click', async () => {
    try {
      await invoke('open_rating_page');
      $('ab-rate-status').textContent = t('about.rate_opened', "Opened Sprelo's page in the Microsoft Store.");
    } catch (err) {
      $('ab-rate-status').textContent = t('about.rate_failed', 'The Microsoft Store did not open: {err}', { err });
    }
  });
  $('ab-oss-toggle').addEventListener('click', async () => {
    const toggle = $('ab-oss-toggle');
    if (noticesOpen) {
      noticesOpen = false;
      $('ab-oss-text').hidden = true;
      renderOssToggle();
      return;
    }
    if (noticesText === null) {
      toggle.disabled = true;
      try {
        noticesText = await invoke('get_third_party_notices');
      } catch (err) {
        noticesText = t('about.oss_failed', 'The third-party notices could not be read: {err}', { err });
      }
      toggle.disabled = false;
    }
    $('ab-oss-text').textContent = noticesText;
    $('ab-oss-text').hidden = false;
    noticesOpen = true;
    renderOssToggle();
  });
  $('ab-log-open').addEventListener('click', () => invoke('open_log').catch((err) => showLogStatus(String(err), 'warn')));
  $('ab-log-clear').addEventListener('click', async () => {
    if (!window.confirm(t('about.log_confirm', 'Delete the diagnostic log? It cannot be recovered, and without it a problem you report is much harder to explain.'))) return;
    try {
      await invoke('clear_log');
      showLogStatus(t('common.deleted', 'Deleted'), 'ok');
    } catch (err) {
      showLogStatus(t('common.delete_failed', 'Could not delete: {err}', { err }), 'warn');
    }
  });
}

// ───────────────────────── Interface-language switching ─────────────────────────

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
    showStatus(t('globe.save_failed', 'The language changed, but it could not be saved: {err}', { err }), 'warn');
  }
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
  loadAbout(appInfo);
  renderMeta();
  renderMmToggle();
  renderOssToggle();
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

// ───────────────────────── Script start ─────────────────────────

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
  smBuild();

  loadOrSay().then((loaded) => {
    if (loaded) scheduleRatingAsk();
  });
}

start();
