// Driven by scripts/bench.d/export. The real studio page in Chromium:
// - export_png_24mp: confirmExport of a 6000 x 4000 JPEG as PNG (decode, draw,
//   the engine's encoder in the render worker) until the download starts,
//   beside export_png_24mp_canvas: the same decode and draw with the canvas's
//   own PNG encoder (fastest of a few each);
// - zip_100x24mp: exportZip of 100 photos of that size until the archive is
//   on disk, and the peak memory of Chromium's processes above what they held
//   before (sampled every 50 ms);
// - watch_scan_5000_files: one scan of a watched folder of 5000 files, all
//   seen before (what every tick costs), after the first scan imported them.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { chromium } from '@playwright/test';
import { root, startDevServer, webOut } from '../../web/bench/devserver.mjs';
import { photoCanvasSource } from './photo.mjs';

const W = Number(process.env.NORVAN_BENCH_W || 6000);
const H = Number(process.env.NORVAN_BENCH_H || 4000);
const REPS = Number(process.env.NORVAN_BENCH_REPS || 3);
const ZIP_N = Number(process.env.NORVAN_BENCH_ZIP_N || 100);
const SCAN_N = Number(process.env.NORVAN_BENCH_SCAN_N || 5000);

if (!fs.existsSync(path.join(webOut, 'render-worker.js')) || !fs.existsSync(path.join(webOut, 'engine.wasm'))) {
  console.log('build/web is not built: skipping the export bench');
  process.exit(0);
}
const photo = fs.readFileSync(path.join(root, 'fixtures', 'photos', 'astronaut.png'));
const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  // The last switch means nothing to Chromium: it finds this run's browser process among others.
  args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update', '--no-first-run', '--norvan-export-bench'],
});
const server = await startDevServer();

/** Resident memory of this run's Chromium (the browser process and all its children), in MiB. */
function chromiumRss(pid) {
  const rows = execFileSync('ps', ['-eo', 'pid=,ppid=,rss='], { encoding: 'utf8' })
    .trim()
    .split('\n')
    .map((l) => l.trim().split(/\s+/).map(Number));
  const tree = new Set([pid]);
  for (let grew = true; grew; ) {
    grew = false;
    for (const [p, pp] of rows) if (tree.has(pp) && !tree.has(p)) tree.add(p), (grew = true);
  }
  return rows.reduce((kib, [p, , rss]) => kib + (tree.has(p) ? rss : 0), 0) / 1024;
}
const browserPid = Number(
  execFileSync('ps', ['-eo', 'pid=,args='], { encoding: 'utf8' })
    .split('\n')
    .find((l) => l.includes('--norvan-export-bench') && !l.includes('--type='))
    ?.trim()
    .split(/\s+/)[0] ?? 0,
);

