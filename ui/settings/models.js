// The Languages and Model sections: the language pickers, the guides that say
// what the pair on screen still needs, and the model list with its downloads.

import {
  $, invoke, t, el, MB, LANGS, langInSentence, namesAt, langOptionLabel, andList, thisMachine, bdi, ltrRun, fill, setStatus
} from './common.js';
import {
  current, downloads, change, readSettings, savePending, restartApp, progressBlock, blocksOf
} from './state.js';

// Calls into other parts of the page, handed in by app.js when it wires this
// section: `showOutcome` (the frame's report of a save), `loadModelStatus`
// (the first run's reading of the model state) and `vnFill` (the voice-note
// language choice).
let peers = null;

let mmOpen = false;
// Refreshes of the list can overlap (a selection saved while it is being
// read); only the latest one draws, so a late answer never puts back an older list.
let latestRefresh = 0;
let adviceAsked = 0;
let advice = null;
// The model whose Remove asks to be clicked again. The list keeps it, so the
// question survives the list being drawn again until it is answered or
// another action takes its place.
let removalAsked = null;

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
  if (!(await restartApp())) {
    // What waits for Save could not be saved, and the footer says so.
    sayIn(place, '');
    offerRestart(place, true);
    return;
  }
  setTimeout(() => {
    button.disabled = false;
    button.textContent = t('common.restart_sprelo', 'Restart Sprelo now');
    sayIn(place, t('restart.failed', 'Sprelo could not restart itself. Quit it from the tray and open it again.'), 'warn');
  }, 8000);
}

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
  peers.vnFill();
}

function pairChanged() {
  for (const guide of Object.values(GUIDE)) guide.keep = false;
  refreshPairAdvice();
  refreshModelsIfOpen();
}

