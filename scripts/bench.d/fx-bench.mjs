// Driven by scripts/bench.d/fx. The face box and the reshape operations are
// those of engine/bench/retouch_bench.cpp: the same noisy gradients, oval mask
// and operations, so the engine.wasm and native figures compare directly.
// Every figure is the fastest of a few runs.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { engineFiles, engineWasm, launchBenchBrowser, openEnginePage } from './engine-page.mjs';
import { root } from '../../web/bench/devserver.mjs';
import { photoCanvasSource } from './photo.mjs';

const build = path.resolve(root, process.env.BUILD || 'build');
const REPS = Number(process.env.NORVAN_BENCH_REPS || 5);
const figures = {};
const bench = (name, ms) => {
  figures[name] = ms;
  console.log(`bench ${name} ${ms.toFixed(1)}`);
};

const wasmFile = engineWasm();
if (!wasmFile) {
  console.log('engine.wasm not built: skipping the fx bench');
  process.exit(0);
}

// ---- Native
const nativeBin = path.join(build, 'bin', 'norvan_engine_bench');
if (fs.existsSync(nativeBin)) {
  try {
    const out = execFileSync(nativeBin, ['--benchmark_format=json', '--benchmark_filter=^fx_', `--benchmark_repetitions=${REPS}`], { maxBuffer: 1 << 24, stdio: ['ignore', 'pipe', 'ignore'] });
    const best = {};
    for (const b of JSON.parse(out.toString()).benchmarks) {
      if (b.run_type !== 'iteration') continue;
      const ms = b.real_time * (b.time_unit === 'ms' ? 1 : b.time_unit === 'us' ? 1e-3 : 1e-6);
      const name = b.run_name.split('/')[0];
      best[name] = Math.min(best[name] ?? Infinity, ms);
    }
    for (const [name, ms] of Object.entries(best)) bench(`native_${name}`, ms);
  } catch (e) {
    console.log(`native fx bench failed: ${e.message.split('\n')[0]}`);
  }
} else console.log('native engine bench not built (Google Benchmark missing?)');

// ---- engine.wasm
const files = await engineFiles(wasmFile, { withEngine: true });
const browser = await launchBenchBrowser();
try {
  const page = await openEnginePage(browser, files);
  const out = await page.evaluate(
    async ({ REPS, makePhoto }) => {
      const W = 6000, H = 4000, BW = 1500, BH = 1900;
      const noisy = (w, h) => {
        const m = new Uint8ClampedArray(w * h * 4);
        let s = 2463534242;
        for (let y = 0; y < h; y++)
          for (let x = 0; x < w; x++) {
            s ^= s << 13;
            s >>>= 0;
            s ^= s >>> 17;
            s ^= s << 5;
            s >>>= 0;
            const i = (y * w + x) * 4;
            m[i] = 120 + Math.floor((x * 100) / w) + (s & 15);
            m[i + 1] = 90 + Math.floor((y * 80) / h) + ((s >>> 4) & 15);
            m[i + 2] = 70 + ((s >>> 8) & 31);
            m[i + 3] = 255;
          }
        return m;
      };
      const oval = new Float32Array(BW * BH);
      for (let y = 0; y < BH; y++)
        for (let x = 0; x < BW; x++) {
          const d = Math.hypot((x - BW / 2) / (BW / 2), (y - BH / 2) / (BH / 2));
          oval[y * BW + x] = Math.min(1, Math.max(0, (1 - d) * 10));
        }
      const smooth = [{ kernel: 'smooth', amount: 0.8, radius: 12, keep: 0.4 }];
      const ops = [
        [0, 2600, 2300, 340, 0.34, 80, 0], [0, 3400, 2300, 340, 0.34, -80, 0], [0, 2700, 1850, 260, 0.3, 70, 0], [0, 3300, 1850, 260, 0.3, -70, 0],
        [0, 3000, 2600, 340, 0.34, 0, 70], [1, 2800, 1500, 180, -0.22, 0, 0], [1, 3200, 1500, 180, -0.22, 0, 0], [1, 3000, 1900, 850, -0.13, 0, 0],
      ].map(([b, cx, cy, r, k, dx, dy]) => ({ type: b ? 'bloat' : 'push', cx, cy, r, k, dx, dy }));
      const best = async (fn, prepare = () => null) => {
        let m = Infinity;
        for (let i = 0; i < REPS; i++) {
          const arg = prepare();
          const t = performance.now();
          await fn(arg);
          m = Math.min(m, performance.now() - t);
        }
        return m;
      };
      const r = {};
      // The kernel alone, in this page's copy of engine.wasm, on the native bench's box.
      await window.NorvanEngine.init('/engine.wasm');
      const box = noisy(BW, BH);
      const outBuf = new Uint8ClampedArray(box.length);
      r.wasm_fx_smooth_face = await best(() => window.NorvanEngine.retouch(box, BW, BH, oval, smooth, 'none', outBuf));
      const noisyFrame = noisy(W, H);
      const outFrame = new Uint8ClampedArray(noisyFrame.length);
      r.wasm_fx_rsb_warp_24mp = await best(() => window.NorvanEngine.rsbWarp(noisyFrame, W, H, ops, outFrame));
      // The page's path: a face box of the 24 MP portrait and its mask handed to the worker and back.
      const engine = new window.NorvanClient.RenderEngine({ workers: 1 });
      await engine.ready();
      const canvas = await new Function(`return (${makePhoto})`)()(W, H);
      const face = canvas.getContext('2d').getImageData(2250, 700, BW, BH).data;
      r.fx_skin_smooth_24mp = await best(
        (px) => engine.kernel({ k: 'retouch', weights: oval, steps: smooth }, { data: px, width: BW, height: BH }),
        () => face.slice(),
      );
      const frame = canvas.getContext('2d').getImageData(0, 0, W, H).data;
      r.fx_warp_24mp = await best(
        (px) => engine.kernel({ k: 'rsbWarp', ops }, { data: px, width: W, height: H }),
        () => frame.slice(),
      );
      engine.terminate();
      return r;
    },
    { REPS, makePhoto: photoCanvasSource },
  );
  for (const [k, v] of Object.entries(out)) bench(k, v);
  if (figures.native_fx_smooth_face > 0) console.log(`ratio wasm_over_native_smooth ${(figures.wasm_fx_smooth_face / figures.native_fx_smooth_face).toFixed(2)}`);
  if (figures.native_fx_rsb_warp_24mp > 0) console.log(`ratio wasm_over_native_rsb_warp ${(figures.wasm_fx_rsb_warp_24mp / figures.native_fx_rsb_warp_24mp).toFixed(2)}`);
} finally {
  await browser.close();
}
