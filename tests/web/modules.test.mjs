// The settings page's modules import each other without a circle: a module of
// ui/settings/ that reached itself through its imports would see the bindings
// of a module still being evaluated.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import { basename } from 'node:path';

const SETTINGS = new URL('../../ui/settings/', import.meta.url);

// Each module's name mapped to the names of the modules of settings/ it imports.
function importsOf(directory) {
  const graph = new Map();
  for (const file of readdirSync(directory).filter((name) => name.endsWith('.js'))) {
    const source = readFileSync(new URL(file, directory), 'utf8');
    const imported = [...source.matchAll(/^\s*import\b[^'"]*['"]\.\/([^'"]+)['"]/gm)].map((match) => basename(match[1]));
    graph.set(file, imported);
  }
  return graph;
}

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

test('no module of ui/settings/ imports another in a circle', () => {
  const graph = importsOf(SETTINGS);
  assert.ok(graph.has('common.js'), 'the modules are read');
  assert.equal(circleIn(graph), null);
});
