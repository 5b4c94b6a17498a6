// The manual page's platform switch: marks the root with the system it runs
// on, so that the style sheet shows only that system's wording.
'use strict';
(() => {
  const agent = (typeof navigator !== 'undefined' && navigator.userAgent) || '';
  if (agent.includes('Macintosh') || agent.includes('Mac OS X')) {
    document.documentElement.dataset.os = 'mac';
  } else if (agent.includes('Windows')) {
    document.documentElement.dataset.os = 'win';
  }
})();
