// Driven by scripts/bench.d/exif. The samples are the real camera files of
// Debian's golang-github-rwcarlsen-goexif-dev (both byte orders), taken in turn
// until there are 1000; each is read as the page reads it, its first 256 KB.
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import * as esbuild from 'esbuild';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
const GOEXIF = '/usr/share/gocode/src/github.com/rwcarlsen/goexif/exif';
const FILES = 1000;
const REPS = Number(process.env.NORVAN_BENCH_REPS || 5);

if (!fs.existsSync(GOEXIF)) {
  console.log('goexif samples not installed: skipping the EXIF bench');
  process.exit(0);
}
const out = await esbuild.build({ entryPoints: [path.join(root, 'web', 'studio', 'exif', 'parse.ts')], bundle: true, format: 'esm', platform: 'neutral', write: false, logLevel: 'silent' });
const { parseExif, EXIF_READ_BYTES } = await import('data:text/javascript;base64,' + Buffer.from(out.outputFiles[0].text).toString('base64'));

const samples = [path.join(GOEXIF, 'sample1.jpg'), ...fs.readdirSync(path.join(GOEXIF, 'samples')).filter((f) => f.endsWith('.jpg')).map((f) => path.join(GOEXIF, 'samples', f))];
const paths = Array.from({ length: FILES }, (_, i) => samples[i % samples.length]);

function head(file) {
  const fd = fs.openSync(file, 'r');
  try {
    const buf = Buffer.alloc(EXIF_READ_BYTES);
    return new Uint8Array(buf.buffer, buf.byteOffset, fs.readSync(fd, buf, 0, EXIF_READ_BYTES, 0));
  } finally {
    fs.closeSync(fd);
  }
}

const fastest = (fn) => {
  let best = Infinity;
  for (let r = 0; r < REPS; r++) {
    const t = performance.now();
    fn();
    best = Math.min(best, performance.now() - t);
  }
  return best;
};

const heads = paths.map(head);
let found = 0;
const parseOnly = fastest(() => {
  found = 0;
  for (const h of heads) if (parseExif(h)) found++;
});
const readAndParse = fastest(() => {
  for (const p of paths) parseExif(head(p));
});
console.log(`bench exif_parse_1000_files ${parseOnly.toFixed(1)}`);
console.log(`bench exif_read_and_parse_1000_files ${readAndParse.toFixed(1)}`);
console.log(`# ${found} of ${FILES} heads carried EXIF (${samples.length} distinct files)`);
