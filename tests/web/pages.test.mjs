// The program's pages in headless Chromium, served by the page host program
// (tests/web/page_host_main.cpp) over a temporary data directory.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import http from 'node:http';
import { Host, until } from './lib/host.mjs';

// The settings file of the data directory, with values no default has.
const SETTINGS = {
  hotkey: { vk: 163, vk2: null, toggle: true },
  model: null,
  stt_threads: null,
  restore_delay_ms: 700,
  cleanup: {
    level: 'rules',
    remove_fillers: false,
    spoken_punctuation: true,
    format_times: true,
    strip_typographic_dashes: true,
  },
  primary_language: 'Urdu',
  secondary_language: 'English',
  bidi_isolation: true,
  history_enabled: false,
  cpu_benchmark_ms: null,
  gpu_backend: null,
  byo: { cleanup: false, stt: false, timeout_ms: 30000 },
  first_run_done: true,
  instant_capture: true,
  pill: { shows: 'language', scale_percent: 100 },
  theme: 'dark',
  ui_language: 'fr',
};

let host;

before(async () => {
  host = await Host.start(SETTINGS);
});

after(() => host?.close());

// A page of the host, loaded, with every console error and warning, page
// error, failed request and error answer it produced in `problems`, and every
// policy violation in `window.__violations`.
// `prepare` (optional) runs on the new page before it loads.
function openPage(path, prepare) {
  return host.open({
    path,
    ready: false,
    strict: true,
    prepare: async (page) => {
      await page.evaluateOnNewDocument(() => {
        window.__violations = [];
        document.addEventListener('securitypolicyviolation', (e) => {
          window.__violations.push(`${e.violatedDirective} ${e.blockedURI}`);
        });
      });
      await prepare?.(page);
    },
  });
}

// Keeps in `window.__posts` each call the page's bridge has posted so far,
// as a promise that settles once its answer has been read whole.
const recordPosts = (page) => page.evaluateOnNewDocument(() => {
  const post = window.fetch;
  window.__posts = [];
  window.fetch = (target, init) => {
    const posted = post(target, init);
    if (String(target).endsWith('/__sprelo/call')) {
      window.__posts.push(posted.then((response) => response.clone().text()).catch(() => null));
    }
    return posted;
  };
});

test('both pages load with no console error and no policy violation', async () => {
  for (const path of ['/', '/manual.html']) {
    const page = await openPage(path);
    // The Urdu face loads under the policy too.
    const faces = await page.evaluate(async () => (await document.fonts.load('20px "Noto Nastaliq Urdu"', 'اردو')).length);
    assert.equal(faces, 1, path);
    assert.equal(await page.evaluate(() => typeof window.sprelo.invoke + typeof window.sprelo.listen), 'functionfunction');
    assert.deepEqual(await page.evaluate(() => window.__violations), [], path);
    assert.deepEqual(page.problems, [], path);
    await page.close();
  }
});

test('a style attribute in the markup has no effect, the same rule as a class does', async () => {
  const page = await openPage('/');
  const widths = await page.evaluate(() => {
    const box = document.createElement('div');
    box.innerHTML = '<p style="width: 123px">attribute</p>';
    document.body.append(box);
    const sheet = document.querySelector('style').sheet;
    sheet.insertRule('.set-by-class { width: 77px; }');
    const byClass = document.createElement('p');
    byClass.className = 'set-by-class';
    document.body.append(byClass);
    return [box.firstChild.getBoundingClientRect().width, byClass.getBoundingClientRect().width];
  });
  assert.notEqual(widths[0], 123);
  assert.equal(widths[1], 77);
  await page.waitForFunction(() => window.__violations.length > 0);
  assert.match((await page.evaluate(() => window.__violations))[0], /^style-src-attr/);
  assert.ok(page.problems.every((problem) => problem.includes('style')), page.problems.join('\n'));
  await page.close();
});

test('invoke answers with the command result or its error text', async () => {
  const page = await openPage('/');
  assert.deepEqual(await page.evaluate(() => window.sprelo.invoke('get_settings')), SETTINGS);
  assert.equal(
    await page.evaluate(() => window.sprelo.invoke('get_statu', {}).then(() => 'resolved', (error) => error)),
    'Command get_statu not found',
  );
  await page.close();
});

