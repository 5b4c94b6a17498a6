// The first-run guide: four steps from the dictation languages to a first
// dictation, each choice saved at once.

import {
  $, invoke, t, tn, MB, langInSentence, namesAt, andList, urduLang, thisMachine, bdi, inPageDir, ltrRun, fill, setStatus
} from './common.js';
import { current, downloads, hotkeyText, tellSaveFailed, saveAtOnce, progressText } from './state.js';

// Calls into other parts of the page, handed in by app.js when it wires the
// guide: the frame's `showSection`, the page's `reload` (its load, told when
// it fails), the Languages section's `pairNames`, `fillLangPicker` and
// `refreshModelsIfOpen`, and the hotkey capture's `capturing`,
// `beginCapture` and `endCapture`.
let peers = null;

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
    peers.showSection();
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
  $('fr-model').replaceChildren(ltrRun(recommended.file));
  $('fr-size').replaceChildren(recommended.present ? t('fr.already', 'Already downloaded') : ltrRun(MB(recommended.bytes)));
  $('fr-hw').replaceChildren(fill(t('fr.hw', '{ram} MB RAM · {cores} cores · CPU {cpu}'), {
    ram: hardware.total_ram_mb, cores: hardware.logical_cores, cpu: ltrRun(hardware.cpu_class),
  }));
  $('fr-reason').replaceChildren(fill(t('fr.why', 'Why this one: {reason}.'), { reason: bdi(recommended.reason) }));
  if (!hardware.cpu_measured) {
    $('fr-reason').append(` ${t('fr.cpu_unmeasured', 'Your CPU speed has not been measured yet, so this assumes a mid-range machine.')}`);
  }
  if (!wizardDownloadRunning()) {
    $('fr-get').disabled = false;
    $('fr-get').textContent = recommended.present ? t('fr.get_start', 'Start dictating') : t('fr.get', 'Download and start');
  }
  renderFirstRunLangs();
  renderFirstRunSteps(status);
  return status;
}

function renderFirstRunLangs() {
  peers.fillLangPicker($('fr-primary'), current.primary_language, current.secondary_language, false);
  peers.fillLangPicker($('fr-secondary'), current.secondary_language, current.primary_language, true);
  const others = peers.pairNames().filter((name) => name !== 'English');
  if (others.length) {
    const note = tn('fr.lang_note.multi', others.length,
      '{langs} needs a multilingual model, which is a larger download than the English-only one. That is what step 2 recommends.',
      '{langs} need a multilingual model, which is a larger download than the English-only one. That is what step 2 recommends.');
    $('fr-lang-note').replaceChildren(fill(note, { langs: namesAt(note, 'langs', andList(others.map(langInSentence))) }));
  } else {
    $('fr-lang-note').textContent = t('fr.lang_note.english', 'English only, so Sprelo can use a smaller and faster model.');
  }
  if (frStep === 4) renderTryPrompt();
}

