#!/usr/bin/env node
// Benchmark: importing 500 photos at once and redrawing the film strip, in
// Chromium against the development server. Prints "bench <name> <ms>" lines;
// asserts nothing.
import { chromium } from '@playwright/test';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
const build = path.resolve(root, process.env.BUILD || 'build');
const webOut = path.join(root, 'build', 'web');

const port = await new Promise((res) => {
  const s = net.createServer().listen(0, '127.0.0.1', () => {
    const p = s.address().port;
    s.close(() => res(p));
  });
});
const devBin = path.join(build, 'bin', 'norvan-devserver');
const server = fs.existsSync(devBin)
  ? spawn(devBin, [String(port), webOut], { stdio: 'ignore' })
  : spawn(process.execPath, [path.join(root, 'web', 'e2e', 'support', 'static-server.mjs'), String(port), webOut], { stdio: 'ignore' });

try {
  for (let k = 0; k < 100; k++) {
    try {
      if ((await fetch(`http://127.0.0.1:${port}/studio.html`)).ok) break;
    } catch {
      /* not up yet */
    }
    await new Promise((r) => setTimeout(r, 100));
  }
  const browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update', '--no-first-run'],
  });
  const page = await browser.newPage({ viewport: { width: 1440, height: 900 } });
  // No processing server here: the per-photo analysis requests fail fast.
  await page.addInitScript(() => {
    window.__NORVAN_API_BASE__ = 'http://127.0.0.1:9';
  });
  await page.addInitScript({ path: path.join(webOut, 'desktop-bridge.js') });
  await page.goto(`http://127.0.0.1:${port}/studio.html`);
  await page.waitForFunction(() => typeof window.addImages === 'function');
  const photo = fs.readFileSync(path.join(root, 'fixtures', 'photos', 'coffee-orient6.jpg'));
  const figures = await page.evaluate(async (bytes) => {
    const data = new Uint8Array(bytes);
    const files = Array.from({ length: 500 }, (_, i) => new File([data], `p${i}.jpg`, { type: 'image/jpeg' }));
    const frame = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
    let t = performance.now();
    await window.addImages(files);
    await frame();
    const importMs = performance.now() - t;
    t = performance.now();
    for (let k = 0; k < 20; k++) window.renderStrip();
    const redrawMs = (performance.now() - t) / 20;
    window.setMode('library');
    await frame();
    t = performance.now();
    window.select(250);
    await frame();
    const selectMs = performance.now() - t;
    return { importMs, redrawMs, selectMs };
  }, [...photo]);
  console.log(`bench studio_import_500 ${figures.importMs.toFixed(1)}`);
  console.log(`bench studio_strip_redraw_500 ${figures.redrawMs.toFixed(2)}`);
  console.log(`bench studio_select_in_500 ${figures.selectMs.toFixed(1)}`);
  await browser.close();
} finally {
  server.kill('SIGTERM');
}