test('arguments nested however deep answer the reader\'s fault, and the host goes on', async () => {
  const page = await openPage('/');
  const faults = await page.evaluate(async () => {
    const post = async (depth) => {
      const args = '['.repeat(depth) + ']'.repeat(depth);
      const body = `{"kind":"invoke","id":1,"cmd":"self_test_score","args":${args}}`;
      const response = await fetch('/__sprelo/call', { method: 'POST', headers: { 'Content-Type': 'application/json' }, body });
      return (await response.json()).error;
    };
    return [await post(200), await post(10_000), await post(1_000_000)];
  });
  assert.equal(faults[0], 'invalid args `expected` for command `self_test_score`: recursion limit exceeded at line 1 column 129');
  assert.deepEqual(faults.slice(1), [faults[0], faults[0]]);
  assert.deepEqual(await page.evaluate(() => window.sprelo.invoke('get_settings')), SETTINGS);
  await page.close();
});

test('a command name cannot forge a line of the host\'s output', async () => {
  // The manual page makes no call of its own.
  const page = await openPage('/manual.html');
  const from = host.lines.length;
  const name = 'x\\\nrestart';
  const fault = await page.evaluate((cmd) => window.sprelo.invoke(cmd).then(() => 'resolved', (error) => error), name);
  assert.equal(fault, `Command ${name} not found`);
  // A settings page closed a moment ago may still be heard switching its
  // armed flags off; this page's one call is the one named with an x.
  assert.deepEqual(host.calls(from).filter((call) => call.startsWith('x')), ['x\\\\\\nrestart']);
  assert.ok(!host.lines.slice(from).includes('restart'), host.lines.slice(from).join('\n'));
  await page.close();
});

test('an event emitted by the native side reaches listen', async () => {
  const streams = host.streams();
  const page = await openPage('/');
  await page.evaluate(() => {
    window.__heard = new Promise((resolve) => window.sprelo.listen('model-download-done', resolve));
    window.__stopped = [];
    const stop = window.sprelo.listen('hotkey-live', (payload) => window.__stopped.push(payload));
    stop();
  });
  // The page's event stream is open once the host has seen one more of them.
  await until(() => host.streams() > streams);
  host.send('emit hotkey-live null');
  host.send('emit model-download-done {"id":"base","ok":true,"error":null}');
  assert.deepEqual(await page.evaluate(() => window.__heard), { id: 'base', ok: true, error: null });
  assert.deepEqual(await page.evaluate(() => window.__stopped), []);
  await page.close();
});

test('a message from another origin is refused', async () => {
  // A page of another origin posts a call to the host as a plain form-like
  // request, which a browser sends without asking first.
  const other = http.createServer((request, response) => {
    response.setHeader('Content-Type', 'text/html');
    response.end('<!doctype html><title>elsewhere</title>');
  });
  await new Promise((resolve) => other.listen(0, '127.0.0.1', resolve));
  const page = await host.browser.newPage();
  await page.goto(`http://127.0.0.1:${other.address().port}/`);
  const from = host.lines.length;
  const answers = await page.evaluate(async (target) => {
    const body = JSON.stringify({ kind: 'invoke', id: 1, cmd: 'probe_elsewhere', args: {} });
    const plain = await fetch(target, { method: 'POST', mode: 'no-cors', body }).then(() => 'sent', String);
    const cors = await fetch(target, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body })
      .then((response) => `read ${response.status}`, () => 'blocked');
    return [plain, cors];
  }, host.origin + '/__sprelo/call');
  assert.deepEqual(answers, ['sent', 'blocked']);
  await page.close();
  other.closeAllConnections();
  await new Promise((resolve) => other.close(resolve));

  // The host's own pages under another name of this machine are refused too.
  const renamed = await host.browser.newPage();
  const response = await renamed.goto(host.origin.replace('127.0.0.1', 'localhost') + '/');
  assert.equal(response.status(), 403);
  await renamed.close();

  // The same call from the host's own page is the first of its name the
  // handler sees. It is named as no page names a call: a settings page
  // closed a moment ago may still be heard posting what it had left to say.
  const own = await openPage('/manual.html');
  await own.evaluate(() => window.sprelo.invoke('probe_elsewhere').catch(() => {}));
  assert.deepEqual(host.calls(from).filter((call) => call === 'probe_elsewhere'), ['probe_elsewhere']);
  await own.close();
});

