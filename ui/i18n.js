// The settings page's interface languages: reads the language files, picks
// the language a stored choice gives, translates the marked markup and
// answers the script's texts, falling back to English key by key.
'use strict';

const I18N = (() => {
  // The offered languages, in menu order, each named in its own language.
  const LANGUAGES = Object.freeze([
    Object.freeze({ code: 'en', name: 'English' }),
    Object.freeze({ code: 'ar', name: 'العربية' }),
    Object.freeze({ code: 'es', name: 'Español' }),
    Object.freeze({ code: 'fr', name: 'Français' }),
  ]);
  const OFFERED = LANGUAGES.map((language) => language.code);
  const PSEUDO = 'qps';
  const RIGHT_TO_LEFT = new Set(['ar']);
  const PLACEHOLDER = /\{([A-Za-z0-9_]+)\}/g;

  let english = null; // read once; an unreadable file leaves it empty
  let table = {}; // the language on screen
  let active = 'en';
  let picked = '';
  let useCalls = 0; // calls of use so far; the last one shows its language
  // What each translated element and attribute held in the markup, so that
  // the markup's English can always be restored.
  const markupTexts = new WeakMap();
  const markupAttrs = new WeakMap();

  const own = (object, key) => Object.prototype.hasOwnProperty.call(object, key);

  function systemLanguage() {
    const list = navigator.languages && navigator.languages.length ? navigator.languages : [navigator.language || 'en'];
    const first = String(list[0] || 'en').toLowerCase().split('-')[0];
    return OFFERED.includes(first) ? first : 'en';
  }

  function resolve(choice) {
    if (!choice) return systemLanguage();
    return OFFERED.includes(choice) || choice === PSEUDO ? choice : 'en';
  }

  // One language file as an object, or null when it cannot be read.
  async function readTable(code) {
    try {
      const response = await fetch(`i18n/${code}.json`, { cache: 'no-store' });
      if (!response.ok) return null;
      const value = await response.json();
      return value !== null && typeof value === 'object' && !Array.isArray(value) ? value : null;
    } catch {
      return null;
    }
  }

  function lookup(key) {
    if (own(table, key) && typeof table[key] === 'string') return table[key];
    if (english && own(english, key) && typeof english[key] === 'string') return english[key];
    return undefined;
  }

  function fill(text, vars) {
    if (!vars) return text;
    return text.replace(PLACEHOLDER, (whole, name) => (own(vars, name) ? String(vars[name]) : whole));
  }

  function t(key, englishText, vars) {
    const found = lookup(key);
    return fill(found === undefined ? englishText : found, vars);
  }

  function pluralCategory(n) {
    try {
      return new Intl.PluralRules(active === PSEUDO ? 'en' : active).select(n);
    } catch {
      return n === 1 ? 'one' : 'other';
    }
  }

  function tn(key, n, one, other, vars) {
    const category = pluralCategory(n);
    let found = lookup(`${key}.${category}`);
    if (found === undefined) found = lookup(category === 'one' ? `${key}.one` : `${key}.other`);
    if (found === undefined) found = category === 'one' ? one : other;
    return fill(found, { n, ...(vars || {}) });
  }

  function apply() {
    for (const element of document.querySelectorAll('[data-i18n]')) {
      if (!markupTexts.has(element)) markupTexts.set(element, element.textContent);
      const found = lookup(element.getAttribute('data-i18n'));
      element.textContent = found === undefined ? markupTexts.get(element) : found;
    }
    for (const element of document.querySelectorAll('[data-i18n-attr]')) {
      if (!markupAttrs.has(element)) markupAttrs.set(element, new Map());
      const remembered = markupAttrs.get(element);
      for (const piece of element.getAttribute('data-i18n-attr').split(';')) {
        const colon = piece.indexOf(':');
        if (colon < 0) continue;
        const attribute = piece.slice(0, colon).trim();
        const key = piece.slice(colon + 1).trim();
        if (!attribute) continue;
        if (!remembered.has(attribute)) remembered.set(attribute, element.getAttribute(attribute) ?? '');
        const found = lookup(key);
        element.setAttribute(attribute, found === undefined ? remembered.get(attribute) : found);
      }
    }
  }

  // Reads the language a choice gives and shows it. A call overtaken by a
  // later one while it reads shows nothing: the latest choice is the one on
  // screen, whichever file arrives last.
  async function use(choice) {
    const call = ++useCalls;
    const wanted = resolve(choice || '');
    if (english === null) english = (await readTable('en')) || {};
    const read = wanted === 'en' ? null : await readTable(wanted);
    if (call !== useCalls) return active;
    picked = choice || '';
    table = read || {};
    active = read ? wanted : 'en';
    document.documentElement.lang = active === PSEUDO ? 'en' : active;
    document.documentElement.dir = RIGHT_TO_LEFT.has(active) ? 'rtl' : 'ltr';
    apply();
    return active;
  }

  function nameOf(code) {
    const language = LANGUAGES.find((entry) => entry.code === code);
    return language ? language.name : code;
  }

  return Object.freeze({
    LANGUAGES,
    t,
    tn,
    use,
    apply,
    systemLanguage,
    resolve,
    nameOf,
    get active() {
      return active;
    },
    get picked() {
      return picked;
    },
  });
})();
