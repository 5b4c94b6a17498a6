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
  // ▸ Self-test card: a running check stops (with no message) when another section than Model is shown.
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
  // ▸ Appearance card: the Interface language select shows the same value (its first option labelled
  //   like the menu's Follow-system item, and the empty value for a code it does not offer).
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
  // ▸ Appearance card: the theme select shows the stored theme.
  // 6. The language pickers.
  renderLangPickers();
  // 7. First run or the settings view.
  await loadModelStatus();
  // 8. The model card's rows.
  $('model-status').textContent = installedText(appInfo.has_model);
  renderSelectedModel();
  // ▸ 9. Hotkey card: the hotkey row, the toggle and Instant Capture switches from `current`.
  // ▸ 10. Appearance and Cleanup cards: pill selects and note, clean-up level, switches and hint.
  // ▸ 11. Custom words: read into `dictEntries` and drawn (a failure fails the load).
  // ▸ 12. History: the switch from a fresh read, then the list (a failure fails the load).
  // ▸ 13. Own endpoints: the clean-up endpoint, then the speech endpoint (their failures are their own).
  // ▸ 14. About card from `appInfo`.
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
  // ▸ Hotkey card and History: repaint the hotkey row and toggle, and the history switch and list.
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
    // ▸ Hotkey capture: Back cancels a running capture.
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
  // ▸ Voice notes: the language choice follows the pair.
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

// ───────────────────────── Hotkey section ─────────────────────────

// ───────────────────────── Appearance section ─────────────────────────

// ───────────────────────── Cleanup section and custom words ─────────────────────────

// ───────────────────────── History and voice notes ─────────────────────────

// ───────────────────────── About ─────────────────────────

// ───────────────────────── Interface-language switching ─────────────────────────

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
  // ▸ Wiring of the other sections' controls (endpoints, self-test, hotkey, appearance, clean-up,
  //   custom words, history, voice notes, About, the globe menu).

  listen('hotkey-live', () => {
    if (firstRunActive && frStep === 3) renderHotkeyStep();
  });
  listen('hotkey-test-fired', onHotkeyTestFired);
  listen('try-it-result', onTryItResult);
  listen('model-download-progress', onDownloadProgress);
  listen('model-download-done', onDownloadDone);
  listen('settings-changed', onSettingsChanged);
  // ▸ Events of the other sections: "self-test-result" (self-test card) and "file-drop" (voice notes).
  // ▸ Window listeners: page key edges (capture phase) and the hotkey capture (bubble phase),
  //   losing the focus (the self-test stops); the document click that closes the globe menu.
  window.addEventListener('pagehide', () => {
    for (const command of ['arm_self_test', 'arm_try_it', 'arm_hotkey_test']) invoke(command, { on: false }).catch(() => {});
  });
  // ▸ Samples card: built once from the sample texts.

  loadOrSay().then((loaded) => {
    if (loaded) scheduleRatingAsk();
  });
}

start();
