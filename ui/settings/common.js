// What every part of the settings page shares: the bridge to the native side,
// the translation functions, elements built with text only (never markup),
// sizes, and the names of the dictation languages.

const { invoke, listen } = window.sprelo;
const { t, tn } = I18N;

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

// Spanish and French write a language's name in lower case inside a
// sentence ("en español"), while menus and headings keep the label's capital.
const NAMES_IN_LOWER_CASE = new Set(['es', 'fr']);

// A dictation language's name as the interface language writes it inside a sentence.
function langInSentence(name) {
  const shown = langName(name);
  return NAMES_IN_LOWER_CASE.has(I18N.active) ? shown.toLocaleLowerCase(I18N.active) : shown;
}

// Whether placeholder `key` opens a sentence of a translated template: at its
// start, or after the mark that ends the sentence before it (a Spanish
// question or exclamation opens with its own mark).
function opensSentence(template, key) {
  const at = template.indexOf(`{${key}}`);
  return at >= 0 && /(?:^|[.!?…؟]\s+)[¿¡]?$/u.test(template.slice(0, at));
}

// Names written as inside a sentence (one, or a list of them) for placeholder
// `key` of a translated template: where the placeholder opens a sentence, its
// first letter takes the capital by the interface language's rules.
function namesAt(template, key, names) {
  if (!opensSentence(template, key)) return names;
  const [first] = new Intl.Segmenter(I18N.active, { granularity: 'grapheme' }).segment(names);
  return first ? first.segment.toLocaleUpperCase(I18N.active) + names.slice(first.segment.length) : names;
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

// A value from outside the page (a sentence or word of the native side, a file
// name, the user's own words) in its own direction isolate, so that its
// direction never reorders the translated sentence around it.
function bdi(text) {
  const element = document.createElement('bdi');
  element.textContent = String(text ?? '');
  return element;
}

// A value already in the interface language (a translated key name such as
// "Ctrl الأيمن"): isolated, but in the page's direction, so that a Latin
// letter it begins with does not turn its words round.
function inPageDir(text) {
  const element = bdi(text);
  element.dir = document.documentElement.dir === 'rtl' ? 'rtl' : 'ltr';
  return element;
}

// A value of no interface language (a file or model name, a path, a number
// with its unit): one left-to-right run in a sentence of either direction.
function ltrRun(text) {
  const element = bdi(text);
  element.dir = 'ltr';
  return element;
}

// A translated template (t without values) filled as nodes: a value that is a
// node (from `bdi`) goes in as it is, any other as text; a placeholder without
// a value stays as written.
function fill(template, values) {
  const fragment = document.createDocumentFragment();
  let at = 0;
  for (const match of template.matchAll(/\{([A-Za-z0-9_]+)\}/g)) {
    fragment.append(template.slice(at, match.index));
    const value = Object.hasOwn(values, match[1]) ? values[match[1]] : match[0];
    fragment.append(value instanceof Node ? value : String(value));
    at = match.index + match[0].length;
  }
  fragment.append(template.slice(at));
  return fragment;
}

// A status span's classes: "status", then "show" and the kind while it says
// something; `content` is a text or the nodes of a filled template.
function setStatus(element, content, kind) {
  element.replaceChildren(content);
  const text = element.textContent;
  element.className = ['status', text && 'show', text && kind].filter(Boolean).join(' ');
}

export {
  $, invoke, listen, t, tn, el, MB, LANGS, CODE_NAME, langName, langInSentence, namesAt, langOptionLabel, andList,
  urduLang, thisMachine, bdi, inPageDir, ltrRun, fill, setStatus
};
