// The settings page's modules import each other one way only: a section
// imports only common.js and state.js, state.js only common.js, and common.js
// none; and none imports another in a circle (a module of ui/settings/ that
// reached itself through its imports would see the bindings of a module still
// being evaluated).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';

const SETTINGS = new URL('../../ui/settings/', import.meta.url);

// The modules a source names: in `import … from`, a bare `import '…'`,
// `export … from` and `import(…)`; an `import()` of anything but a literal is
// named by its expression, which no rule allows.
function specifiersIn(source) {
  const named = [];
  for (const match of source.matchAll(/^\s*(?:import\s*(?:[\w*{][^'";]*\bfrom\s*)?|export\b[^'";]*\bfrom\s*)['"]([^'"]+)['"]/gm)) {
    named.push(match[1]);
  }
  for (const match of source.matchAll(/\bimport\s*\(\s*([^)]*?)\s*\)/g)) {
    const literal = /^(['"])([^'"]+)\1$/.exec(match[1]);
    named.push(literal ? literal[2] : match[1]);
  }
  return named;
}

// Each module's name mapped to what it imports: a module of settings/ by its
// file name, anything else as its import names it.
function importsOf(directory) {
  const graph = new Map();
  for (const file of readdirSync(directory).filter((name) => name.endsWith('.js'))) {
    const source = readFileSync(new URL(file, directory), 'utf8');
    graph.set(file, specifiersIn(source).map((specifier) => {
      let resolved;
      try {
        resolved = new URL(specifier, new URL(file, directory)).href;
      } catch {
        return specifier;
      }
      return resolved.startsWith(directory.href) ? resolved.slice(directory.href.length) : specifier;
    }));
  }
  return graph;
}

// What a module may import: the shared helpers nothing, the page's state the
// shared helpers, and every section both.
const MAY_IMPORT = { 'common.js': [], 'state.js': ['common.js'] };
const mayImport = (name) => MAY_IMPORT[name] ?? ['common.js', 'state.js'];

// A chain of imports that comes back to where it started, or null.
function circleIn(graph) {
  const done = new Set();
  const walk = (name, path) => {
    if (path.includes(name)) return [...path.slice(path.indexOf(name)), name];
    if (done.has(name)) return null;
    for (const next of graph.get(name) ?? []) {
      const found = walk(next, [...path, name]);
      if (found) return found;
    }
    done.add(name);
    return null;
  };
  for (const name of graph.keys()) {
    const found = walk(name, []);
    if (found) return found;
  }
  return null;
}

test('the circle finder finds a circle and passes a chain', () => {
  assert.deepEqual(circleIn(new Map([['a.js', ['b.js']], ['b.js', ['c.js']], ['c.js', ['a.js']]])), ['a.js', 'b.js', 'c.js', 'a.js']);
  assert.equal(circleIn(new Map([['a.js', ['b.js', 'c.js']], ['b.js', ['c.js']], ['c.js', []]])), null);
});

test('the import reader finds every way a module names another', () => {
  const cases = [
    ["import { $, t } from './common.js';", ['./common.js']],
    ["import {\n  current,\n  appInfo\n} from './state.js';", ['./state.js']],
    ["import * as frame from \"./frame.js\";", ['./frame.js']],
    ["import './models.js';", ['./models.js']],
    ["export { showSection } from './frame.js';", ['./frame.js']],
    ["export * from '../app.js';", ['../app.js']],
    ["const history = await import('./history.js');", ['./history.js']],
    ['const other = await import(`./${name}.js`);', ['`./${name}.js`']],
    ["export { a, b };\nconst s = 'from ./x.js';", []],
    ["// the sections import it, never the other way round\nconst meta = import.meta.url;", []],
  ];
  for (const [source, expected] of cases) assert.deepEqual(specifiersIn(source), expected, source);
});

test('no module of ui/settings/ imports another in a circle', () => {
  const graph = importsOf(SETTINGS);
  assert.ok(graph.has('common.js'), 'the modules are read');
  assert.equal(circleIn(graph), null);
});

test('a section imports only common.js and state.js, state.js only common.js, common.js none', () => {
  const graph = importsOf(SETTINGS);
  assert.ok(graph.has('common.js') && graph.has('state.js') && graph.size > 2, 'the modules are read');
  const strays = [...graph].flatMap(([name, imported]) =>
    imported.filter((other) => !mayImport(name).includes(other)).map((other) => `${name} imports ${other}`));
  assert.deepEqual(strays, []);
});