function wireLanguages() {
  $('lang-primary').addEventListener('change', (event) => {
    change('primary_language', event.target.value);
    fillLangPicker($('lang-secondary'), current.secondary_language, current.primary_language, true);
    pairChanged();
  });
  $('lang-secondary').addEventListener('change', (event) => {
    change('secondary_language', event.target.value || null);
    fillLangPicker($('lang-primary'), current.primary_language, current.secondary_language, false);
    pairChanged();
  });
  $('lang-swap').addEventListener('click', () => {
    if (!current || !current.secondary_language) return;
    const { primary_language: primary, secondary_language: secondary } = current;
    change('primary_language', secondary);
    change('secondary_language', primary);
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

// What a saved record changes for the pair: the native side's warning shows
// only while no advice answers for the pair, and the guides ask afresh.
function pairSaved(outcome) {
  const warning = $('lang-warning');
  const warn = outcome.warning && advice === null;
  warning.textContent = warn ? outcome.warning : '';
  warning.classList.toggle('show', Boolean(warn));
  for (const guide of Object.values(GUIDE)) guide.keep = false;
  refreshPairAdvice();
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
  peers.showOutcome(await savePending());
}

async function savePairIfDirty() {
  if (!$('save').disabled) await savePair();
}

function installedText(has) {
  return has ? t('model.installed.yes', 'Yes') : t('model.installed.no', 'Not installed');
}

function renderSelectedModel() {
  $('model-selected').replaceChildren(current.model == null
    ? t('model.auto', 'Auto (recommended for {here})', { here: thisMachine() })
    : ltrRun(current.model));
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
  clearRemovalQuestion();
  const button = $('use-auto');
  button.disabled = true;
  try {
    const outcome = await invoke('use_auto_model');
    await readSettings();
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
  const refresh = ++latestRefresh;
  const rows = await invoke('list_models', pairArgs());
  if (refresh !== latestRefresh) return;
  if (!rows.some((model) => model.id === removalAsked && removable(model))) removalAsked = null;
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
  if (!mmOpen) {
    clearRemovalQuestion();
    return;
  }
  list.replaceChildren(el('p', 'note', t('common.loading', 'Loading…')));
  refreshModels().catch(() => {});
}

function makeButton(label, className, onClick) {
  const b = el('button', className ? `btn ${className}` : 'btn', label);
  b.type = 'button';
  b.addEventListener('click', onClick);
  return b;
}

// A model action other than Remove: starting it takes back a removal's question.
function actionButton(label, className, onClick) {
  return makeButton(label, className, (event) => {
    clearRemovalQuestion();
    return onClick(event);
  });
}

// Whether the list offers to remove the model: a downloaded file not in use.
const removable = (model) => model.integrity === 'Ok' && !model.selected;

function showRemoval(button, model, asking) {
  button.classList.toggle('armed', asking);
  button.replaceChildren(asking
    ? fill(t('mm.remove_confirm', 'Delete {size}? Click again'), { size: ltrRun(MB(model.bytes)) })
    : t('mm.remove', 'Remove'));
}

function clearRemovalQuestion() {
  removalAsked = null;
  for (const button of $('mm').querySelectorAll('.btn.danger.armed')) {
    button.classList.remove('armed');
    button.textContent = t('mm.remove', 'Remove');
  }
}

function mmRow(model) {
  const row = el('div', model.selected ? 'mm-row on' : 'mm-row');
  row.dataset.id = model.id;
  const head = el('div', 'mm-head');
  const file = el('span', 'mm-file', model.file);
  file.dir = 'auto';
  const tags = el('span', 'tags');
  const tag = (content, kind) => {
    const shown = el('span', kind ? `tag ${kind}` : 'tag');
    shown.append(content);
    tags.append(shown);
  };
  tag(ltrRun(MB(model.bytes)));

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
    row.append(el('p', 'mm-for', t('mm.for', 'For the languages you chose: ') + pairNames().map(langInSentence).join(t('list.comma', ', '))));
    const list = el('ul', 'mm-acc');
    for (const sentence of model.accuracy) {
      const item = el('li', '', sentence);
      item.dir = 'auto';
      list.append(item);
    }
    row.append(list);
  }
  if (!model.own_pick && model.fit_reason) {
    const fit = el('p', 'mm-fit');
    fit.append(fill(t('mm.fit_line', 'On {here}: {reason}.'), { here: thisMachine(), reason: bdi(model.fit_reason) }));
    row.append(fit);
  }

  if (included) return row;
  const actions = el('div', 'actions');
  row.append(actions);
  if (model.integrity !== 'Ok') {
    const idle = model.integrity === 'Partial' ? t('mm.resume', 'Resume download') : t('mm.download', 'Download');
    const get = actionButton(idle, 'primary', async () => {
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
    const use = actionButton(t('mm.use', 'Use this model'), 'primary', async () => {
      use.disabled = true;
      mmStatus('');
      await selectAndReport(model.id, model.file, 'manager');
      use.disabled = false;
    });
    actions.append(use);
  }
  const verify = actionButton(t('mm.verify', 'Verify'), '', async () => {
    verify.disabled = true;
    verify.textContent = t('common.checking', 'Checking…');
    mmStatus(fill(t('mm.rehashing', 'Re-hashing {file}. This reads the whole file…'), { file: ltrRun(model.file) }));
    try {
      const report = await invoke('verify_model', { id: model.id });
      if (report.integrity === 'Ok') mmStatus(fill(t('mm.verified', '{file} verified intact.'), { file: ltrRun(model.file) }), 'ok');
      else {
        mmStatus(fill(t('mm.verify_failed', '{file} failed verification ({state}). Download it again.'), {
          file: ltrRun(model.file), state: ltrRun(report.integrity),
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
      if (removalAsked !== model.id) {
        clearRemovalQuestion();
        removalAsked = model.id;
        showRemoval(remove, model, true);
        return;
      }
      removalAsked = null;
      remove.disabled = true;
      try {
        await invoke('remove_model', { id: model.id });
      } catch (err) {
        mmStatus(String(err), 'err');
        remove.disabled = false;
        showRemoval(remove, model, false);
        return;
      }
      mmStatus(fill(t('mm.removed', 'Removed {file}'), { file: ltrRun(model.file) }), 'ok');
      await refreshModels().catch(() => {});
    });
    if (removalAsked === model.id) showRemoval(remove, model, true);
    actions.append(remove);
  }
  return row;
}

async function selectAndReport(id, file, place) {
  try {
    const outcome = await invoke('select_model', { id });
    await readSettings();
    renderSelectedModel();
    reportSelect(outcome, file, place);
  } catch (err) {
    sayIn(place, String(err), 'err');
  }
  await refreshModelsIfOpen();
  await refreshPairAdvice();
}

function sayNeedsRestart(place, what) {
  sayIn(place, fill(t('sel.needs_restart', '{what} is selected. Sprelo loads its speech model when it starts, so restart to use it.'), { what }), 'ok');
  offerRestart(place, true);
}

function reportSelect(outcome, file, place) {
  offerRestart(place, false);
  const what = file ? ltrRun(file) : t('model.auto_short', 'Auto');
  if (outcome.restart_requested) {
    sayIn(place, file
      ? fill(t('sel.restarting_file', 'Restarting Sprelo to load {file}.'), { file: ltrRun(file) })
      : t('sel.restarting_auto', 'Restarting Sprelo to load the model Auto picks.'), 'ok');
    restartApp().then((restarting) => {
      if (!restarting) sayNeedsRestart(place, what);
    });
    return;
  }
  if (outcome.needs_restart) {
    sayNeedsRestart(place, what);
    return;
  }
  // The user answered No to the restart question, which put the old model back.
  const kept = file ? current.model !== file : current.model != null;
  if (kept) {
    sayIn(place, file
      ? fill(t('sel.kept_file', 'Kept the model Sprelo is using. {file} stays downloaded; choose {use} whenever you want it.'), {
        file: ltrRun(file), use: t('mm.use', 'Use this model'),
      })
      : t('sel.kept', 'Kept the model Sprelo is using.'));
    return;
  }
  if (outcome.applied_live) sayIn(place, fill(t('sel.live', '{what} is selected, and nothing needs to restart.'), { what }), 'ok');
  else sayIn(place, fill(t('sel.loading', '{what} is selected and loading now. Dictation starts as soon as it is ready.'), { what }), 'ok');
}

async function startDownload(model, origin, select, row) {
  if (downloads.has(model.id)) {
    sayIn(origin, fill(t('dl.already', '{file} is already downloading.'), { file: ltrRun(model.file) }));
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
    sayIn(origin, fill(t('dl.not_started', 'The download of {file} did not start: {err}'), { file: ltrRun(model.file), err: bdi(err) }), 'err');
  }
}

// The end of a download that is not the first run's; one this page did not
// start reports in the model list's place, named by its id.
async function downloadEnded(done, record) {
  const place = record ? record.origin : 'manager';
  const file = record ? record.file : done.id;
  if (GUIDE[place]) GUIDE[place].busy = false;
  const doneText = () => fill(t('dl.done', '{file} is downloaded.'), { file: ltrRun(file) });
  if (!done.ok) {
    sayIn(place, fill(t('dl.stopped', 'The download of {file} stopped: {err}. Start it again and it resumes where it stopped.'), {
      file: ltrRun(file), err: bdi(done.error),
    }), 'err');
  } else if (done.selectable) {
    sayIn(place, doneText(), 'ok');
    await selectAndReport(done.id, file, place);
  } else {
    sayIn(place, doneText(), 'ok');
  }
  await refreshModelsIfOpen();
  try {
    $('model-status').textContent = installedText((await peers.loadModelStatus()).has_stt_model);
  } catch {
    // The Installed row keeps what it said.
  }
  const fresh = await refreshPairAdvice();
  if (!done.ok || done.selectable || !fresh) return;
  if (fresh.fix === 'restart') {
    const line = doneText();
    line.append(' ', bdi(fresh.message));
    sayIn(place, line, 'ok');
    if (!fresh.select_first) offerRestart(place, true);
  } else if (fresh.fix === 'fine') {
    const loading = t('dl.done_loading', '{file} is downloaded, and Sprelo is loading it now. Dictation in {langs} starts as soon as it is ready.');
    sayIn(place, fill(loading, {
      file: ltrRun(file), langs: namesAt(loading, 'langs', andList(pairNames().map(langInSentence))),
    }), 'ok');
  }
}

function wireModel(given) {
  peers = given;
  for (const place of Object.keys(PLACES)) $(placeOf(place).restart).addEventListener('click', () => restartNow(place));
  $('mm-toggle').addEventListener('click', toggleModelList);
  $('use-auto').addEventListener('click', useAuto);
  $('lang-guide-act').addEventListener('click', () => runGuide('languages'));
  $('model-guide-act').addEventListener('click', () => runGuide('model'));
}

export {
  pairNames, pairSaved, fillLangPicker, renderLangPickers, wireLanguages, refreshPairAdvice,
  installedText, renderSelectedModel, renderMmToggle, refreshModelsIfOpen, downloadEnded, wireModel
};
