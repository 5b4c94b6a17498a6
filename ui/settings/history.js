// The History and About sections: recent dictations, voice notes dropped on
// the window, and the About card with the diagnostic log and the notices.

import { $, invoke, t, langName, urduLang, bdi, ltrRun, fill, setStatus } from './common.js';
import { current, appInfo, showStatus, tellSaveFailed, readSettings, saveAtOnce } from './state.js';

// The frame's calls, handed in by app.js when it wires the history:
// `showSection` and `showOutcome` (its report of a save).
let peers = null;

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

function showHistorySwitch(on) {
  $('h-enabled').checked = on;
  $('h-offnote').hidden = !on;
}

async function loadHistory() {
  const fresh = await readSettings();
  showHistorySwitch(!!fresh.history_enabled);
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
  $('vn-status').replaceChildren(text);
}

async function vnWrite(path) {
  if (vnBusy) return;
  vnBusy = true;
  try {
    peers.showSection('history');
    vnFill();
    const file = path.split(/[\\/]/).pop();
    $('vn-out').textContent = '';
    $('vn-copy').hidden = true;
    vnSay(fill(t('vn.writing', 'Writing {file}. A long note takes a little while.'), { file: ltrRun(file) }));
    try {
      const answer = await invoke('voice_note_write', { path, slot: Number($('vn-slot').value || 0) });
      $('vn-out').textContent = answer.text;
      $('vn-copy').hidden = answer.text === '';
      vnSay(fill(answer.text === ''
        ? t('vn.empty', 'Sprelo heard no speech in {file}.')
        : answer.truncated
          ? t('vn.truncated', 'Written up to five minutes. The rest of {file} was left out.')
          : t('vn.done', 'Written from {file}. It is also in History.'), { file: ltrRun(file) }));
      await loadHistory().catch(() => {});
    } catch (err) {
      vnSay(fill(t('vn.failed', 'Sprelo could not write {file}: {err}'), { file: ltrRun(file), err: bdi(err) }));
    }
  } finally {
    vnBusy = false;
  }
}

function wireHistory(given) {
  peers = given;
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
    try {
      peers.showOutcome(await saveAtOnce({ history_enabled: on }));
    } catch (err) {
      tellSaveFailed(err);
      if (current) showHistorySwitch(!!current.history_enabled);
    }
    await loadHistory().catch(() => {});
  });
  $('h-wipe').addEventListener('click', async () => {
    if (!window.confirm(t('hist.wipe_confirm', 'Delete all saved dictations? This cannot be undone.'))) return;
    try {
      await invoke('wipe_history');
      showStatus(t('common.deleted', 'Deleted'), 'ok');
    } catch (err) {
      showStatus(fill(t('common.delete_failed', 'Could not delete: {err}'), { err: bdi(err) }), 'warn');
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

// The notices as read (or why they could not be), once per page load.
let noticesText = null;
let noticesOpen = false;
let logStatusTimer = 0;

function loadAbout(info) {
  $('ab-version').textContent = `Sprelo ${info.version}`;
  $('ab-data').replaceChildren(ltrRun(info.data_dir));
  $('ab-log-path').replaceChildren(ltrRun(info.log_path));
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
      $('ab-rate-status').replaceChildren(fill(t('about.rate_failed', 'The Microsoft Store did not open: {err}'), { err: bdi(err) }));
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
        noticesText = document.createTextNode(await invoke('get_third_party_notices'));
      } catch (err) {
        noticesText = document.createElement('span');
        noticesText.append(fill(t('about.oss_failed', 'The third-party notices could not be read: {err}'), { err: bdi(err) }));
      }
      toggle.disabled = false;
    }
    $('ab-oss-text').replaceChildren(noticesText);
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
      showLogStatus(fill(t('common.delete_failed', 'Could not delete: {err}'), { err: bdi(err) }), 'warn');
    }
  });
}

export { loadHistory, vnFill, vnWrite, wireHistory, loadAbout, renderOssToggle, wireAbout };
