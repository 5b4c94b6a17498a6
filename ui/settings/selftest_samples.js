// The self-test card (the user reads sentences aloud and sees how many words
// came back right) and the samples card (a clip in each dictation language,
// played and written out by the installed model).

import {
  $, invoke, t, el, CODE_NAME, langName, langInSentence, namesAt, urduLang, bdi, inPageDir, fill, setStatus
} from './common.js';
import { hotkeyText } from './state.js';

const st = { on: false, code: 'en', sentences: [], i: 0, matched: 0, total: 0 };

function stLangName(code) {
  return CODE_NAME[code] ? langName(CODE_NAME[code]) : code;
}

function stLangInSentence(code) {
  return CODE_NAME[code] ? langInSentence(CODE_NAME[code]) : code;
}

function stSay(text) {
  $('st-status').replaceChildren(text);
}

function stNow() {
  stSay(t('st.now', 'Now sentence {n} of {m}.', { n: st.i + 1, m: st.sentences.length }));
}

async function stStart() {
  let answer;
  try {
    answer = await invoke('self_test_sentences');
  } catch (err) {
    stSay(fill(t('st.failed', 'The check could not start: {err}'), { err: bdi(err) }));
    return;
  }
  Object.assign(st, { on: true, code: answer.code, sentences: answer.sentences, i: 0, matched: 0, total: 0 });
  const intro = t('st.intro', 'Read each sentence aloud: hold {keys}, read it, let go. Sprelo counts the words it got right, in {lang}, and keeps none of it in History.');
  $('st-intro').replaceChildren(fill(intro, {
    keys: inPageDir(hotkeyText()), lang: namesAt(intro, 'lang', langInSentence(CODE_NAME[st.code] || 'English')),
  }));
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
    const wrong = t('st.wrong_lang', 'That was read in {lang}. Hold {keys} without Shift and read the sentence again.');
    stSay(fill(wrong, {
      lang: inPageDir(namesAt(wrong, 'lang', stLangInSentence(payload.code))), keys: inPageDir(hotkeyText()),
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
    // Only the words written take their language (and with Urdu its face).
    const heard = bdi(text);
    heard.lang = urduLang(text, st.code.toUpperCase());
    line.replaceChildren(fill(t('st.one', 'Sprelo wrote: {text}. {n} of {m} words matched.'), { text: heard, n: score.matched, m: score.total }));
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
    setStatus(status, fill(t('sm.play_failed', 'This clip could not play: {err}'), { err: bdi(err?.message ?? err) }), 'warn');
  }
}

// A sample's own words in a translated line: they alone carry the sample's
// language (and with Urdu its face), the line around them the page's.
function sampleWords(text, code) {
  const words = bdi(text);
  words.lang = code;
  return words;
}

async function smWrite(sample, button, status, result) {
  button.disabled = true;
  result.textContent = '';
  setStatus(status, t('sm.writing', 'Writing it. The first time takes a little longer.'), '');
  try {
    const answer = await invoke('sample_decode', { code: sample.code });
    result.replaceChildren(fill(t('sm.wrote', 'Sprelo wrote: {text}'), { text: sampleWords(answer.text, sample.code) }));
    setStatus(status, t('sm.score', '{n} of {m} words matched', { n: answer.matched, m: answer.total }), 'ok');
  } catch (err) {
    const noModel = t('sm.no_model', 'No speech model on this computer can write this sample yet. Download a model that covers {lang} in Model, then try again.');
    setStatus(status, String(err).startsWith('No speech model')
      ? fill(noModel, { lang: namesAt(noModel, 'lang', stLangInSentence(sample.code)) })
      : fill(t('sm.failed', 'Sprelo could not write this sample: {err}'), { err: bdi(err) }), 'warn');
  }
  button.disabled = false;
}

// The samples card's blocks with the sample each shows; null until the card
// is built.
let smBlocks = null;

// Builds the samples card, once, when the interface language is in use.
async function smBuild() {
  if (smBlocks) return;
  smBlocks = [];
  let samples;
  try {
    samples = await invoke('sample_texts');
  } catch {
    return;
  }
  const list = $('sm-list');
  for (const sample of samples) {
    const block = document.createElement('div');
    block.className = 'sm-item';
    const heading = document.createElement('h3');
    const said = document.createElement('p');
    said.dir = 'auto';
    const actions = document.createElement('div');
    actions.className = 'actions';
    const play = document.createElement('button');
    play.type = 'button';
    play.className = 'btn';
    const write = document.createElement('button');
    write.type = 'button';
    write.className = 'btn';
    const status = el('span', 'status show');
    status.setAttribute('role', 'status');
    status.setAttribute('aria-live', 'polite');
    status.dir = 'auto';
    const statusLine = el('div', 'line');
    statusLine.append(status);
    actions.append(play, write);
    const result = document.createElement('p');
    result.dir = 'auto';
    play.addEventListener('click', () => smPlay(sample.code, status));
    write.addEventListener('click', () => smWrite(sample, write, status, result));
    block.append(heading, said, actions, statusLine, result);
    list.append(block);
    smBlocks.push({ sample, heading, said, play, write });
  }
  smTexts();
}

// The samples card's own texts, written again when the interface language
// changes; a status or a result already said stays as it is.
function smTexts() {
  for (const { sample, heading, said, play, write } of smBlocks ?? []) {
    heading.textContent = stLangName(sample.code);
    said.replaceChildren(fill(t('sm.said', 'Said in the clip: {text}'), { text: sampleWords(sample.said, sample.code) }));
    play.textContent = t('sm.play', 'Play the clip');
    write.textContent = t('sm.write', 'Write it with Sprelo');
  }
}

export { st, stStop, stReading, wireSelfTest, stLostFocus, smBuild, smTexts };
