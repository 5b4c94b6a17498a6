// The shared test data (models and audio) in ../shared/assets beside the
// clone, or where the build says it is. A test that needs some of it is
// skipped, with the reason, when the data folder is not there (a clone
// alone); with the folder there, a missing file is an error that names it,
// so a renamed model fails the test file instead of passing as a skip.
import { existsSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';

const ASSETS = process.env.SPRELO_ASSETS || fileURLToPath(new URL('../../../../shared/assets', import.meta.url));

// The paths of the files named (relative to `folder`), and `skip`: false when
// all are there, the reason for the test runner's skip option when the folder
// is absent; throws when the folder is there without some of them.
export function assetsIn(folder, ...relative) {
  const paths = relative.map((file) => join(folder, file));
  if (!existsSync(folder) || !statSync(folder).isDirectory()) {
    return { paths, skip: `test data not found: ${folder}` };
  }
  const missing = paths.filter((path) => !existsSync(path));
  if (missing.length > 0) throw new Error(`test data file missing: ${missing.join(', ')}`);
  return { paths, skip: false };
}

// The same for the shared test data.
export function assets(...relative) {
  return assetsIn(ASSETS, ...relative);
}
