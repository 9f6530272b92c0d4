// Runs every test suite of the project and ends with one line
// "N passed, N failed". A suite that cannot report counts (a crash, a type
// error) counts as one failure so that nothing fails silently.
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const build = process.env.BUILD || path.join(root, 'build');
const reports = path.join(build, 'reports');
fs.mkdirSync(reports, { recursive: true });

let passed = 0;
let failed = 0;
const lines = [];

function run(cmd, args, env = {}) {
  const r = spawnSync(cmd, args, { cwd: root, stdio: 'inherit', env: { ...process.env, ...env } });
  return r.status ?? 1;
}
function record(name, p, f) {
  passed += p;
  failed += f;
  lines.push(`  ${name}: ${p} passed, ${f} failed`);
}
function readJson(file) {
  try { return JSON.parse(fs.readFileSync(file, 'utf8')); } catch { return null; }
}

// Native: engine, server, host and tools under ctest.
{
  const junit = path.join(reports, 'ctest.xml');
  fs.rmSync(junit, { force: true });
  const status = run('ctest', ['--test-dir', build, '--output-on-failure', '-j2', '--output-junit', junit]);
  const xml = fs.existsSync(junit) ? fs.readFileSync(junit, 'utf8') : '';
  const m = xml.match(/<testsuite[^>]*\btests="(\d+)"[^>]*\bfailures="(\d+)"/) || xml.match(/<testsuite[^>]*\bfailures="(\d+)"[^>]*\btests="(\d+)"/);
  let total = 0, fails = 0;
  if (m) {
    if (/tests="\d+"[^>]*failures=/.test(m[0])) { total = +m[1]; fails = +m[2]; } else { fails = +m[1]; total = +m[2]; }
  }
  if (!m || (status !== 0 && fails === 0)) record('ctest', Math.max(0, total - fails), Math.max(1, fails));
  else record('ctest', total - fails, fails);
}

// The server's fuzz targets, a few seconds each as a smoke test (long runs are
// `make fuzz`); it counts as one suite.
{
  const status = run('make', ['--no-print-directory', 'fuzz', 'FUZZ_SECONDS=3']);
  record('fuzz smoke', status === 0 ? 1 : 0, status === 0 ? 0 : 1);
}

// Page: strict type check, then unit tests.
if (fs.existsSync(path.join(root, 'web', 'tsconfig.json'))) {
  const status = run('npx', ['tsc', '--noEmit', '-p', 'web']);
  record('typecheck', status === 0 ? 1 : 0, status === 0 ? 0 : 1);
}
if (fs.existsSync(path.join(root, 'web', 'vitest.config.ts'))) {
  const out = path.join(reports, 'vitest.json');
  fs.rmSync(out, { force: true });
  const status = run('npx', ['vitest', 'run', '--config', 'web/vitest.config.ts', '--reporter=default', '--reporter=json', `--outputFile.json=${out}`]);
  const j = readJson(out);
  if (j) record('vitest', j.numPassedTests, j.numFailedTests + (status !== 0 && j.numFailedTests === 0 ? 1 : 0));
  else record('vitest', 0, 1);
}

// End to end in Chromium: the page with the server, then the real host window.
for (const [name, config] of [
  ['e2e page', 'web/e2e/playwright.config.ts'],
  ['e2e host', 'host/tests/e2e/playwright.config.ts'],
]) {
  if (!fs.existsSync(path.join(root, config))) continue;
  const out = path.join(reports, name.replace(' ', '-') + '.json');
  fs.rmSync(out, { force: true });
  const status = run('npx', ['playwright', 'test', '-c', config, '--reporter=list,json'], { PLAYWRIGHT_JSON_OUTPUT_FILE: out });
  const j = readJson(out);
  if (j && j.stats) {
    const f = j.stats.unexpected + (status !== 0 && j.stats.unexpected === 0 ? 1 : 0);
    record(name, j.stats.expected + j.stats.flaky, f);
  } else record(name, 0, 1);
}

console.log('\nTest summary:');
for (const l of lines) console.log(l);
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);