test('two saves made back to back are taken in the order made: the later one stays on disk', async () => {
  // The manual page makes no call of its own.
  const page = await openPage('/manual.html', recordPosts);
  // The first save is held on its way to the host until every call the page
  // has posted beside it has been answered: a later save the host took ahead
  // of it is then on disk, for the first to write over.
  let held = null;
  await page.setRequestInterception(true);
  page.on('request', (request) => {
    if (!held && request.url().endsWith('/__sprelo/call')) held = request;
    else request.continue();
  });
  await page.evaluate((earlier, later) => {
    window.__saves = [earlier, later].map((settings) => window.sprelo.invoke('save_settings', { settings }));
  }, { ...SETTINGS, theme: 'light' }, SETTINGS);
  await until(() => held);
  await page.evaluate(() => Promise.all(window.__posts.slice(1)));
  await held.continue();
  await page.evaluate(() => Promise.all(window.__saves));
  assert.deepEqual(host.settings(), SETTINGS);
  assert.deepEqual(page.problems, []);
  await page.close();
});

test('a call the bridge cannot post is refused, and the calls after it are still posted, in turn or as the page is left', async () => {
  // The manual page makes no call of its own.
  const page = await openPage('/manual.html');
  const answers = await page.evaluate(async () => {
    const refused = window.sprelo.invoke('get_settings', { n: 1n }).then(() => 'resolved', (error) => error);
    const later = window.sprelo.invoke('get_app_info').then((info) => typeof info.version, (error) => error);
    const late = new Promise((resolve) => { setTimeout(() => resolve('no answer'), 5000); });
    return [await refused, await Promise.race([later, late])];
  });
  assert.match(answers[0], /BigInt/);
  assert.equal(answers[1], 'string');

  // As the page is left, what waits behind a call still on its way is posted
  // at once, past one that cannot be.
  let held = null;
  await page.setRequestInterception(true);
  page.on('request', (request) => {
    if (!held && request.url().endsWith('/__sprelo/call')) held = request;
    else request.continue();
  });
  // The calls are named as no page names one: a settings page closed a
  // moment ago may still be heard posting what it had left to say.
  const from = host.lines.length;
  await page.evaluate(() => {
    const settled = (call) => call.then(() => 'answered', (error) => error);
    window.__calls = ['probe_held', 'probe_unpostable', 'probe_behind'].map((name) =>
      settled(window.sprelo.invoke(name, name === 'probe_unpostable' ? { n: 1n } : {})));
  });
  await until(() => held);
  await page.evaluate(() => window.dispatchEvent(new PageTransitionEvent('pagehide')));
  await until(() => host.calls(from).includes('probe_behind'), 5000);
  await held.continue();
  const settled = await page.evaluate(() => Promise.all(window.__calls));
  assert.deepEqual([settled[0], settled[2]], ['Command probe_held not found', 'Command probe_behind not found']);
  assert.match(settled[1], /BigInt/);
  assert.deepEqual(host.calls(from).filter((call) => call.startsWith('probe_')), ['probe_behind', 'probe_held']);
  assert.deepEqual(page.problems, []);
  await page.close();
});

test('a call made after an async one is answered while the async one still runs', async (t) => {
  // The endpoint's test, an async command, waits on a loopback server that
  // answers only once the later call has been answered.
  const asked = [];
  const endpoint = http.createServer((request, response) => asked.push(response));
  await new Promise((resolve) => endpoint.listen(0, '127.0.0.1', resolve));
  t.after(() => {
    endpoint.closeAllConnections();
    return new Promise((resolve) => endpoint.close(resolve));
  });
  const page = await openPage('/manual.html');
  const probedFirst = await page.evaluate(async (url) => {
    await window.sprelo.invoke('save_byo', { baseUrl: url, model: 'm', key: '', clearKey: false });
    window.__probed = false;
    window.__probe = window.sprelo.invoke('test_byo').finally(() => { window.__probed = true; });
    await window.sprelo.invoke('get_byo');
    return window.__probed;
  }, `http://127.0.0.1:${endpoint.address().port}/v1`);
  assert.equal(probedFirst, false, 'the later call waited for the endpoint');
  await until(() => asked.length > 0);
  for (const response of asked) response.writeHead(200, { 'Content-Type': 'application/json' }).end('{"object":"list","data":[]}');
  await page.evaluate(() => window.__probe);
  await page.evaluate(() => window.sprelo.invoke('clear_byo'));
  assert.deepEqual(page.problems, []);
  await page.close();
});
