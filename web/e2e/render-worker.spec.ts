// The render workers in Chromium: the same bytes as the engine called on the
// page's own thread, work that leaves the page responsive, errors that come
// back as rejected promises, and ztCommit on the studio page encoding with
// the engine. The harness pages are served through routes (the workers'
// requests included); the studio tests use the development server.
import { test, expect, type Page } from '@playwright/test';
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import { fileURLToPath } from 'node:url';
import * as esbuild from 'esbuild';
import { g, importPhotos, openStudio, photos } from './support/studio';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
const ORIGIN = 'http://worker.test';

async function bundle(entry: string, globalName?: string): Promise<string> {
  const out = await esbuild.build({
    entryPoints: [path.join(root, 'web', 'engine', entry)],
    bundle: true,
    format: 'iife',
    target: 'chrome102',
    write: false,
    logLevel: 'silent',
    ...(globalName ? { globalName } : {}),
  });
  return out.outputFiles[0]!.text;
}

// The page gets the binding (NorvanEngine, for the main-thread reference) and
// the client (NorvanClient); render-worker.js and engine.wasm sit beside it.
async function openHarness(page: Page): Promise<void> {
  const wasm = [path.join(root, 'build-wasm', 'engine.wasm'), path.join(root, 'build', 'web', 'engine.wasm')].find((f) => fs.existsSync(f));
  if (!wasm) throw new Error('engine.wasm is missing: run `make wasm`');
  const files: Record<string, [string, string | Buffer]> = {
    '/': ['text/html', '<!doctype html><script src="engine.js"></script><script src="client.js"></script>'],
    '/engine.js': ['text/javascript', await bundle('index.ts', 'NorvanEngine')],
    '/client.js': ['text/javascript', await bundle('client.ts', 'NorvanClient')],
    '/render-worker.js': ['text/javascript', await bundle('render-worker.ts')],
    '/broken-worker.js': ['text/javascript', 'throw new Error("broken on purpose");'],
    '/engine.wasm': ['application/wasm', fs.readFileSync(wasm)],
  };
  await page.context().route(`${ORIGIN}/**`, (route) => {
    const p = new URL(route.request().url()).pathname;
    if (p.startsWith('/photos/')) return route.fulfill({ body: fs.readFileSync(path.join(root, 'fixtures', p)) });
    const f = files[p];
    return f ? route.fulfill({ contentType: f[0], body: f[1] }) : route.fulfill({ status: 404, body: 'not found' });
  });
  await page.goto(`${ORIGIN}/`);
  await page.evaluate(() => (window as any).NorvanEngine.init());
}

