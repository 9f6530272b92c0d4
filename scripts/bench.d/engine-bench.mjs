// Driven by scripts/bench.d/engine. Every figure is the fastest of a few runs
// (other load on the machine only ever adds time), measured side by side in one
// run of this script.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import * as esbuild from 'esbuild';
import { chromium } from '@playwright/test';
import { photoCanvasSource } from './photo.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
const build = path.resolve(root, process.env.BUILD || 'build');
const W = 6000;
const H = 4000;
const REPS = Number(process.env.NORVAN_BENCH_REPS || 3);
// NORVAN_BENCH_ONLY=ops times only the operators in engine.wasm.
const ONLY_OPS = process.env.NORVAN_BENCH_ONLY === 'ops';

const figures = {};
const bench = (name, ms) => {
  figures[name] = ms;
  console.log(`bench ${name} ${ms.toFixed(1)}`);
};
const ratio = (name, a, b) => {
  if (a > 0 && b > 0) console.log(`ratio ${name} ${(a / b).toFixed(2)}`);
};

function firstExisting(files) {
  return files.find((f) => fs.existsSync(f));
}

// Operators in the flat layouts of engine/wasm/abi.hpp; the native bench uses
// the same names and parameters.
const OPS = {
  light_bake: [20, 15, -10, 25, 12, -6, 10, 20],
  basic_local: [10, -5, 20, 10, 0, -10, 15, 0, 0, 40, 30, 25, 10, 10, 0, 0, 0],
  levels: [5, 95, 140, 0, 100, 0, 100, 100, 0, 100, 0, 90, 80, 0, 100, 0, 100, 100, 0, 100],
  curve: [0, 70, 140, 200, 255, 1, 0, 64, 150, 191, 255, 0, 60, 128, 191, 250, 0, 64, 128, 191, 255, 5, 64, 128, 191, 255],
  hsl: [40, 20, 0, 0, 30, 0, 0, 0, 0, 20, -30, 10, 0, 0, 0, -40, 20, 0, 0, 0, 0, 0, 0, 0],
  calibration: [30, -20, -40, 30, 20, 10],
  selective: [1, 60, 0, -20, 10, 0, 0, 0, 0, 0, 30, 0, 20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 20, 0, 0, 0, 0, 0, 0, -30],
  grade: [60, 20, 210, 0.5, -10, 40, 0.3, 5, 30, 0.6, 15, 120, 0.2, 10],
  look: [15, 80, 2],
  box_blur: [12],
  gaussian_blur: [6],
};
const ENTRY = { basic_local: 'norvan_basic' };

// ---- Native
const nativeBin = firstExisting([path.join(build, 'bin', 'norvan_engine_bench'), path.join(root, 'build-engine', 'bin', 'norvan_engine_bench')]);
if (ONLY_OPS) {
  // the operators in the browser only
} else if (nativeBin) {
  try {
    const out = execFileSync(nativeBin, ['--benchmark_format=json', `--benchmark_repetitions=${REPS}`], {
      maxBuffer: 1 << 26,
      stdio: ['ignore', 'pipe', 'ignore'],
    });
    const best = {};
    for (const b of JSON.parse(out.toString()).benchmarks) {
      if (b.run_type !== 'iteration') continue;
      const name = b.run_name.replace(/\/.*$/, '');
      best[name] = Math.min(best[name] ?? Infinity, b.real_time);
    }
    for (const [name, ms] of Object.entries(best)) bench(`native_${name}`, ms);
  } catch (e) {
    console.log(`native engine bench failed: ${e.message.split('\n')[0]}`);
  }
} else {
  console.log('native engine bench not built (Google Benchmark missing?)');
}

// ---- Chromium
// NORVAN_ENGINE_WASM times another build of the module (a before/after comparison).
const wasmFile = process.env.NORVAN_ENGINE_WASM || firstExisting([path.join(root, 'build-wasm', 'engine.wasm'), path.join(root, 'build', 'web', 'engine.wasm')]);
if (!wasmFile) {
  console.log('engine.wasm not built: skipping the browser bench');
  process.exit(0);
}
const js = (
  await esbuild.build({ entryPoints: [path.join(root, 'web', 'engine', 'index.ts')], bundle: true, format: 'iife', globalName: 'NorvanEngine', target: 'chrome102', write: false, logLevel: 'silent' })
).outputFiles[0].text;
const wasm = fs.readFileSync(wasmFile);
const photo = fs.readFileSync(path.join(root, 'fixtures', 'photos', 'astronaut.png'));

