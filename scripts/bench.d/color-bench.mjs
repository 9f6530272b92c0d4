// Driven by scripts/bench.d/color. The real studio page in Chromium with a
// 24-megapixel photo in the colour panel:
// - live_basic_24mp: the Exposure slider moved through 20 positions 50 ms
//   apart; for each throttled run, the time from the input event it renders
//   to its pixels being on screen (p50, p95, and the first run apart, which
//   also decodes the live base), and the history steps the drag made;
// - param_layer_bake_24mp: applyParamLayer with a light value (fastest of a few);
// - light_preview_frame_ms: one draw of the light preview canvas at its
//   preview size, flushed (median of 20).
import fs from 'node:fs';
import path from 'node:path';
import { chromium } from '@playwright/test';
import { root, startDevServer, webOut } from '../../web/bench/devserver.mjs';
import { photoCanvasSource } from './photo.mjs';

const W = Number(process.env.NORVAN_BENCH_W || 6000);
const H = Number(process.env.NORVAN_BENCH_H || 4000);
const REPS = Number(process.env.NORVAN_BENCH_REPS || 3);

if (!fs.existsSync(path.join(webOut, 'render-worker.js')) || !fs.existsSync(path.join(webOut, 'engine.wasm'))) {
  console.log('build/web is not built: skipping the colour panel bench');
  process.exit(0);
}
const photo = fs.readFileSync(path.join(root, 'fixtures', 'photos', 'astronaut.png'));
const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update', '--no-first-run'],
});
const server = await startDevServer();
const pct = (xs, p) => {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.ceil((p / 100) * s.length) - 1)] ?? NaN;
};

try {
  const page = await browser.newPage({ viewport: { width: 1440, height: 900 } });
  page.setDefaultTimeout(0);
  if (process.env.NORVAN_BENCH_VERBOSE) page.on('console', (m) => console.log('[page]', m.text()));
  await page.addInitScript(() => {
    window.__NORVAN_API_BASE__ = 'http://127.0.0.1:9';
  });
  await page.addInitScript({ path: path.join(webOut, 'desktop-bridge.js') });
  await page.route(new URL('/photo.png', server.url).href, (r) => r.fulfill({ contentType: 'image/png', body: photo }));
  await page.goto(server.url);
  await page.waitForFunction(() => typeof window.addImages === 'function' && typeof window._liveTrigger === 'function');
  await page.evaluate(
    async ({ W, H, makePhoto }) => {
      const canvas = await new Function(`return (${makePhoto})`)()(W, H);
      const blob = await new Promise((res) => canvas.toBlob(res, 'image/png'));
      await window.addImages([new File([blob], 'photo.png', { type: 'image/png' })]);
      window.select(0);
      window.setMode('edit');
      window.setTool('color');
      const img = document.getElementById('viewImg');
      if (!img.complete || !img.naturalWidth) await new Promise((r) => img.addEventListener('load', r, { once: true }));
    },
    { W, H, makePhoto: photoCanvasSource },
  );

  // Waits until the open photo's image has stayed the same for `ms`.
  const settle = (ms) =>
    page.evaluate(async (ms) => {
      const im = window.lib[0];
      for (;;) {
        const a = im.hist[im.hi];
        const n = im.hist.length;
        await new Promise((r) => setTimeout(r, ms));
        if (im.hist[im.hi] === a && im.hist.length === n) return;
      }
    }, ms);

  // Import work (thumbnails, the view's decode, the screen-size copy) ends first.
  await page.waitForTimeout(3000);
  const drag = await page.evaluate(async () => {
    const im = window.lib[0];
    const before = im.hist.length;
    const inputs = [];
    const frames = [];
    document.addEventListener('norvan:liveframe', (e) => frames.push(e.detail));
    const el = document.getElementById('cb-exp');
    for (let i = 1; i <= 20; i++) {
      el.value = String(i * 4);
      inputs.push(performance.now());
      el.dispatchEvent(new Event('input', { bubbles: true }));
      await new Promise((r) => setTimeout(r, 50));
    }
    el.dispatchEvent(new Event('change', { bubbles: true }));
    // Every run's frame is on screen and the last one is in the history.
    await new Promise((r) => setTimeout(r, 1500));
    for (let k = 0; k < 600 && im.hist.length === before; k++) await new Promise((r) => setTimeout(r, 100));
    const lat = frames.map((f) => f.at - Math.max(...inputs.filter((t) => t <= f.started)));
    const t0 = inputs[0];
    return { lat, steps: im.hist.length - before, trace: frames.map((f) => `${(f.started - t0).toFixed(0)}->${(f.at - t0).toFixed(0)}`).join(' ') };
  });
  if (process.env.NORVAN_BENCH_VERBOSE) console.log('frames (run start -> on screen, ms after the first input):', drag.trace);
  await settle(1000);
  const rest = drag.lat.slice(1);
  console.log(`bench live_basic_24mp_first ${drag.lat[0]?.toFixed(1)}`);
  console.log(`bench live_basic_24mp_p50 ${pct(rest, 50).toFixed(1)}`);
  console.log(`bench live_basic_24mp_p95 ${pct(rest, 95).toFixed(1)}`);
  console.log(`bench live_basic_24mp_runs ${drag.lat.length}`);
  console.log(`bench live_basic_24mp_steps ${drag.steps}`);

  const bake = await page.evaluate(async (REPS) => {
    const el = document.getElementById('s-exposure');
    const xs = [];
    for (let i = 0; i < REPS; i++) {
      el.value = String(20 + i);
      const t = performance.now();
      await window.applyParamLayer();
      xs.push(performance.now() - t);
    }
    return xs;
  }, REPS);
  console.log(`bench param_layer_bake_24mp ${Math.min(...bake).toFixed(1)}`);
  console.log(`bench param_layer_bake_24mp_first ${bake[0].toFixed(1)}`);

  const preview = await page.evaluate(async () => {
    const el = document.getElementById('s-exposure');
    const xs = [];
    let size = '';
    for (let i = 0; i < 21; i++) {
      const drawn = new Promise((r) => document.addEventListener('norvan:lightpreview', (e) => r(e.detail), { once: true }));
      el.value = String(-40 + i * 3);
      el.dispatchEvent(new Event('input', { bubbles: true }));
      const d = await drawn;
      const t0 = performance.now() - d.ms;
      // The canvas records its drawing; reading one pixel makes it raster now.
      document.getElementById('vadj').getContext('2d').getImageData(0, 0, 1, 1);
      if (i > 0) xs.push(performance.now() - t0);
      size = `${d.width}x${d.height}`;
    }
    xs.sort((a, b) => a - b);
    return { ms: xs[Math.floor(xs.length / 2)], size };
  });
  console.log(`bench light_preview_frame_ms ${preview.ms.toFixed(2)}`);
  console.log(`info light_preview_size ${preview.size}`);
} finally {
  server.stop();
  await browser.close();
}