test.describe('render worker', () => {
  test.beforeEach(async ({ page }) => openHarness(page));

  test('every operator gives the bytes of the engine on the page, split across two workers or not', async ({ page }) => {
    // astronaut.png is 512 x 512: large enough for the two-worker split.
    const result = await page.evaluate(async () => {
      const w = window as any;
      const E = w.NorvanEngine;
      const { RenderEngine, ROW_EXACT } = w.NorvanClient;
      const blob = await (await fetch('/photos/astronaut.png')).blob();
      const bmp = await createImageBitmap(blob);
      const ctx = new OffscreenCanvas(bmp.width, bmp.height).getContext('2d')!;
      ctx.drawImage(bmp, 0, 0);
      const img = ctx.getImageData(0, 0, bmp.width, bmp.height);
      const { width, height } = img;
      const lut = (gamma: number) => Array.from({ length: 256 }, (_, i) => Math.round(255 * (i / 255) ** gamma));
      const cases: [string, unknown, (rgba: Uint8ClampedArray) => Uint8ClampedArray][] = [
        ['lightBake', { exposure: 20, contrast: 15, highlights: -10, shadows: 25, temperature: 12, tint: -6, saturation: 10, vibrance: 20 }, (d) => E.lightBake(d, width, height, { exposure: 20, contrast: 15, highlights: -10, shadows: 25, temperature: 12, tint: -6, saturation: 10, vibrance: 20 })],
        ['basic', { exposure: 10, texture: 40, clarity: 30, dehaze: 25 }, (d) => E.basic(d, width, height, { exposure: 10, texture: 40, clarity: 30, dehaze: 25 })],
        ['levels', { rgb: { b: 5, w: 95, g: 140 }, r: { b: 0, w: 100, g: 100 }, g: { b: 0, w: 100, g: 100 }, b: { b: 0, w: 90, g: 80 } }, (d) =>
          E.levels(d, width, height, { rgb: { b: 5, w: 95, g: 140 }, r: { b: 0, w: 100, g: 100 }, g: { b: 0, w: 100, g: 100 }, b: { b: 0, w: 90, g: 80 } })],
        ['curve', { rgb: [0, 70, 140, 200, 255], r: [0, 64, 150, 191, 255], g: [0, 60, 128, 191, 250], b: [0, 64, 128, 191, 255] }, (d) =>
          E.curve(d, width, height, { rgb: [0, 70, 140, 200, 255], r: [0, 64, 150, 191, 255], g: [0, 60, 128, 191, 250], b: [0, 64, 128, 191, 255] })],
        ['hsl', { red: { h: 40, s: 20, l: 0 }, blue: { h: 0, s: -40, l: 20 } }, (d) => E.hsl(d, width, height, { red: { h: 40, s: 20, l: 0 }, blue: { h: 0, s: -40, l: 20 } })],
        ['calibration', { rh: 30, rs: -20, gh: -40, gs: 30, bh: 20, bs: 10 }, (d) => E.calibration(d, width, height, { rh: 30, rs: -20, gh: -40, gs: 30, bh: 20, bs: 10 })],
        ['selective', { bands: { red: { c: 60, m: 0, y: -20, k: 10 }, neutral: { c: 0, m: 20, y: 0, k: 0 } } }, (d) =>
          E.selective(d, width, height, { bands: { red: { c: 60, m: 0, y: -20, k: 10 }, neutral: { c: 0, m: 20, y: 0, k: 0 } } })],
        ['grade', { blend: 60, balance: 20, sh: { h: 210, s: 0.5, l: -10 }, hi: { h: 30, s: 0.6, l: 15 } }, (d) =>
          E.grade(d, width, height, { blend: 60, balance: 20, sh: { h: 210, s: 0.5, l: -10 }, hi: { h: 30, s: 0.6, l: 15 } })],
        ['look', { look: 'C03', amount: 80 }, (d) => E.look(d, width, height, { look: 'C03', amount: 80 })],
        ['filterChain', [{ fn: 'sepia', amount: 0.4 }, { fn: 'hue-rotate', amount: 30 }], (d) => E.filterChain(d, width, height, [{ fn: 'sepia', amount: 0.4 }, { fn: 'hue-rotate', amount: 30 }])],
        ['applyGains', [1.1, 0.9, 1.2], (d) => E.applyGains(d, width, height, [1.1, 0.9, 1.2])],
        ['applyLut3', { r: lut(0.8), g: lut(1), b: lut(1.3) }, (d) => E.applyLut3(d, width, height, lut(0.8), lut(1), lut(1.3))],
        ['gaussianBlur', 6, (d) => E.gaussianBlur(d, width, height, 6)],
        ['boxBlur', 5, (d) => E.boxBlur(d, width, height, 5)],
      ];
      const differ = (a: ArrayLike<number>, b: ArrayLike<number>) => {
        if (a.length !== b.length) return -1;
        let n = 0;
        for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) n++;
        return n;
      };
      const out: Record<string, number> = {};
      const one = new RenderEngine({ workers: 1 });
      const two = new RenderEngine({ workers: 2 });
      const size = await two.setBase('p', blob); // decoded in the worker
      await one.setBase('p', { data: img.data.slice(), width, height });
      out.decodedSize = size.width * 10000 + size.height;
      out.splitRow = size.split;
      for (const [op, params, direct] of cases) {
        const want = direct(img.data);
        out[`${op} one`] = differ((await one.run(op, 'p', params)).rgba, want);
        out[`${op} two`] = differ((await two.run(op, 'p', params)).rgba, want);
        out[`${op} handed`] = differ((await two.apply(op, { data: img.data.slice(), width, height }, params)).rgba, want);
      }
      out.rowExactCovered = cases.filter(([op]) => ROW_EXACT.has(op)).length;
      out.rowExactTotal = ROW_EXACT.size;
      out.png = differ(new Uint8Array(await (await two.png({ base: 'p' })).arrayBuffer()), E.encodePng(img.data, width, height));
      out.runPng = differ(new Uint8Array(await (await two.runPng('look', 'p', { look: 'C03', amount: 80 })).arrayBuffer()), E.renderPng('look', img.data, width, height, { look: 'C03', amount: 80 }));
      const wb = await two.measure('autoWhiteBalance', 'p', null);
      const wbDirect = E.autoWhiteBalance(img.data, width, height);
      out.awb = wb.temp === wbDirect.temp && wb.tint === wbDirect.tint ? 0 : 1;
      out.histogram = differ((await two.measure('panelHistogram', 'p', null)).luma, E.panelHistogram(img.data, width, height).luma);
      // A photo whose EXIF turns it upright: the worker decodes it as displayed.
      const turned = await two.setBase('t', await (await fetch('/photos/coffee-orient6.jpg')).blob());
      out.turnedSize = turned.width * 10000 + turned.height;
      one.terminate();
      two.terminate();
      return out;
    });
    expect(result.decodedSize).toBe(512 * 10000 + 512);
    expect(result.turnedSize).toBe(600 * 10000 + 400);
    expect(result.splitRow).toBe(256);
    // Every row-exact operator is among the cases, so the split is checked for each.
    expect(result.rowExactCovered).toBe(result.rowExactTotal);
    const mismatches = Object.entries(result).filter(([k, v]) => !['decodedSize', 'turnedSize', 'rowExactCovered', 'rowExactTotal', 'splitRow'].includes(k) && v !== 0);
    expect(mismatches).toEqual([]);
  });

  test('a 24-megapixel job leaves the page thread free', async ({ page }) => {
    const r = await page.evaluate(async () => {
      const { engine } = (window as any).NorvanClient;
      const W = 6000;
      const H = 4000;
      const data = new Uint8ClampedArray(W * H * 4);
      const row = new Uint8ClampedArray(W * 4).map((_, i) => (i & 3) === 3 ? 255 : (i * 7) & 255);
      for (let y = 0; y < H; y++) data.set(row, y * W * 4);
      await engine.setBase('big', { data, width: W, height: H });
      let ticks = 0;
      const timer = setInterval(() => ticks++, 10);
      const res = await engine.run('gaussianBlur', 'big', 12);
      const light = await engine.run('lightBake', 'big', { exposure: 30 });
      clearInterval(timer);
      engine.dropBase('big');
      return { ticks, size: [res.width, res.height, res.rgba.length, light.rgba.length], handedOver: data.length };
    });
    expect(r.size).toEqual([6000, 4000, 96e6, 96e6]);
    expect(r.handedOver).toBe(0); // transferred, not copied
    expect(r.ticks).toBeGreaterThan(3);
  });

  test('failures reach the caller as rejected promises with a short message, and jobs of one key supersede each other', async ({ page }) => {
    const r = await page.evaluate(async () => {
      const { RenderEngine, isSuperseded } = (window as any).NorvanClient;
      const e = new RenderEngine();
      const why = (p: Promise<unknown>) => p.then(() => 'resolved', (err: Error) => err.message);
      const out: Record<string, string> = {};
      await e.setBase('p', { data: new Uint8ClampedArray(16 * 8 * 4).fill(200), width: 16, height: 8 });
      out.noBase = await why(e.run('lightBake', 'nope', {}));
      out.badSize = await why(e.setBase('q', { data: new Uint8ClampedArray(10), width: 16, height: 8 }));
      out.badParams = await why(e.run('look', 'p', { look: 'X99', amount: 50 }));
      out.badRows = await why(e.run('lightBake', 'p', {}, { rows: [4, 20] }));
      out.notAnImage = await why(e.setBase('q', new Blob(['not an image'])));
      out.stillWorks = await why(e.run('lightBake', 'p', { exposure: 10 }));
      // Split between the two workers, failing in both: neither waits for the other afterwards.
      const split = await e.setBase('big', { data: new Uint8ClampedArray(600 * 500 * 4), width: 600, height: 500 });
      out.splitFails = split.split ? await why(e.run('applyLut3', 'big', {})) : 'not split';
      out.splitWorks = await why(e.run('lightBake', 'big', { exposure: 10 }));
      // Three renders of one slider: only the last one lands.
      const jobs = [1, 2, 3].map((v) => e.run('lightBake', 'p', { exposure: v }, { key: 'slider' }));
      const settled = await Promise.allSettled(jobs);
      out.superseded = settled.map((s) => (s.status === 'fulfilled' ? 'ok' : isSuperseded(s.reason) ? 'superseded' : s.reason.message)).join(',');
      e.terminate();
      out.afterStop = await why(e.run('lightBake', 'p', {}));
      out.missingWorker = await why(new RenderEngine({ workerUrl: 'missing-worker.js' }).ready());
      out.brokenWorker = await why(new RenderEngine({ workerUrl: 'broken-worker.js' }).ready());
      out.missingWasm = await why(new RenderEngine({ wasmUrl: 'missing.wasm' }).ready());
      return out;
    });
    expect(r).toEqual({
      noBase: 'engine: no base image "nope"',
      badSize: 'engine: 10 bytes for a 16x8 image',
      badParams: 'engine: unknown look X99',
      badRows: 'engine: rows 4..20 of 8',
      notAnImage: expect.stringMatching(/^.{1,120}$/),
      stillWorks: 'resolved',
      splitFails: expect.stringMatching(/^.{1,120}$/),
      splitWorks: 'resolved',
      superseded: 'superseded,superseded,ok',
      afterStop: 'engine: no base image "p"',
      missingWorker: 'engine: the render worker could not be loaded',
      brokenWorker: expect.stringMatching(/^engine: the render worker failed \(.*broken on purpose\)$/),
      missingWasm: expect.stringMatching(/^engine\.wasm: HTTP 404$/),
    });
  });
});

