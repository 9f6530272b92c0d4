#!/usr/bin/env node
// Benchmark: the session store with 500 photos of real sizes (synthetic
// bytes) in Chromium with an on-disk profile, as the host has. Prints
// "bench <name> <ms>" and "ratio <name> <value>" lines; asserts nothing.
// SESSION_BENCH_MB sets the size of each original (default 2.5 MiB, so the
// 500 originals stay inside the store's 1.5 GiB budget).
import { chromium } from '@playwright/test';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { startDevServer, webOut } from './devserver.mjs';

const N = 500;
const photoBytes = Math.round(Number(process.env.SESSION_BENCH_MB || 2.5) * 1048576);
const editBytes = 4 * 1048576;

const server = await startDevServer();
const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'norvan-session-bench-'));

try {
  const ctx = await chromium.launchPersistentContext(profile, {
    executablePath: '/usr/bin/chromium',
    viewport: { width: 1440, height: 900 },
    args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update', '--no-first-run'],
  });
  const page = ctx.pages()[0] ?? (await ctx.newPage());
  await page.addInitScript(() => {
    window.__NORVAN_API_BASE__ = 'http://127.0.0.1:9';
  });
  await page.addInitScript({ path: path.join(webOut, 'desktop-bridge.js') });
  await page.goto(server.url);
  await page.waitForFunction(() => window.__norvikSession?.trangThai().watching);

  const w = await page.evaluate(
    async ({ N, photoBytes, editBytes }) => {
      // One block of noise shared by every photo (slices do not copy); a few bytes make each file distinct.
      const noise = new Uint8Array(photoBytes);
      for (let i = 0; i < noise.length; i += 65536) crypto.getRandomValues(noise.subarray(i, Math.min(noise.length, i + 65536)));
      const block = new Blob([noise]);
      const files = Array.from({ length: N }, (_, i) => new File([block, String(i)], `p${i}.jpg`, { type: 'image/jpeg' }));
      await window.addImages(files);
      const s = window.__norvikSession;
      let t = performance.now();
      await s.luu();
      const first = performance.now() - t;
      const edit = new Blob([block.slice(0, editBytes - 1), 'x'], { type: 'image/png' });
      window.commitBlob(window.lib[7], edit);
      t = performance.now();
      await s.luu();
      const oneEdit = performance.now() - t;
      t = performance.now();
      const reps = 50;
      for (let k = 0; k < reps; k++) s.vanTay();
      const fp = (performance.now() - t) / reps;
      return { first, oneEdit, fp, state: s.trangThai() };
    },
    { N, photoBytes, editBytes },
  );

  await page.reload();
  await page.waitForFunction(() => window.__norvikSession?.trangThai().watching, null, { timeout: 300000 });
  const r = await page.evaluate(() => ({
    ms: performance.measure('restore', 'norvan-session-read', 'norvan-session-restored').duration,
    n: window.lib.length,
  }));

  console.log(`bench session_write_500_photos ${w.first.toFixed(1)}`);
  console.log(`bench session_write_500_photos_after_one_edit ${w.oneEdit.toFixed(1)}`);
  console.log(`ratio session_write_first_over_after_one_edit ${(w.first / w.oneEdit).toFixed(1)}`);
  console.log(`bench session_restore_500_photos ${r.ms.toFixed(1)}`);
  console.log(`bench session_fingerprint_500 ${w.fp.toFixed(3)}`);
  console.log(`# ${N} photos of ${(photoBytes / 1048576).toFixed(1)} MiB, ${w.state.images} images stored, restored ${r.n}; next interval ${w.state.nextIntervalMs} ms`);
  await ctx.close();
} finally {
  server.stop();
  fs.rmSync(profile, { recursive: true, force: true });
}
