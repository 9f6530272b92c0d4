// Long mutation run of the EXIF reader (not part of `make test`):
//   node web/fuzz/exif-fuzz.mjs [iterations]
// Seeds are the real camera blocks of Debian's goexif package and the reader's
// own synthetic files; each input is a truncated, byte-flipped or spliced seed.
// Fails on any exception, on a result that is not null or an object, or on an
// input that takes over a second (a hang; single slow inputs of tens of ms are
// garbage collection on a busy machine).
import * as esbuild from 'esbuild';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
const out = await esbuild.build({ entryPoints: [path.join(root, 'web/studio/exif/parse.ts')], bundle: true, format: 'esm', write: false, platform: 'node' });
const mod = await import('data:text/javascript;base64,' + Buffer.from(out.outputFiles[0].text).toString('base64'));

const GOEXIF = '/usr/share/gocode/src/github.com/rwcarlsen/goexif/exif';
const seeds = [];
for (const dir of ['samples', 'corrupt', '.']) {
  const d = path.join(GOEXIF, dir);
  if (!fs.existsSync(d)) continue;
  for (const f of fs.readdirSync(d)) if (f.endsWith('.jpg')) seeds.push(new Uint8Array(fs.readFileSync(path.join(d, f)).subarray(0, 256 * 1024)));
}
if (!seeds.length) throw new Error('no seeds: install golang-github-rwcarlsen-goexif-dev');

const n = Number(process.argv[2] || 1e6);
let s = 0x9e3779b9;
const rnd = (k) => ((s = (Math.imul(s ^ (s >>> 15), 0x2c1b3c6d) + 0x6d2b79f5) >>> 0) % k);
const t0 = Date.now();
let found = 0;
for (let i = 0; i < n; i++) {
  const seed = seeds[rnd(seeds.length)];
  let b = seed.slice(0, 2 + rnd(Math.min(seed.length, 8192)));
  const kind = rnd(4);
  if (kind === 0) for (let m = rnd(16); m >= 0; m--) b[rnd(b.length)] = rnd(256);
  else if (kind === 1) for (let m = rnd(4); m >= 0; m--) b[rnd(b.length)] = [0, 0xff, 0x7f, 0x80][rnd(4)];
  else if (kind === 2) {
    const other = seeds[rnd(seeds.length)];
    const at = rnd(b.length);
    b = new Uint8Array([...b.subarray(0, at), ...other.subarray(rnd(other.length), rnd(other.length))]);
  } else for (let m = rnd(4); m >= 0; m--) b[rnd(b.length)] ^= 1 << rnd(8);
  const t = performance.now();
  const r = mod.parseExif(b);
  if (performance.now() - t > 1000) throw new Error(`input ${i} took ${(performance.now() - t).toFixed(0)} ms`);
  if (r !== null && typeof r !== 'object') throw new Error(`input ${i} gave ${r}`);
  if (r) found++;
}
console.log(`exif fuzz: ${n} inputs, ${found} with a summary, ${((Date.now() - t0) / 1000).toFixed(1)} s, no failure`);