/** RGBA pixels of an 8-bit RGB or RGBA PNG, any filters. */
function decodePng(png: Buffer): { width: number; height: number; rgba: Uint8Array } {
  let at = 8;
  let width = 0;
  let height = 0;
  let type = 0;
  const idat: Buffer[] = [];
  while (at < png.length) {
    const len = png.readUInt32BE(at);
    const kind = png.toString('ascii', at + 4, at + 8);
    const body = png.subarray(at + 8, at + 8 + len);
    if (kind === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      if (body[8] !== 8) throw new Error('not 8-bit');
      type = body[9]!;
    } else if (kind === 'IDAT') idat.push(body);
    at += 12 + len;
  }
  const bpp = type === 6 ? 4 : type === 2 ? 3 : 0;
  if (!bpp) throw new Error(`colour type ${type}`);
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const stride = width * bpp;
  const cur = new Uint8Array(stride);
  let prev = new Uint8Array(stride);
  const rgba = new Uint8Array(width * height * 4);
  for (let y = 0; y < height; y++) {
    const f = raw[y * (stride + 1)]!;
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let i = 0; i < stride; i++) {
      const a = i >= bpp ? cur[i - bpp]! : 0;
      const b = prev[i]!;
      const c = i >= bpp ? prev[i - bpp]! : 0;
      const p = a + b - c;
      const pa = Math.abs(p - a);
      const pb = Math.abs(p - b);
      const pc = Math.abs(p - c);
      const pred = [0, a, b, (a + b) >> 1, pa <= pb && pa <= pc ? a : pb <= pc ? b : c][f]!;
      cur[i] = (line[i]! + pred) & 255;
    }
    for (let x = 0; x < width; x++) rgba.set(bpp === 4 ? cur.subarray(x * 4, x * 4 + 4) : [...cur.subarray(x * 3, x * 3 + 3), 255], (y * width + x) * 4);
    prev = cur.slice();
  }
  return { width, height, rgba };
}