try {
  const page = await browser.newPage({ viewport: { width: 1440, height: 900 }, acceptDownloads: true });
  page.setDefaultTimeout(0);
  await page.addInitScript(() => {
    window.__NORVAN_API_BASE__ = 'http://127.0.0.1:9';
  });
  await page.addInitScript({ path: path.join(webOut, 'desktop-bridge.js') });
  await page.route(new URL('/photo.png', server.url).href, (r) => r.fulfill({ contentType: 'image/png', body: photo }));
  await page.goto(server.url);
  await page.waitForFunction(() => typeof window.addImages === 'function' && typeof window.exportZip === 'function');
  const jpegBytes = await page.evaluate(
    async ({ W, H, makePhoto, ZIP_N }) => {
      const canvas = await new Function(`return (${makePhoto})`)()(W, H);
      const jpeg = await new Promise((res) => canvas.toBlob(res, 'image/jpeg', 0.92));
      // One block of photo bytes shared by every file (a few bytes after the image make each distinct).
      window.__photos = Array.from({ length: ZIP_N }, (_, i) => new File([jpeg, String(i)], `IMG_${String(i).padStart(4, '0')}.jpg`, { type: 'image/jpeg' }));
      await window.addImages(window.__photos.slice(0, 1));
      return jpeg.size;
    },
    { W, H, makePhoto: photoCanvasSource, ZIP_N },
  );
  await page.waitForFunction(() => !window.labBusy);

  // ---- one photo as PNG: the engine's encoder, then the canvas's.
  const engineMs = [];
  for (let k = 0; k < REPS; k++) {
    const download = page.waitForEvent('download');
    const t0 = Date.now();
    await page.evaluate(() => window.confirmExport());
    await download;
    engineMs.push(Date.now() - t0);
  }
  const canvasMs = await page.evaluate(async (REPS) => {
    const times = [];
    for (let k = 0; k < REPS; k++) {
      const t0 = performance.now();
      const bmp = await createImageBitmap(window.lib[0].blob);
      const c = new OffscreenCanvas(bmp.width, bmp.height);
      c.getContext('2d').drawImage(bmp, 0, 0);
      bmp.close();
      await c.convertToBlob({ type: 'image/png' });
      times.push(performance.now() - t0);
    }
    return times;
  }, REPS);
  const engineBest = Math.min(...engineMs);
  const canvasBest = Math.min(...canvasMs);
  console.log(`bench export_png_24mp ${engineBest.toFixed(1)}`);
  console.log(`bench export_png_24mp_canvas ${canvasBest.toFixed(1)}`);
  console.log(`ratio export_png_24mp_canvas_over_engine ${(canvasBest / engineBest).toFixed(2)}`);

  // ---- the whole view as one ZIP.
  await page.evaluate(async () => {
    window.delImage(0);
    await window.addImages(window.__photos);
  });
  await page.waitForFunction(() => !window.labBusy);
  // The strip decodes its tiles after the import: the baseline waits for memory to settle.
  let before = chromiumRss(browserPid);
  for (let k = 0; k < 30; k++) {
    await page.waitForTimeout(1000);
    const now = chromiumRss(browserPid);
    const settled = Math.abs(now - before) < 16;
    before = now;
    if (settled) break;
  }
  let peak = before;
  const sampler = setInterval(() => (peak = Math.max(peak, chromiumRss(browserPid))), 50);
  const download = page.waitForEvent('download');
  const t0 = Date.now();
  await page.evaluate(() => window.exportZip());
  const d = await download;
  const zipPath = await d.path();
  const zipMs = Date.now() - t0;
  clearInterval(sampler);
  const zipBytes = fs.statSync(zipPath).size;
  console.log(`bench zip_100x24mp ${zipMs.toFixed(1)}`);
  console.log(`bench zip_100x24mp_peak_mib ${(peak - before).toFixed(0)}`);
  console.log(`# ${ZIP_N} photos of ${(jpegBytes / 1048576).toFixed(1)} MiB (${W} x ${H} JPEG), archive ${(zipBytes / 1048576).toFixed(0)} MiB; Chromium held ${before.toFixed(0)} MiB before, ${peak.toFixed(0)} MiB at the peak`);

  // ---- a watched folder of SCAN_N files.
  const scan = await page.evaluate(async (N) => {
    const root = await navigator.storage.getDirectory();
    await root.removeEntry('watch', { recursive: true }).catch(() => {});
    const dir = await root.getDirectoryHandle('watch', { create: true });
    const bytes = new Uint8Array(2048);
    for (let i = 0; i < N; i++) {
      bytes[0] = i & 255;
      const w = await (await dir.getFileHandle(`IMG_${String(i).padStart(5, '0')}.jpg`, { create: true })).createWritable();
      await w.write(bytes);
      await w.close();
    }
    localStorage.setItem('norvan_autoie_v1', JSON.stringify({ sub: true, wait: 999, integrity: false, preview: 'Keep Current Image', fmt: { JPEG: true, RAW: false, TIFF: false, PNG: false } }));
    await window.afUseFolder('in', dir);
    window.setTool('autoie');
    performance.clearMeasures('norvan-watch-scan');
    const scans = () => performance.getEntriesByName('norvan-watch-scan');
    document.querySelector('#sub-autoie [data-ai="start"]').click();
    while (scans().length < 1) await new Promise((r) => setTimeout(r, 100));
    const imported = window.lib.length;
    // Rescans of the same folder: stop and start again scans at once.
    const again = [];
    for (let k = 0; k < 3; k++) {
      document.querySelector('#sub-autoie [data-ai="start"]').click();
      document.querySelector('#sub-autoie [data-ai="start"]').click();
      while (scans().length < k + 2) await new Promise((r) => setTimeout(r, 50));
      again.push(scans()[k + 1].duration);
    }
    document.querySelector('#sub-autoie [data-ai="start"]').click();
    return { first: scans()[0].duration, again, imported };
  }, SCAN_N);
  console.log(`bench watch_scan_5000_files ${Math.min(...scan.again).toFixed(1)}`);
  console.log(`bench watch_import_5000_files ${scan.first.toFixed(1)}`);
  console.log(`# watched folder of ${SCAN_N} files; the first scan imported ${scan.imported - ZIP_N}`);
} finally {
  await browser.close();
  server.stop();
}
