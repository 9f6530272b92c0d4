// Driven by scripts/bench.d/face. The real studio page in Chromium (WebGL by
// SwiftShader) with the portrait enlarged to 24 megapixels:
// - face_detect_24mp_load: starting the face model (page start to ready);
// - face_detect_24mp_first: the first detection on the photo (decode, the
//   model's first frame with its shader warm-up, and the confirming passes);
// - face_detect_24mp_warm: a detection after the landmarks were dropped
//   (fastest of a few);
// - region_faceSkin_24mp: the face-skin region at full size, its mask
//   rasterised by the engine in the render worker (fastest of a few);
// - region_all_catalogue_24mp: every region of ZT.REGION once, with the
//   working image for those that read pixels (a second pass: the first also
//   waits for the body-skin request, which has no server here).
import fs from 'node:fs';
import path from 'node:path';
import { chromium } from '@playwright/test';
import { root, startDevServer, webOut } from '../../web/bench/devserver.mjs';
import { photoCanvasSource } from './photo.mjs';

const W = Number(process.env.NORVAN_BENCH_W || 6000);
const H = Number(process.env.NORVAN_BENCH_H || 4000);
const REPS = Number(process.env.NORVAN_BENCH_REPS || 3);

if (!fs.existsSync(path.join(webOut, 'assets', 'mp', 'face_mesh.js')) || !fs.existsSync(path.join(webOut, 'engine.wasm'))) {
  console.log('build/web is not built: skipping the face bench');
  process.exit(0);
}
const photo = fs.readFileSync(path.join(root, 'fixtures', 'photos', 'astronaut.png'));
const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  args: ['--no-sandbox', '--ignore-gpu-blocklist', '--disable-background-networking', '--disable-component-update', '--no-first-run'],
});
const server = await startDevServer();

try {
  const page = await browser.newPage({ viewport: { width: 1440, height: 900 } });
  page.setDefaultTimeout(0);
  if (process.env.NORVAN_BENCH_VERBOSE) page.on('console', (m) => console.log('[page]', m.text()));
  await page.addInitScript(() => {
    window.__NORVAN_API_BASE__ = 'http://127.0.0.1:9';
  });
  await page.addInitScript({ path: path.join(webOut, 'desktop-bridge.js') });
  await page.route(new URL('/photo.png', server.url).href, (r) => r.fulfill({ contentType: 'image/png', body: photo }));
  const t0 = Date.now();
  await page.goto(server.url);
  await page.waitForFunction(() => typeof window.addImages === 'function' && window.ZT && typeof window.ZT.ensureFaceMesh === 'function');
  const out = await page.evaluate(
    async ({ W, H, REPS, makePhoto }) => {
      const ZT = window.ZT;
      const canvas = await new Function(`return (${makePhoto})`)()(W, H);
      const blob = await new Promise((res) => canvas.toBlob(res, 'image/png'));
      await window.addImages([new File([blob], 'photo.png', { type: 'image/png' })]);
      const rec = window.lib[0];
      const time = async (fn) => {
        const t = performance.now();
        await fn();
        return performance.now() - t;
      };
      const fastest = async (fn) => {
        let best = Infinity;
        for (let i = 0; i < REPS; i++) best = Math.min(best, await time(fn));
        return best;
      };
      // The model loads 4 s after start by itself; wait for it so "first" is the detection alone.
      const loadStart = performance.now();
      while (!document.querySelector('script[src*="face_mesh.js"]') && performance.now() - loadStart < 10000) await new Promise((r) => setTimeout(r, 50));
      const first = await time(async () => {
        const m = await ZT.ensureFaceMesh(rec);
        if (!m.found) throw new Error('no face found: ' + (m.error || 'none'));
      });
      const warm = await fastest(async () => {
        ZT.dropCache(rec);
        const m = await ZT.ensureFaceMesh(rec);
        if (!m.found) throw new Error('no face on a warm run');
      });
      const ctx = await ZT.ctxFor(rec, W, H);
      const faceSkin = await fastest(async () => {
        const r = await ZT.REGION.faceSkin(ctx.P, ctx.M, W, H, canvas);
        if (!r) throw new Error('faceSkin was not built');
      });
      let built = {};
      let slow = [];
      const catalogue = async () => {
        for (const name of Object.keys(ZT.REGION)) {
          const t = performance.now();
          built[name] = !!(await ZT.REGION[name](ctx.P, ctx.M, W, H, canvas));
          slow.push([name, performance.now() - t]);
        }
      };
      // The first pass also waits for the server's body-skin mask (asked by ctxFor).
      const allFirst = await time(catalogue);
      built = {};
      slow = [];
      const all = await time(catalogue);
      slow.sort((a, b) => b[1] - a[1]);
      return { allFirst, slowest: slow.slice(0, 5).map(([n, t]) => `${n} ${t.toFixed(0)}`).join(', '), first, warm, faceSkin, all, regions: Object.keys(built).length, builtCount: Object.values(built).filter(Boolean).length, loadedAt: performance.now() };
    },
    { W, H, REPS, makePhoto: photoCanvasSource },
  );
  const ms = (v) => v.toFixed(0);
  console.log(`bench face_detect_24mp_first ${ms(out.first)}`);
  console.log(`bench face_detect_24mp_warm ${ms(out.warm)}`);
  console.log(`bench region_faceSkin_24mp ${ms(out.faceSkin)}`);
  console.log(`bench region_all_catalogue_24mp ${ms(out.all)}`);
  console.log(`bench region_all_catalogue_24mp_with_skin_request ${ms(out.allFirst)}`);
  console.log(`bench region_all_catalogue_regions ${out.regions} (${out.builtCount} built; slowest ms: ${out.slowest})`);
  console.log(`bench face_page_to_done_s ${((Date.now() - t0) / 1000).toFixed(1)}`);
} finally {
  await browser.close();
  server.stop();
}
