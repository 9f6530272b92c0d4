#!/usr/bin/env node
// Benchmark: importing 500 photos at once and redrawing the film strip, in
// Chromium against the development server. Prints "bench <name> <ms>" lines;
// asserts nothing.
import { chromium } from '@playwright/test';
import fs from 'node:fs';
import path from 'node:path';
import { root, startDevServer, webOut } from './devserver.mjs';

const server = await startDevServer();

try {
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
  await page.goto(server.url);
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
  server.stop();
}
