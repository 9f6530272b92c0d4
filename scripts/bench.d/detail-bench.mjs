// Driven by scripts/bench.d/detail. Each figure is the fastest of a few runs.
// Natively the engine bench's synthetic 24 MP image; in Chromium the bench
// photo enlarged to the same size (the sections' cost does not depend on the
// content). A ratio above 1 means a render takes longer than the throttle
// leaves between two renders of a drag.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from '@playwright/test';
import { photoCanvasSource } from './photo.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
const build = path.resolve(root, process.env.BUILD || 'build');
const W = 6000;
const H = 4000;
const THROTTLE_MS = 110;
const REPS = Number(process.env.NORVAN_BENCH_REPS || 3);

// The same flat parameters as the native bench's section_* entries.
const SECTIONS = {
  detail: ['norvan_detail', [60, 1.5, 40, 50, 50, 30, 40, 50, 50, 0]],
  detail_sharpen: ['norvan_detail', [60, 1, 25, 0, 50, 0, 0, 50, 50, 0]],
  grain: ['norvan_grain', [50, 30, 50, 15, 25, 30, 20, 7]],
  lens: ['norvan_lens', [40, 30, -40, 1]],
  distortion: ['norvan_perspective', [20, -10, 4, 10, 5, -5]],
};

const report = (section, where, ms) => {
  console.log(`bench detail_section_24mp_${section}_${where} ${ms.toFixed(1)}`);
  console.log(`ratio detail_section_24mp_${section}_${where}_vs_throttle ${(ms / THROTTLE_MS).toFixed(2)}`);
};

const nativeBin = path.join(build, 'bin', 'norvan_engine_bench');
if (fs.existsSync(nativeBin)) {
  const out = execFileSync(nativeBin, ['--benchmark_format=json', `--benchmark_repetitions=${REPS}`, '--benchmark_filter=^section_'], { maxBuffer: 1 << 26, stdio: ['ignore', 'pipe', 'ignore'] });
  const best = {};
  for (const b of JSON.parse(out.toString()).benchmarks) {
    if (b.run_type !== 'iteration') continue;
    const name = b.run_name.replace(/\/.*$/, '').replace(/^section_/, '');
    best[name] = Math.min(best[name] ?? Infinity, b.real_time);
  }
  for (const [name, ms] of Object.entries(best)) report(name, 'native', ms);
} else {
  console.log('native engine bench not built: skipping the native figures');
}

const wasmFile = [path.join(root, 'build-wasm', 'engine.wasm'), path.join(build, 'web', 'engine.wasm')].find((f) => fs.existsSync(f));
if (!wasmFile) {
  console.log('engine.wasm not built: skipping the browser figures');
  process.exit(0);
}
const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox', '--disable-gpu', '--no-first-run'] });
try {
  const page = await browser.newPage();
  await page.route('http://bench.test/**', (route) => {
    const p = new URL(route.request().url()).pathname;
    if (p === '/') return route.fulfill({ contentType: 'text/html', body: '<!doctype html>' });
    if (p === '/engine.wasm') return route.fulfill({ contentType: 'application/wasm', body: fs.readFileSync(wasmFile) });
    if (p === '/photo.png') return route.fulfill({ contentType: 'image/png', body: fs.readFileSync(path.join(root, 'fixtures', 'photos', 'astronaut.png')) });
    return route.fulfill({ status: 404, body: '' });
  });
  await page.goto('http://bench.test/');
  page.setDefaultTimeout(0);
  const result = await page.evaluate(
    async ({ W, H, REPS, SECTIONS, photo }) => {
      const canvas = await new Function(`return (${photo})`)()(W, H);
      const rgba = canvas.getContext('2d').getImageData(0, 0, W, H).data;
      const { instance } = await WebAssembly.instantiate(await (await fetch('/engine.wasm')).arrayBuffer(), {});
      const ex = instance.exports;
      ex._initialize();
      const n = W * H * 4;
      const src = ex.norvan_alloc(n);
      const buf = ex.norvan_alloc(n);
      const par = ex.norvan_alloc(8 * 64);
      new Uint8Array(ex.memory.buffer, src, n).set(rgba);
      const out = {};
      for (const [name, [entry, p]] of Object.entries(SECTIONS)) {
        const params = new Float64Array(ex.memory.buffer, par, 64);
        params.fill(0);
        params.set(p);
        for (let i = 0; i < 3; i++) ex[entry](buf, 256, 256, par);
        let best = Infinity;
        for (let i = 0; i < REPS; i++) {
          new Uint8Array(ex.memory.buffer).copyWithin(buf, src, src + n);
          const t = performance.now();
          if (ex[entry](buf, W, H, par) !== 0) return { error: `${entry} refused its arguments` };
          best = Math.min(best, performance.now() - t);
        }
        out[name] = best;
      }
      out.memoryMb = ex.memory.buffer.byteLength / 1048576;
      return out;
    },
    { W, H, REPS, SECTIONS, photo: photoCanvasSource },
  );
  if (result.error) console.log(result.error);
  else {
    for (const name of Object.keys(SECTIONS)) report(name, 'wasm', result[name]);
    console.log(`# engine.wasm memory after the sections: ${result.memoryMb.toFixed(0)} MB`);
  }
} finally {
  await browser.close();
}
