// The shared test data (models and audio) in ../shared/assets beside the
// clone, or where the build says it is. A test that needs some of it is
// skipped, with the reason, when any of its files is not there.
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';

const ASSETS = process.env.SPRELO_ASSETS || fileURLToPath(new URL('../../../../shared/assets', import.meta.url));

// The paths of the files named (relative to the data folder), and `skip`:
// false when all are there, else the reason for the test runner's skip option.
export function assets(...relative) {
  const paths = relative.map((file) => join(ASSETS, file));
  const missing = paths.filter((path) => !existsSync(path));
  return { paths, skip: missing.length > 0 && `test data not found: ${missing.join(', ')}` };
}
