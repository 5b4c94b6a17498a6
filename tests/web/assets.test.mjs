// The page tests' lookup of the shared test data: a skip only where the data
// folder is absent, and an error naming the file where the folder lacks it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { assetsIn } from './lib/assets.mjs';

test('the data lookup skips without the folder and fails for a file the folder lacks', (t) => {
  const scratch = mkdtempSync(join(tmpdir(), 'sprelo-assets-'));
  t.after(() => rmSync(scratch, { recursive: true, force: true }));
  const folder = join(scratch, 'assets');
  mkdirSync(join(folder, 'models'), { recursive: true });
  writeFileSync(join(folder, 'models', 'here.bin'), 'weights');

  assert.deepEqual(assetsIn(folder, 'models/here.bin'), { paths: [join(folder, 'models', 'here.bin')], skip: false });
  const absent = join(scratch, 'no-assets');
  assert.deepEqual(assetsIn(absent, 'models/here.bin'), {
    paths: [join(absent, 'models', 'here.bin')],
    skip: `test data not found: ${absent}`,
  });
  assert.throws(() => assetsIn(folder, 'models/here.bin', 'models/renamed.bin'), {
    message: `test data file missing: ${join(folder, 'models', 'renamed.bin')}`,
  });
});