async function frLanguageChosen(values) {
  try {
    await saveAtOnce(values);
  } catch (err) {
    tellSaveFailed(err);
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
    frStatus(fill(t('fr.dl_not_started', "Couldn't start: {err}"), { err: bdi(err) }), 'err');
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
  $('fr-progress').replaceChildren(progressText(model.file, model.bytes, null));
  try {
    await invoke('download_model', { id: model.id, select: false });
  } catch (err) {
    downloads.delete(model.id);
    frStatus(fill(t('fr.dl_not_started', "Couldn't start: {err}"), { err: bdi(err) }), 'err');
    button.disabled = false;
    button.textContent = t('fr.try_again', 'Try again');
  }
}

function paintWizardProgress(record, progress) {
  $('fr-bar').hidden = false;
  $('fr-progress').hidden = false;
  if (progress.percent != null) $('fr-fill').style.width = `${progress.percent.toFixed(1)}%`;
  $('fr-progress').replaceChildren(progressText(record.file, record.bytes, progress));
}

async function wizardDownloadDone(done) {
  const button = $('fr-get');
  if (!done.ok) {
    const again = t('fr.try_again', 'Try again');
    frStatus(fill(t('fr.dl_failed', 'Download failed: {err}. Press {again} to resume where it stopped.'), { err: bdi(done.error), again }), 'err');
    button.disabled = false;
    button.textContent = again;
    return;
  }
  $('fr-fill').style.width = '100%';
  frStatus(t('fr.dl_done', 'Downloaded. Sprelo is loading it now.'), 'ok');
  await peers.reload();
  peers.refreshModelsIfOpen();
}

function hotkeyModeText(keys) {
  return current.hotkey.toggle
    ? fill(t('fr.hk.toggle', '{keys} (press to start, press again to stop)'), { keys })
    : fill(t('hk.mode.hold', '{keys} (hold)'), { keys });
}

async function renderHotkeyStep() {
  $('fr-hk').replaceChildren(hotkeyModeText(inPageDir(hotkeyText())));
  if (peers.capturing()) return;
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
  if (!firstRunActive || frStep !== 3 || peers.capturing() || frHotkeyProven) return;
  const keys = inPageDir(hotkeyText());
  if (!live) {
    prompt.textContent = t('fr.hk.wait_model', 'Getting ready: Sprelo is loading the speech model, which can take a minute the first time. You can test the hotkey as soon as this line changes.');
  } else if (current.hotkey.vk2 != null) {
    prompt.replaceChildren(fill(t('fr.hk.press2', 'Press and hold {keys} now, both keys together, then let go. Nothing is recorded on this step.'), { keys }));
  } else {
    prompt.replaceChildren(fill(t('fr.hk.press1', 'Press and hold {keys} now then let go. Nothing is recorded on this step.'), { keys }));
  }
}

function onHotkeyTestFired() {
  if (!firstRunActive || frStep !== 3 || peers.capturing()) return;
  frHotkeyProven = true;
  $('fr-hk-prompt').textContent = '';
  const result = $('fr-hk-result');
  result.dataset.state = 'ok';
  result.replaceChildren(fill(t('fr.hk.works', 'It works. Sprelo heard {keys}. Press Next.'), { keys: inPageDir(hotkeyText()) }));
  $('fr-next').disabled = false;
}

function renderTryPrompt() {
  const prompt = t('fr.try.prompt', 'Hold {keys}, say a sentence, then let go. Your words appear in the box below, in {lang}.');
  $('fr-try-prompt').replaceChildren(fill(prompt, {
    keys: inPageDir(hotkeyText()), lang: namesAt(prompt, 'lang', langInSentence(current.primary_language)),
  }));
}

function onTryItResult(payload) {
  const text = (payload && payload.text) || '';
  const box = $('fr-try-box');
  box.textContent = text;
  box.lang = urduLang(text, payload && payload.language);
  if (firstRunActive && frStep === 4) invoke('arm_try_it', { on: true }).catch(() => {});
  const said = $('fr-try-said');
  said.dataset.state = text ? 'ok' : 'warn';
  const primary = langInSentence(current.primary_language);
  if (!text) said.textContent = t('fr.try.nothing', 'Nothing came back. Say a few words, a little louder.');
  else if (current.secondary_language) {
    const second = t('fr.try.second', 'That was {primary}. Now hold Shift with {keys} and say something else. That one comes back in {secondary}.');
    said.replaceChildren(fill(second, {
      primary: namesAt(second, 'primary', primary), keys: inPageDir(hotkeyText()),
      secondary: namesAt(second, 'secondary', langInSentence(current.secondary_language)),
    }));
  } else {
    const single = t('fr.try.single', 'That was {primary}. Add a second language in settings whenever you want one on Shift.');
    said.replaceChildren(fill(single, { primary: namesAt(single, 'primary', primary) }));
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
  await saveAtOnce({ first_run_done: true }).catch(tellSaveFailed);
  await invoke('arm_try_it', { on: false }).catch(() => {});
  await invoke('arm_hotkey_test', { on: false }).catch(() => {});
  await peers.reload();
}

function wireFirstRun(given) {
  peers = given;
  $('fr-primary').addEventListener('change', (event) => frLanguageChosen({ primary_language: event.target.value }));
  $('fr-secondary').addEventListener('change', (event) => frLanguageChosen({ secondary_language: event.target.value || null }));
  $('fr-next').addEventListener('click', () => {
    if (!$('fr-next').disabled && frStep < 4) showFirstRunStep(frStep + 1);
  });
  $('fr-back').addEventListener('click', () => {
    if (peers.capturing()) peers.endCapture(false);
    if (frStep > 1) showFirstRunStep(frStep - 1);
  });
  $('fr-get').addEventListener('click', frGet);
  $('fr-hk-change').addEventListener('click', () => {
    frHotkeyProven = false;
    $('fr-hk-result').textContent = '';
    $('fr-next').disabled = true;
    peers.beginCapture($('fr-hk-change'));
  });
  $('fr-try-hotkey').addEventListener('click', () => {
    frHotkeyProven = false;
    showFirstRunStep(3);
  });
  $('fr-history').addEventListener('change', (event) => {
    saveAtOnce({ history_enabled: event.target.checked }).catch((err) => {
      tellSaveFailed(err);
      if (current) $('fr-history').checked = Boolean(current.history_enabled);
    });
  });
  $('fr-done').addEventListener('click', frDone);
}

export {
  firstRunActive, frStep, loadModelStatus, renderFirstRunLangs, paintWizardProgress, wizardDownloadDone,
  renderHotkeyStep, onHotkeyTestFired, onTryItResult, frCaptureLine, frRepaint, wireFirstRun
};