test.describe('ztCommit', () => {
  test('encodes the canvas with the engine and makes one history step of exactly its pixels', async ({ page }) => {
    const warnings: string[] = [];
    page.on('console', (m) => m.type() === 'warning' && warnings.push(m.text()));
    await openStudio(page);
    await importPhotos(page, photos(1));
    await page.waitForFunction(() => (window as any).lib?.length === 1);
    const r = await page.evaluate(async () => {
      const w = window as any;
      // Soft colours and translucent pixels: a premultiplied round trip would show.
      const c = document.createElement('canvas');
      c.width = 97;
      c.height = 61;
      const ctx = c.getContext('2d')!;
      const grad = ctx.createLinearGradient(0, 0, 97, 61);
      grad.addColorStop(0, 'rgb(250, 10, 60)');
      grad.addColorStop(1, 'rgb(20, 200, 240)');
      ctx.fillStyle = grad;
      ctx.fillRect(0, 0, 97, 61);
      ctx.clearRect(70, 0, 27, 20);
      ctx.fillStyle = 'rgba(0, 0, 255, 1)';
      ctx.fillRect(70, 0, 27, 10);
      ctx.fillStyle = 'rgba(255, 128, 0, 0.5)';
      ctx.fillRect(70, 10, 27, 10);
      const pixels = Array.from(ctx.getImageData(0, 0, 97, 61).data);
      const before = w.lib[0].hist.length;
      await w.ZT.ztCommit(w.lib[0], c, 'Cắt ảnh');
      const im = w.lib[0];
      const png = new Uint8Array(await im.blob.arrayBuffer());
      return { pixels, steps: im.hist.length - before, type: im.blob.type, label: im._tenBuoc[im.hi], png: Array.from(png) };
    });
    expect([r.steps, r.type, r.label]).toEqual([1, 'image/png', 'Cắt ảnh']);
    await expect(page.locator('#toasts')).toContainText('Cắt ảnh ✓');
    const decoded = decodePng(Buffer.from(r.png));
    expect([decoded.width, decoded.height]).toEqual([97, 61]);
    expect(Buffer.from(decoded.rgba).equals(Buffer.from(r.pixels))).toBe(true);
    expect(warnings.filter((t) => /engine/i.test(t))).toEqual([]);
    expect(await g(page, 'window.lib[0].edited')).toBe(true);
    // The very bytes of the engine's encoder, not the canvas's.
    const ref = await page.context().newPage();
    await openHarness(ref);
    const engineBytes = await ref.evaluate((px) => Array.from((window as any).NorvanEngine.encodePng(new Uint8ClampedArray(px), 97, 61)), r.pixels);
    expect(Buffer.from(r.png).equals(Buffer.from(engineBytes as number[]))).toBe(true);
  });
});
