// Driven by scripts/bench.d/worker. The render worker in Chromium on a
// 6000 x 4000 photo: one worker on the whole image against two workers on
// half of the rows each (no shared memory: each gets its half by transfer),
// then the page's commit path on the real studio page: the canvas's PNG
// encoder against ztCommit. Every figure is the fastest of a few runs (other
// load on the machine only ever adds time).
import fs from 'node:fs';
import path from 'node:path';
import { engineFiles, engineWasm, launchBenchBrowser, openEnginePage } from './engine-page.mjs';
import { startDevServer, webOut } from '../../web/bench/devserver.mjs';
import { photoCanvasSource } from './photo.mjs';
const W = 6000;
const H = 4000;
const REPS = Number(process.env.NORVAN_BENCH_REPS || 5);

const wasmFile = engineWasm();
if (!wasmFile) {
  console.log('engine.wasm not built: skipping the worker bench');
  process.exit(0);
}
const files = await engineFiles(wasmFile);

const browser = await launchBenchBrowser();

try {
  // ---- One worker against two, through the page-side API.
  const page = await openEnginePage(browser, files);
  const split = await page.evaluate(
    async ({ W, H, REPS, makePhoto }) => {
      const { RenderEngine } = window.NorvanClient;
      const canvas = await new Function(`return (${makePhoto})`)()(W, H);
      const ctx = canvas.getContext('2d');
      const rgba = ctx.getImageData(0, 0, W, H).data;
      const half = H / 2;
      const rows = (from, to) => ({ data: rgba.slice(from * W * 4, to * W * 4), width: W, height: to - from });
      const lp = { exposure: 20, contrast: 15, highlights: -10, shadows: 25, temperature: 12, tint: -6, saturation: 10, vibrance: 20 };
      // The page's engine with one worker, and with two that split row-exact
      // work (the upper rows in the first, the lower in the second, joined
      // in the first); plus two plain single-worker engines, each handed one
      // half of the rows.
      const one = new RenderEngine({ workers: 1 });
      const two = new RenderEngine({ workers: 2 });
      const halves = [new RenderEngine({ workers: 1 }), new RenderEngine({ workers: 1 })];
      const all = [one, two, ...halves];
      await Promise.all(all.map((e) => e.ready()));
      const small = { data: rgba.slice(0, 256 * 256 * 4), width: 256, height: 256 };
      for (const e of all) for (let i = 0; i < 3; i++) await e.apply('lightBake', { ...small, data: small.data.slice() }, lp);
      const time = async (prepare, fn) => {
        const xs = [];
        for (let i = 0; i < REPS; i++) {
          const arg = prepare();
          const t = performance.now();
          await fn(arg);
          xs.push(performance.now() - t);
        }
        return Math.min(...xs);
      };
      const out = {};
      // The live path: the base cached in the worker(s), each result given
      // back once shown (as a slider does), so that it receives the next one.
      await one.setBase('p', rows(0, H));
      await two.setBase('p', rows(0, H));
      // Taken in turns, so that load from elsewhere falls on both alike.
      const live = async (e) => {
        const t = performance.now();
        e.release((await e.run('lightBake', 'p', lp)).rgba);
        return performance.now() - t;
      };
      out.light_bake_24mp_worker1 = Infinity;
      out.light_bake_24mp_worker2 = Infinity;
      for (let i = 0; i < REPS; i++) {
        out.light_bake_24mp_worker1 = Math.min(out.light_bake_24mp_worker1, await live(one));
        out.light_bake_24mp_worker2 = Math.min(out.light_bake_24mp_worker2, await live(two));
      }
      // Each result in a new buffer.
      out.light_bake_24mp_worker1_fresh = await time(() => null, () => one.run('lightBake', 'p', lp));
      out.light_bake_24mp_worker2_fresh = await time(() => null, () => two.run('lightBake', 'p', lp));
      // No cached base: the pixels handed over with each job and returned in
      // the same buffer (the copies that make them are not timed).
      out.light_bake_24mp_worker1_handover = await time(() => rows(0, H), (img) => one.apply('lightBake', img, lp));
      out.light_bake_24mp_worker2_handover = await time(
        () => [rows(0, half), rows(half, H)],
        (imgs) => Promise.all(imgs.map((img, i) => halves[i].apply('lightBake', img, lp))),
      );
      // The split must give the single worker's bytes, or the figure means nothing.
      const a = await one.run('lightBake', 'p', lp);
      const b = await two.run('lightBake', 'p', lp);
      out.split_equal = a.rgba.length === b.rgba.length && a.rgba.every((v, i) => v === b.rgba[i]);
      for (const e of all) e.terminate();
      return out;
    },
    { W, H, REPS, makePhoto: photoCanvasSource },
  );
  for (const [k, v] of Object.entries(split)) if (typeof v === 'number') console.log(`bench ${k} ${v.toFixed(1)}`);
  if (!split.split_equal) console.log('worker bench: two halves differ from the whole image');
  console.log(`ratio light_bake_24mp_worker1_over_worker2 ${(split.light_bake_24mp_worker1 / split.light_bake_24mp_worker2).toFixed(2)}`);
  await page.close();

  // ---- The commit path on the studio page itself.
  if (!fs.existsSync(path.join(webOut, 'render-worker.js'))) {
    console.log('build/web/render-worker.js missing: skipping the commit bench');
  } else {
    const server = await startDevServer();
    try {
      const studio = await browser.newPage({ viewport: { width: 1440, height: 900 } });
      studio.setDefaultTimeout(0);
      await studio.addInitScript(() => {
        window.__NORVAN_API_BASE__ = 'http://127.0.0.1:9';
      });
      await studio.addInitScript({ path: path.join(webOut, 'desktop-bridge.js') });
      await studio.route(new URL('/photo.png', server.url).href, (r) => r.fulfill({ contentType: 'image/png', body: files['/photo.png'][1] }));
      await studio.goto(server.url);
      await studio.waitForFunction(() => typeof window.addImages === 'function' && window.ZT && typeof window.ZT.ztCommit === 'function');
      const commit = await studio.evaluate(
        async ({ W, H, REPS, makePhoto }) => {
          const canvas = await new Function(`return (${makePhoto})`)()(W, H);
          const blob = await (await fetch('/photo.png')).blob();
          window.addImages([new File([blob], 'photo.png', { type: 'image/png' })]);
          const im = window.lib[0];
          const time = async (fn) => {
            const xs = [];
            for (let i = 0; i < REPS; i++) {
              const t = performance.now();
              await fn();
              xs.push(performance.now() - t);
            }
            return Math.min(...xs);
          };
          // The path ztCommit took before: the canvas's encoder, then the commit.
          const canvasPath = async () => {
            const b = await new Promise((res) => canvas.toBlob(res, 'image/png'));
            window.commitBlob(im, b);
          };
          const warm = document.createElement('canvas');
          warm.width = warm.height = 256;
          warm.getContext('2d').drawImage(canvas, 0, 0);
          await new Promise((res) => warm.toBlob(res, 'image/png'));
          await window.ZT.ztCommit(im, warm);
          const engine_png = await time(() => window.ZT.ztCommit(im, canvas));
          const canvas_png = await time(canvasPath);
          return { commit_24mp_engine_png: engine_png, commit_24mp_canvas_png: canvas_png, steps: im.hist.length };
        },
        { W, H, REPS, makePhoto: photoCanvasSource },
      );
      console.log(`bench commit_24mp_engine_png ${commit.commit_24mp_engine_png.toFixed(1)}`);
      console.log(`bench commit_24mp_canvas_png ${commit.commit_24mp_canvas_png.toFixed(1)}`);
      console.log(`ratio commit_canvas_png_over_engine_png ${(commit.commit_24mp_canvas_png / commit.commit_24mp_engine_png).toFixed(2)}`);
    } finally {
      server.stop();
    }
  }
} finally {
  await browser.close();
}
