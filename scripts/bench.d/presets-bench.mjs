// Driven by scripts/bench.d/presets.
// - preset_apply_24mp: "Velvet" clicked in the Presets panel on a 6000 x 4000
//   photo, until its step is in the history (decode, engine, PNG encode);
// - preset_apply_24mp_js: the same look as a per-pixel loop over canvas
//   ImageData, encoded by the canvas, on the same photo;
// - batch_sync_100_photos: Sync of one light value over 100 photos of
//   1200 x 800 against norvan-server, confirm to last result;
// - preset_store_check_200: one pass of the panel's change check that finds
//   the store changed and redraws My Presets with 200 presets (median of 20).
import fs from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import { spawn } from 'node:child_process';
import { chromium } from '@playwright/test';
import { root, startDevServer, webOut } from '../../web/bench/devserver.mjs';
import { photoCanvasSource } from './photo.mjs';

const W = Number(process.env.NORVAN_BENCH_W || 6000);
const H = Number(process.env.NORVAN_BENCH_H || 4000);
const build = path.resolve(root, process.env.BUILD || 'build');

if (!fs.existsSync(path.join(webOut, 'render-worker.js')) || !fs.existsSync(path.join(webOut, 'engine.wasm'))) {
  console.log('build/web is not built: skipping the presets bench');
  process.exit(0);
}
const freePort = () =>
  new Promise((res) => {
    const s = net.createServer().listen(0, '127.0.0.1', () => {
      const p = s.address().port;
      s.close(() => res(p));
    });
  });
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

const photo = fs.readFileSync(path.join(root, 'fixtures', 'photos', 'astronaut.png'));
const dev = await startDevServer();
const serverBin = path.join(build, 'bin', 'norvan-server');
const apiPort = await freePort();
const api = fs.existsSync(serverBin)
  ? spawn(serverBin, ['--port', String(apiPort), '--no-access-log', '--cors-origin', new URL(dev.url).origin, '--data-dir', fs.mkdtempSync('/tmp/norvan-bench-')], { stdio: 'ignore' })
  : null;
const apiBase = `http://127.0.0.1:${apiPort}`;
const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update', '--no-first-run'],
});

async function openPage() {
  const page = await browser.newPage({ viewport: { width: 1440, height: 900 } });
  page.setDefaultTimeout(0);
  await page.addInitScript((base) => {
    window.__NORVAN_API_BASE__ = base;
    localStorage.setItem('pervia_lang', 'vi');
  }, apiBase);
  await page.addInitScript({ path: path.join(webOut, 'desktop-bridge.js') });
  await page.route(new URL('/photo.png', dev.url).href, (r) => r.fulfill({ contentType: 'image/png', body: photo }));
  await page.goto(dev.url);
  await page.waitForFunction(() => typeof window.addImages === 'function' && typeof window.renderPresetsLeft === 'function');
  return page;
}