const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update', '--no-first-run'],
});
try {
  const page = await browser.newPage();
  await page.route('http://bench.test/**', (route) => {
    const p = new URL(route.request().url()).pathname;
    if (p === '/') return route.fulfill({ contentType: 'text/html', body: '<!doctype html><script src="engine.js"></script>' });
    if (p === '/engine.js') return route.fulfill({ contentType: 'text/javascript', body: js });
    if (p === '/engine.wasm') return route.fulfill({ contentType: 'application/wasm', body: wasm });
    if (p === '/photo.png') return route.fulfill({ contentType: 'image/png', body: photo });
    return route.fulfill({ status: 404, body: '' });
  });
  await page.goto('http://bench.test/');
  page.setDefaultTimeout(0);
  const result = await page.evaluate(
    async ({ W, H, REPS, OPS, ENTRY, ONLY_OPS, photo }) => {
      const E = window.NorvanEngine;
      await E.init();
      const fastest = (xs) => Math.min(...xs);
      const time = async (fn) => {
        const xs = [];
        for (let i = 0; i < REPS; i++) {
          const t = performance.now();
          await fn();
          xs.push(performance.now() - t);
        }
        return fastest(xs);
      };

      const canvas = ONLY_OPS ? null : await new Function(`return (${photo})`)()(W, H);
      const rgba = ONLY_OPS ? null : canvas.getContext('2d').getImageData(0, 0, W, H).data;
      const out = {};

      // The raw operators time the native bench's synthetic image (gradients
      // and xorshift32 noise, generated the same way) so that both sides see
      // the same pixels: a second instance of the module, the image staged
      // once, each run on a fresh copy (the copy is not timed).
      const synthetic = new Uint8Array(W * H * 4);
      let state = 2463534242;
      for (let y = 0; y < H; y++)
        for (let x = 0; x < W; x++) {
          state ^= state << 13;
          state >>>= 0;
          state ^= state >>> 17;
          state ^= state << 5;
          state >>>= 0;
          const i = (y * W + x) * 4;
          synthetic[i] = Math.min(255, Math.floor((x * 200) / W) + (state & 31));
          synthetic[i + 1] = Math.min(255, Math.floor((y * 200) / H) + ((state >>> 5) & 31));
          synthetic[i + 2] = Math.min(255, Math.floor(((x + y) * 100) / (W + H)) + ((state >>> 10) & 63));
          synthetic[i + 3] = 255;
        }
      const { instance } = await WebAssembly.instantiate(await (await fetch('/engine.wasm')).arrayBuffer(), {});
      const ex = instance.exports;
      ex._initialize();
      const n = W * H * 4;
      const src = ex.norvan_alloc(n);
      const buf = ex.norvan_alloc(n);
      const par = ex.norvan_alloc(8 * 256);
      new Uint8Array(ex.memory.buffer, src, n).set(synthetic);
      for (const [name, p] of Object.entries(OPS)) {
        const entry = ex[ENTRY[name] || `norvan_${name}`];
        const params = new Float64Array(ex.memory.buffer, par, 256);
        params.fill(0);
        params.set(p);
        // Warm up on a small image first, so that the timed runs use the
        // optimised code rather than the baseline compiler's.
        for (let i = 0; i < 3; i++) entry(buf, 256, 256, par);
        const xs = [];
        for (let i = 0; i < REPS; i++) {
          new Uint8Array(ex.memory.buffer).copyWithin(buf, src, src + n);
          const t = performance.now();
          entry(buf, W, H, par);
          xs.push(performance.now() - t);
        }
        out[`wasm_${name}`] = fastest(xs);
      }
      if (ONLY_OPS) return out;
      for (let i = 0; i < 3; i++) ex.norvan_png_encode(src, 256, 256);
      out.wasm_png_encode = await time(() => ex.norvan_png_encode(src, W, H));
      // The photo from here on: the light bake in JavaScript and the canvas
      // encoder against the binding.
      new Uint8Array(ex.memory.buffer, src, n).set(rgba);
      out.png_bytes_engine = ex.norvan_png_encode(src, W, H);

      // Through the binding, as the page calls it: copies in and out included,
      // the result written into a buffer the caller keeps. A fresh buffer per
      // call is timed too (the *_fresh figures, last so that their garbage does
      // not land in the other figures): each page of a new 96 MB array is
      // faulted in and zeroed, which can cost more than the operator itself.
      const lp = { exposure: 20, contrast: 15, highlights: -10, shadows: 25, temperature: 12, tint: -6, saturation: 10, vibrance: 20 };
      const small = rgba.subarray(0, 256 * 256 * 4);
      const dest = new Uint8ClampedArray(n);
      const pngDest = new Uint8Array(n + (1 << 20));
      for (let i = 0; i < 3; i++) E.lightBake(small, 256, 256, lp), E.encodePng(small, 256, 256);
      out.binding_light_bake = await time(() => E.lightBake(rgba, W, H, lp, dest));
      out.binding_png_encode = await time(() => E.encodePng(rgba, W, H, pngDest));
      out.binding_light_bake_to_png = await time(() => E.renderPng('lightBake', rgba, W, H, lp, pngDest));

      // The same light bake as a plain JavaScript loop (tables for the
      // per-channel functions, the matrix per pixel, as a page script would),
      // into a kept buffer or a new one like the binding.
      const jsBake = (data, p, o = new Uint8ClampedArray(data.length)) => {
        const r3 = (v) => Math.max(0, Math.round(v * 1000) / 1000);
        const bf = r3(1 + p.exposure / 100 + (p.shadows + p.highlights) / 700);
        const cf = r3(1 + p.contrast / 100);
        const s = r3(1 + (p.saturation + 0.6 * p.vibrance) / 100);
        const clamp = (v) => (v < 0 ? 0 : v > 255 ? 255 : Math.round(v));
        const tone = new Uint8Array(256);
        for (let i = 0; i < 256; i++) tone[i] = clamp((clamp(i * bf) - 127.5) * cf + 127.5);
        const m = [0.213 + 0.787 * s, 0.715 - 0.715 * s, 0.072 - 0.072 * s, 0.213 - 0.213 * s, 0.715 + 0.285 * s, 0.072 - 0.072 * s, 0.213 - 0.213 * s, 0.715 - 0.715 * s, 0.072 + 0.928 * s];
        const dr = 0.306 * p.temperature, dg = -0.306 * p.tint, db = -0.306 * p.temperature;
        for (let i = 0; i < data.length; i += 4) {
          const r = tone[data[i]], g = tone[data[i + 1]], b = tone[data[i + 2]];
          o[i] = clamp(clamp(m[0] * r + m[1] * g + m[2] * b) + dr);
          o[i + 1] = clamp(clamp(m[3] * r + m[4] * g + m[5] * b) + dg);
          o[i + 2] = clamp(clamp(m[6] * r + m[7] * g + m[8] * b) + db);
          o[i + 3] = data[i + 3];
        }
        return o;
      };
      for (let i = 0; i < 3; i++) jsBake(small, lp);
      const jsDest = new Uint8ClampedArray(n);
      out.js_light_bake = await time(() => jsBake(rgba, lp, jsDest));

      // The browser's own PNG encoder on the same pixels (warmed up on a small canvas).
      const warm = document.createElement('canvas');
      warm.width = warm.height = 256;
      warm.getContext('2d').drawImage(canvas, 0, 0);
      await new Promise((resolve) => warm.toBlob(resolve, 'image/png'));
      let size = 0;
      out.canvas_png_encode = await time(
        () =>
          new Promise((resolve) =>
            canvas.toBlob((b) => {
              size = b ? b.size : 0;
              resolve();
            }, 'image/png'),
          ),
      );
      out.png_bytes_canvas = size;

      out.binding_light_bake_fresh = await time(() => E.lightBake(rgba, W, H, lp));
      out.binding_png_encode_fresh = await time(() => E.encodePng(rgba, W, H));
      out.js_light_bake_fresh = await time(() => jsBake(rgba, lp));
      return out;
    },
    { W, H, REPS, OPS, ENTRY, ONLY_OPS, photo: photoCanvasSource },
  );
  // One line per operator under its own name: engine.wasm, one thread, 24 MP.
  for (const name of Object.keys(OPS)) console.log(`bench op_${name}_24mp ${result[`wasm_${name}`].toFixed(1)}`);
  for (const [k, v] of Object.entries(result)) {
    if (k.startsWith('png_bytes_')) console.log(`bench ${k.replace('png_bytes_', 'png_mb_')} ${(v / 1e6).toFixed(1)}`);
    else bench(k, v);
  }
  for (const name of [...Object.keys(OPS), 'png_encode']) ratio(`wasm_over_native_${name}`, figures[`wasm_${name}`], figures[`native_${name}`]);
  ratio('js_over_wasm_light_bake', figures.js_light_bake, figures.binding_light_bake);
  ratio('js_over_wasm_light_bake_fresh', figures.js_light_bake_fresh, figures.binding_light_bake_fresh);
  ratio('canvas_png_over_engine_png', figures.canvas_png_encode, figures.binding_png_encode);
  ratio('canvas_png_over_engine_png_fresh', figures.canvas_png_encode, figures.binding_png_encode_fresh);
} finally {
  await browser.close();
}
