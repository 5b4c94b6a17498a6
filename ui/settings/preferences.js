// The Hotkey, Appearance and Cleanup sections and the custom words: edits held
// in the record until Save, and the hotkey capture the first-run guide uses too.

import { $, invoke, t, inPageDir, bdi, fill, setStatus } from './common.js';
import { current, appInfo, vkLabel, hotkeyText, markDirty, tellSaveFailed, change, saveAtOnce } from './state.js';

// The first-run guide's calls, handed in by app.js when it wires the hotkey:
// `guideActive`, `guideCaptureLine` and `guideRepaint` (a capture started
// from the guide talks there).
let peers = null;

// The hotkey capture (Hotkey section), read by the first-run guide too.
let capturing = false;
// The custom words as read, with the user's edits; null until a read has
// answered, or when it failed, so that Save never writes a list over words it
// did not read. `dictReadError` says why the last read failed, empty while
// none has.
let dictEntries = null;
let dictReadError = '';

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
    ? t('hk.mode.toggle', '{keys} (toggle)')
    : t('hk.mode.hold', '{keys} (hold)');
  $('hotkey').replaceChildren(fill(mode, { keys: inPageDir(hotkeyText()) }));
}

function hkStandingHint() {
  return t('hk.hint', 'Hold one or two modifier keys. Avoid Alt (opens menus) and Shift (Shift dictates in your other language).');
}

// Where the capture talks: the card's hint, or the first run's action line.
function captureHintLine() {
  return peers.guideActive() ? peers.guideCaptureLine() : $('hk-hint');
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
    if (peers.guideActive()) {
      captureHintLine().textContent = t('fr.hk.unchanged', 'Hotkey unchanged. Hold it, say a sentence, then let go.');
      peers.guideRepaint();
    } else {
      $('hk-hint').textContent = hkStandingHint();
    }
    return;
  }
  const chord = { 'hotkey.vk': keys[0], 'hotkey.vk2': keys[1] ?? null };
  if (peers.guideActive()) {
    saveAtOnce(chord).catch(tellSaveFailed).then(() => {
      renderHotkeyRow();
      peers.guideRepaint();
    });
  } else {
    for (const [path, value] of Object.entries(chord)) change(path, value);
  }
  renderHotkeyRow();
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

function wireHotkey(given) {
  peers = given;
  $('hk-capture').addEventListener('click', () => beginCapture($('hk-capture')));
  $('hk-toggle').addEventListener('change', () => {
    change('hotkey.toggle', $('hk-toggle').checked);
    renderHotkeyRow();
  });
  $('hk-instant').addEventListener('change', () => change('instant_capture', $('hk-instant').checked));
}

function loadHotkeyCard() {
  renderHotkeyRow();
  $('hk-toggle').checked = !!current.hotkey.toggle;
  $('hk-instant').checked = !!current.instant_capture;
  if (!capturing) $('hk-hint').textContent = hkStandingHint();
}

// ───────────────────────── Appearance section ─────────────────────────

function applyThemeAttr(theme) {
  if (theme === 'system') document.documentElement.removeAttribute('data-theme');
  else document.documentElement.setAttribute('data-theme', theme);
}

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
    applyThemeAttr($('theme').value);
    saveAtOnce({ theme: $('theme').value }).catch((err) => {
      tellSaveFailed(err);
      if (!current) return;
      $('theme').value = current.theme;
      applyThemeAttr(current.theme);
    });
  });
  $('pill-shows').addEventListener('change', () => {
    change('pill.shows', $('pill-shows').value);
    renderPillNote();
  });
  $('pill-size').addEventListener('change', () => {
    change('pill.scale_percent', parseInt($('pill-size').value, 10));
    renderPillNote();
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
    const level = $('cleanup-level').value;
    change('cleanup.level', level);
    change('byo.cleanup', level === 'byo');
    renderCleanupHint();
  });
  for (const [id, key] of Object.entries(CLEANUP_SWITCHES)) {
    $(id).addEventListener('change', () => change(`cleanup.${key}`, $(id).checked));
  }
  $('dict-add').addEventListener('click', () => {
    dictEntries.push({ canonical: '', heard: [] });
    dictRender();
    $('dict-list').lastElementChild.querySelector('.dict-canon').focus();
  });
}

// A failure to read is the card's own: the rest of the load goes on.
async function loadDictionary() {
  try {
    const dict = await invoke('get_dictionary');
    dictEntries = dict?.entries ?? [];
  } catch (err) {
    dictEntries = null;
    dictReadError = err;
  }
  dictRender();
}

function dictRender() {
  const list = $('dict-list');
  list.replaceChildren();
  $('dict-add').disabled = dictEntries === null;
  if (dictEntries === null && dictReadError) {
    const failed = document.createElement('span');
    failed.dir = 'auto';
    failed.setAttribute('role', 'status');
    setStatus(failed, fill(t('dict.read_failed', 'The custom words could not be read: {err}. Save leaves them as they are.'), { err: bdi(dictReadError) }), 'warn');
    list.append(failed);
    return;
  }
  // Not read yet, or the load stopped before them: as the markup first says.
  if (dictEntries === null) {
    const unread = document.createElement('p');
    unread.className = 'dict-empty';
    unread.setAttribute('role', 'status');
    unread.textContent = t('dict.unread', 'The custom words have not been read. Save leaves them as they are.');
    list.append(unread);
    return;
  }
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

export {
  capturing, dictEntries, renderHotkeyRow, applyThemeAttr, beginCapture, endCapture, captureKey, reportKeyEdge, wireHotkey,
  loadHotkeyCard, renderPillNote, loadAppearanceCard, wireAppearance, renderCleanupHint, loadCleanupCard,
  wireCleanup, loadDictionary, dictRender
};