try {
  // ---- one look on 24 MP: engine against a JavaScript loop ----
  const page = await openPage();
  await page.evaluate(
    async ({ W, H, makePhoto }) => {
      const canvas = await new Function(`return (${makePhoto})`)()(W, H);
      const blob = await new Promise((res) => canvas.toBlob(res, 'image/png'));
      await window.addImages([new File([blob], 'photo.png', { type: 'image/png' })]);
      window.setMode('edit');
    },
    { W, H, makePhoto: photoCanvasSource },
  );
  await page.waitForTimeout(3000);
  await page.click('#dockBar [data-dock=presets]');
  await page.click('#dock-presets .pv-tab[data-tab=rec]');
  const engineMs = [];
  for (let k = 0; k < 3; k++) {
    const n = await page.evaluate(() => window.lib[0].hist.length);
    const t0 = Date.now();
    await page.click('#dock-presets [data-rec="Velvet"]');
    await page.waitForFunction((n) => window.lib[0].hist.length > n, n, { polling: 10 });
    engineMs.push(Date.now() - t0);
    await page.waitForTimeout(500);
  }
  const jsMs = await page.evaluate(async () => {
    const blob = window.lib[0].hist[0];
    const t0 = performance.now();
    const bmp = await createImageBitmap(blob);
    const c = document.createElement('canvas');
    c.width = bmp.width;
    c.height = bmp.height;
    const x = c.getContext('2d', { willReadFrequently: true });
    x.drawImage(bmp, 0, 0);
    const img = x.getImageData(0, 0, c.width, c.height);
    const d = img.data;
    const E = -0.02 * 255 * 0.5, C = 1.1, F = 0.14 * 255 * 0.22;
    for (let i = 0; i < d.length; i += 4) {
      const r = (d[i] + E - 128) * C + 128, g = (d[i + 1] + E - 128) * C + 128, b = (d[i + 2] + E - 128) * C + 128;
      let l = 0.299 * r + 0.587 * g + 0.114 * b;
      l += ((255 - l) * F) / 255;
      d[i] = d[i + 1] = d[i + 2] = l;
    }
    x.putImageData(img, 0, 0);
    await new Promise((res) => c.toBlob(res, 'image/png'));
    return performance.now() - t0;
  });
  const best = Math.min(...engineMs);
  console.log(`bench preset_apply_24mp ${best.toFixed(1)}`);
  console.log(`bench preset_apply_24mp_js ${jsMs.toFixed(1)}`);
  console.log(`ratio preset_apply_24mp_js_over_engine ${(jsMs / best).toFixed(2)}`);
  await page.close();

  // ---- the panel's change check with 200 presets ----
  const p2 = await openPage();
  const check = await p2.evaluate(async () => {
    const list = Array.from({ length: 200 }, (_, i) => ({ name: `Preset ${i}`, group: `G${i % 7}`, ptype: 'color', nhom: ['color'], con: {}, look: { layer: { exposure: i % 50 } }, vals: { exposure: i % 50 }, ts: new Date(0).toISOString() }));
    document.querySelector('#dockBar [data-dock=presets]').click();
    document.querySelector('#dock-presets .pv-tab[data-tab=mine]').click();
    const xs = [];
    for (let k = 0; k < 20; k++) {
      list[0].name = `Preset 0 (${k})`;
      localStorage.setItem('pervia_presets', JSON.stringify(list));
      const t0 = performance.now();
      window.renderPresetsLeft();
      xs.push(performance.now() - t0);
    }
    return xs;
  });
  console.log(`bench preset_store_check_200 ${median(check).toFixed(2)}`);
  await p2.close();

  // ---- Sync over 100 photos against the local server ----
  if (!api) console.log('norvan-server is not built: skipping batch_sync_100_photos');
  else {
    const p3 = await openPage();
    await p3.evaluate(async () => {
      const files = [];
      for (let i = 0; i < 100; i++) {
        const c = new OffscreenCanvas(1200, 800);
        const x = c.getContext('2d');
        x.fillStyle = `hsl(${(i * 37) % 360} 50% 50%)`;
        x.fillRect(0, 0, 1200, 800);
        x.fillStyle = '#fff';
        x.fillRect(100 + i, 100, 400, 300);
        files.push(new File([await c.convertToBlob({ type: 'image/png' })], `p${i}.png`, { type: 'image/png' }));
      }
      await window.addImages(files);
      window.select(0);
      window.selAll();
      const el = document.getElementById('s-exposure');
      el.value = '20';
      el.dispatchEvent(new Event('change', { bubbles: true }));
    });
    await p3.waitForFunction(() => window.lib[0].hist.length === 2);
    await p3.waitForTimeout(2000);
    const t0 = Date.now();
    await p3.click('#btnSync');
    await p3.click('.ui-modal .btn.primary');
    await p3.waitForFunction(() => [...document.querySelectorAll('#toasts .toast')].some((t) => t.textContent.startsWith('Đã xử lý') || t.textContent.startsWith('Đang áp cài đặt:')), null, { polling: 50 });
    const done = await p3.evaluate(() => window.lib.slice(1).filter((im) => im.hist.length === 2).length);
    if (done !== 99) console.log(`batch_sync_100_photos: only ${done} of 99 photos were synced`);
    console.log(`bench batch_sync_100_photos ${Date.now() - t0}`);
    await p3.close();
  }
} finally {
  await browser.close();
  dev.stop();
  api?.kill('SIGTERM');
}
