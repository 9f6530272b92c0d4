// engine.wasm in Chromium against the native build of the same C interface:
// every operator must give the same bytes for the same input. Self-contained:
// the page, the bundled binding, the module and the photo are served through
// page.route, and the native side is build/bin/norvan-engine-cli.
import { test, expect, type Page } from '@playwright/test';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import * as esbuild from 'esbuild';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
const ORIGIN = 'http://engine.test';

function firstExisting(files: string[]): string | undefined {
  return files.find((f) => fs.existsSync(f));
}

// The build under test: $BUILD (default build/); build-engine/ only when
// neither exists (an engine-only build).
function nativeCli(): string {
  const dirs = [process.env.BUILD ? path.resolve(root, process.env.BUILD) : path.join(root, 'build'), path.join(root, 'build-engine')];
  const found = firstExisting(dirs.map((d) => path.join(d, 'bin', 'norvan-engine-cli')));
  if (!found) throw new Error('norvan-engine-cli is missing: build the native project first');
  return found;
}

// build-wasm/ holds the module the web build copies, so it is never older.
function wasmFile(): string {
  const found = firstExisting([path.join(root, 'build-wasm', 'engine.wasm'), path.join(root, 'build', 'web', 'engine.wasm')]);
  if (!found) throw new Error('engine.wasm is missing: run `make wasm`');
  return found;
}

async function bundleBinding(): Promise<string> {
  const out = await esbuild.build({
    entryPoints: [path.join(root, 'web', 'engine', 'index.ts')],
    bundle: true,
    format: 'iife',
    globalName: 'NorvanEngine',
    target: 'chrome102',
    write: false,
    logLevel: 'silent',
  });
  return out.outputFiles[0]!.text;
}

async function openHarness(page: Page): Promise<void> {
  const js = await bundleBinding();
  const wasm = fs.readFileSync(wasmFile());
  await page.route(`${ORIGIN}/**`, (route) => {
    const p = new URL(route.request().url()).pathname;
    if (p === '/') return route.fulfill({ contentType: 'text/html', body: '<!doctype html><script src="engine.js"></script>' });
    if (p === '/engine.js') return route.fulfill({ contentType: 'text/javascript', body: js });
    if (p === '/engine.wasm') return route.fulfill({ contentType: 'application/wasm', body: wasm });
    if (p.startsWith('/photos/')) return route.fulfill({ contentType: 'image/png', body: fs.readFileSync(path.join(root, 'fixtures', p)) });
    return route.fulfill({ status: 404, body: 'not found' });
  });
  await page.goto(`${ORIGIN}/`);
  await page.evaluate(async () => {
    const w = window as unknown as Record<string, unknown>;
    const E = w.NorvanEngine as { init(): Promise<void> };
    await E.init();
    const b64 = (u: Uint8Array | Uint8ClampedArray): string => {
      let s = '';
      for (let i = 0; i < u.length; i += 0x8000) s += String.fromCharCode(...u.subarray(i, i + 0x8000));
      return btoa(s);
    };
    const unb64 = (s: string): Uint8ClampedArray => Uint8ClampedArray.from(atob(s), (c) => c.charCodeAt(0));
    w.b64 = b64;
    w.unb64 = unb64;
    w.decodePhoto = async (url: string, maxW: number) => {
      const bmp = await createImageBitmap(await (await fetch(url)).blob());
      const k = Math.min(1, maxW / bmp.width);
      const c = document.createElement('canvas');
      c.width = Math.round(bmp.width * k);
      c.height = Math.round(bmp.height * k);
      const ctx = c.getContext('2d')!;
      ctx.drawImage(bmp, 0, 0, c.width, c.height);
      return { w: c.width, h: c.height, data: b64(ctx.getImageData(0, 0, c.width, c.height).data) };
    };
  });
}

interface Photo {
  w: number;
  h: number;
  data: string;
}

async function decodePhoto(page: Page, name: string, maxW = 320): Promise<Photo> {
  return page.evaluate(([url, mw]) => (window as unknown as { decodePhoto(u: string, m: number): Promise<Photo> }).decodePhoto(url as string, mw as number), [`/photos/${name}`, maxW] as const);
}

function runNative(entry: string, img: Photo, params: number[]): Buffer {
  return execFileSync(nativeCli(), [entry, String(img.w), String(img.h), params.join(',')], {
    input: Buffer.from(img.data, 'base64'),
    maxBuffer: 1 << 28,
  });
}

// Runs the same entry through the flat interface of the wasm module.
async function runWasm(page: Page, entry: string, img: Photo, params: number[]): Promise<Buffer> {
  const b64 = await page.evaluate(
    ({ entry, img, params }) => {
      const w = window as unknown as Record<string, any>;
      const E = w.NorvanEngine;
      const rgba: Uint8ClampedArray = w.unb64(img.data);
      const table: Record<string, (p: number[]) => Uint8ClampedArray | Uint8Array> = {
        light_bake: (p) => E.lightBake(rgba, img.w, img.h, { exposure: p[0], contrast: p[1], highlights: p[2], shadows: p[3], temperature: p[4], tint: p[5], saturation: p[6], vibrance: p[7] }),
        filter_chain: (p) => {
          const fns = ['brightness', 'contrast', 'saturate', 'grayscale', 'sepia', 'hue-rotate'];
          const steps = [];
          for (let i = 0; i < p[0]!; i++) steps.push({ fn: fns[p[1 + 2 * i]!], amount: p[2 + 2 * i] });
          return E.filterChain(rgba, img.w, img.h, steps);
        },
        box_blur: (p) => E.boxBlur(rgba, img.w, img.h, p[0]),
        gaussian_blur: (p) => E.gaussianBlur(rgba, img.w, img.h, p[0]),
        png_encode: () => E.encodePng(rgba, img.w, img.h),
        apply_gains: (p) => E.applyGains(rgba, img.w, img.h, [p[0], p[1], p[2]]),
      };
      // Entries without a dedicated shape go through the packed form directly.
      const packed = (name: string, p: number[]): Uint8ClampedArray => {
        const ex = E as Record<string, (...a: unknown[]) => Uint8ClampedArray>;
        const map: Record<string, () => Uint8ClampedArray> = {
          basic: () => ex.basic!(rgba, img.w, img.h, {
            temp: p[0], tint: p[1], exposure: p[2], contrast: p[3], brightness: p[4], highlights: p[5], shadows: p[6], white: p[7], black: p[8],
            texture: p[9], clarity: p[10], dehaze: p[11], vibrance: p[12], saturation: p[13],
            serverDone: { texture: !!p[14], clarity: !!p[15], dehaze: !!p[16] },
          }),
          levels: () => {
            const ch = (i: number) => ({ b: p[i * 5], w: p[i * 5 + 1], g: p[i * 5 + 2], o0: p[i * 5 + 3], o1: p[i * 5 + 4] });
            return ex.levels!(rgba, img.w, img.h, { rgb: ch(0), r: ch(1), g: ch(2), b: ch(3) });
          },
          curve: () => {
            const pts = (i: number) => p.slice(1 + i * 5, 6 + i * 5);
            return ex.curve!(rgba, img.w, img.h, { rgb: pts(0), lum: p[0] ? pts(1) : undefined, r: pts(2), g: pts(3), b: pts(4) });
          },
          hsl: () => {
            const names = ['red', 'orange', 'yellow', 'green', 'aqua', 'blue', 'purple', 'magenta'];
            const o: Record<string, unknown> = {};
            names.forEach((n, i) => (o[n] = { h: p[i * 3], s: p[i * 3 + 1], l: p[i * 3 + 2] }));
            return ex.hsl!(rgba, img.w, img.h, o);
          },
          calibration: () => ex.calibration!(rgba, img.w, img.h, { rh: p[0], rs: p[1], gh: p[2], gs: p[3], bh: p[4], bs: p[5] }),
          selective: () => {
            const names = ['red', 'yellow', 'green', 'cyan', 'blue', 'magenta', 'white', 'neutral', 'black'];
            const bands: Record<string, unknown> = {};
            names.forEach((n, i) => (bands[n] = { c: p[1 + i * 4], m: p[2 + i * 4], y: p[3 + i * 4], k: p[4 + i * 4] }));
            return ex.selective!(rgba, img.w, img.h, { relative: !!p[0], bands });
          },
          grade: () => {
            const z = (i: number) => ({ h: p[2 + i * 3], s: p[3 + i * 3], l: p[4 + i * 3] });
            return ex.grade!(rgba, img.w, img.h, { blend: p[0], balance: p[1], sh: z(0), mid: z(1), hi: z(2), gl: z(3) });
          },
          look: () => ex.look!(rgba, img.w, img.h, {
            look: p[0]! < 0 ? null : (E.LOOK_CODES as string[])[p[0]!],
            amount: p[1],
            profile: ['Standard', 'B&W', 'Basic'][p[2]!],
          }),
        };
        return map[name]!();
      };
      const out = table[entry] ? table[entry]!(params) : packed(entry, params);
      return w.b64(out) as string;
    },
    { entry, img, params },
  );
  return Buffer.from(b64, 'base64');
}

const zeros = (n: number) => new Array<number>(n).fill(0);
const identityLevels = [0, 100, 100, 0, 100];

// [reason, entry, params] — params in the flat layouts of engine/wasm/abi.hpp.
const CASES: Array<[string, string, number[]]> = [
  ['light bake, every slider', 'light_bake', [25, 30, -20, 40, 35, -15, 20, 40]],
  ['light bake, negative factors clamp to 0', 'light_bake', [-100, -100, -100, -100, 0, 0, -100, -100]],
  ['filter chain, all six functions', 'filter_chain', [6, 0, 1.1, 1, 1.3, 2, 0.7, 3, 0.4, 4, 0.3, 5, 33.3]],
  ['basic with the local texture, clarity and dehaze fallbacks', 'basic', [20, -10, 30, 15, 10, -20, 25, 30, -30, 50, 40, 35, 20, 10, 0, 0, 0]],
  ['levels with gamma and output range', 'levels', [10, 90, 175, 5, 95, ...identityLevels, 0, 80, 65, 0, 100, ...identityLevels]],
  ['curve with a brightness channel', 'curve', [1, 0, 70, 140, 200, 255, 0, 64, 160, 191, 255, 0, 50, 128, 191, 240, 0, 64, 128, 191, 255, 10, 64, 128, 191, 255]],
  ['hsl bands overlapping and across the wrap', 'hsl', [60, 30, -20, 40, 0, 10, 0, 0, 0, -30, 50, 20, 0, 0, 0, 20, -40, 30, 0, 0, 0, -80, 20, 10]],
  ['calibration', 'calibration', [40, -30, -50, 60, 20, 25]],
  ['selective colour, relative', 'selective', [1, 100, 0, -40, 20, ...zeros(8), 0, 50, 0, 30, ...zeros(12), -30, 0, 0, 40, 0, 0, 0, -50, ...zeros(4)]],
  ['selective colour, absolute', 'selective', [0, 100, 0, -40, 20, ...zeros(8), 0, 50, 0, 30, ...zeros(12), -30, 0, 0, 40, 0, 0, 0, -50, ...zeros(4)]],
  ['colour grading with a global pass', 'grade', [70, 30, 210, 0.6, -20, 40, 0.3, 10, 30, 0.8, 25, 120, 0.2, 15]],
  ['look C07 at amount 65 over the B&W profile', 'look', [15, 65, 1]],
  ['look V09 at full amount, Basic profile', 'look', [39, 100, 2]],
  ['box blur', 'box_blur', [7]],
  ['gaussian blur, exact kernel', 'gaussian_blur', [1.5]],
  ['gaussian blur, three boxes', 'gaussian_blur', [6]],
  ['eyedropper gains', 'apply_gains', [1.2, 0.9, 1.05]],
  ['png encoder', 'png_encode', []],
];

test.describe('engine.wasm against the native build', () => {
  test('every operator gives the same bytes on a real photo', async ({ page }) => {
    await openHarness(page);
    const photo = await decodePhoto(page, 'coffee.png', 320);
    for (const [why, entry, params] of CASES) {
      const native = runNative(entry, photo, params);
      const wasm = await runWasm(page, entry, photo, params);
      expect(wasm.length, why).toBe(native.length);
      expect(wasm.equals(native), why).toBe(true);
    }
  });

  test('odd sizes and translucent pixels give the same bytes', async ({ page }) => {
    await openHarness(page);
    for (const [w, h] of [[1, 1], [1, 7], [9, 1], [33, 17]] as const) {
      const data = Buffer.alloc(w * h * 4);
      for (let i = 0; i < data.length; i++) data[i] = (i * 97 + 13) & 255;
      const img = { w, h, data: data.toString('base64') };
      for (const [why, entry, params] of CASES) {
        const native = runNative(entry, img, params);
        const wasm = await runWasm(page, entry, img, params);
        expect(wasm.equals(native), `${why} at ${w}x${h}`).toBe(true);
      }
    }
  });

  test('bad buffers and sizes are refused with a clear error, and the engine keeps working', async ({ page }) => {
    await openHarness(page);
    const results = await page.evaluate(() => {
      const E = (window as unknown as Record<string, any>).NorvanEngine;
      const attempt = (fn: () => unknown): string => {
        try {
          fn();
          return 'ok';
        } catch (e) {
          return `${(e as Error).name}: ${(e as Error).message}`;
        }
      };
      return [
        attempt(() => E.lightBake(new Uint8ClampedArray(10), 2, 2, {})),
        attempt(() => E.lightBake(new Uint8ClampedArray(0), 0, 0, {})),
        attempt(() => E.encodePng(new Uint8ClampedArray(16), 2.5, 1.6)),
        attempt(() => E.lightBake(new Uint8ClampedArray(16), 40000, 40000, {})),
        attempt(() => E.look(new Uint8ClampedArray(16), 2, 2, { look: 'X99', amount: 50 })),
        attempt(() => E.lightBake(new Uint8ClampedArray(16).fill(100), 2, 2, { exposure: 50 })),
      ];
    });
    expect(results[0]).toContain('RangeError: engine: 10 bytes for a 2x2 image');
    expect(results[1]).toContain('RangeError: engine: bad size 0x0');
    expect(results[2]).toContain('RangeError: engine: bad size');
    expect(results[3]).toContain('RangeError: engine: 40000x40000 is too large');
    expect(results[4]).toContain('RangeError: engine: unknown look X99');
    expect(results[5]).toBe('ok');
  });

  test('the encoded PNG decodes in Chromium to the input pixels; results go into a caller\'s buffer', async ({ page }) => {
    await openHarness(page);
    const photo = await decodePhoto(page, 'astronaut.png', 512);
    const same = await page.evaluate(async (img) => {
      const w = window as unknown as Record<string, any>;
      const E = w.NorvanEngine;
      const rgba: Uint8ClampedArray = w.unb64(img.data);
      const decode = async (png: Uint8Array): Promise<Uint8ClampedArray> => {
        const bmp = await createImageBitmap(new Blob([png], { type: 'image/png' }));
        const c = document.createElement('canvas');
        c.width = bmp.width;
        c.height = bmp.height;
        const ctx = c.getContext('2d')!;
        ctx.drawImage(bmp, 0, 0);
        return ctx.getImageData(0, 0, c.width, c.height).data;
      };
      const equal = (a: Uint8ClampedArray, b: Uint8ClampedArray) => a.length === b.length && a.every((v, i) => v === b[i]);
      const plain = equal(await decode(E.encodePng(rgba, img.w, img.h)), rgba);
      // An operator rendered straight to PNG decodes to the operator's pixels.
      const p = { exposure: 30, contrast: 20, saturation: -15, temperature: 25 };
      const fresh: Uint8ClampedArray = E.lightBake(rgba, img.w, img.h, p);
      const baked = equal(await decode(E.renderPng('lightBake', rgba, img.w, img.h, p)), fresh);
      // Results written into a caller's buffer: the same bytes; the PNG in
      // front of a buffer large enough, a new array when it is too small.
      const dest = new Uint8ClampedArray(rgba.length);
      const into = E.lightBake(rgba, img.w, img.h, p, dest) === dest && equal(dest, fresh);
      const copy = rgba.slice();
      const inPlace = E.lightBake(copy, img.w, img.h, p, copy) === copy && equal(copy, fresh);
      const big = new Uint8Array(rgba.length * 2);
      const png: Uint8Array = E.encodePng(rgba, img.w, img.h);
      const pngInto: Uint8Array = E.encodePng(rgba, img.w, img.h, big);
      const tiny = new Uint8Array(10);
      const pngSmall: Uint8Array = E.encodePng(rgba, img.w, img.h, tiny);
      const sameBytes = (a: Uint8Array, b: Uint8Array) => a.length === b.length && a.every((v, i) => v === b[i]);
      const pngOut = pngInto.buffer === big.buffer && sameBytes(pngInto, png) && pngSmall.buffer !== tiny.buffer && sameBytes(pngSmall, png);
      let wrongSize = '';
      try {
        E.lightBake(rgba, img.w, img.h, p, new Uint8ClampedArray(8));
      } catch (e) {
        wrongSize = `${(e as Error).name}: ${(e as Error).message}`;
      }
      return { plain, baked, into, inPlace, pngOut, wrongSize };
    }, photo);
    expect(same).toEqual({ plain: true, baked: true, into: true, inPlace: true, pngOut: true, wrongSize: expect.stringContaining('RangeError: engine: 8 bytes to receive') });
  });

  test('the light bake follows Chromium\'s own canvas filter on a real photo', async ({ page }, info) => {
    await openHarness(page);
    // Moderate values: no intermediate result leaves 0..255, where the bake's
    // explicit clamping after each function is the rule that differs.
    const sets = [
      { exposure: 20, contrast: 15, saturation: 10, vibrance: 20 },
      { exposure: -30, contrast: -20, saturation: -40 },
      { highlights: 30, shadows: 20, contrast: 10, saturation: 25 },
    ];
    const worst = await page.evaluate(async (sets) => {
      const w = window as unknown as Record<string, any>;
      const E = w.NorvanEngine;
      const bmp = await createImageBitmap(await (await fetch('/photos/astronaut.png')).blob());
      const results: number[] = [];
      for (const p of sets) {
        const c = document.createElement('canvas');
        c.width = bmp.width;
        c.height = bmp.height;
        const ctx = c.getContext('2d')!;
        ctx.drawImage(bmp, 0, 0);
        const src = ctx.getImageData(0, 0, c.width, c.height).data;
        const r3 = (v: number) => Math.max(0, Math.round(v * 1000) / 1000);
        const b = r3(1 + (p.exposure ?? 0) / 100 + ((p.shadows ?? 0) + (p.highlights ?? 0)) / 700);
        const k = r3(1 + (p.contrast ?? 0) / 100);
        const s = r3(1 + ((p.saturation ?? 0) + 0.6 * (p.vibrance ?? 0)) / 100);
        ctx.clearRect(0, 0, c.width, c.height);
        ctx.filter = `brightness(${b}) contrast(${k}) saturate(${s})`;
        ctx.drawImage(bmp, 0, 0);
        const ref = ctx.getImageData(0, 0, c.width, c.height).data;
        const ours: Uint8ClampedArray = E.lightBake(src, c.width, c.height, p);
        let m = 0;
        for (let i = 0; i < ref.length; i++) if ((i & 3) !== 3) m = Math.max(m, Math.abs(ref[i]! - ours[i]!));
        results.push(m);
      }
      return results;
    }, sets);
    info.annotations.push({ type: 'largest difference from canvas filter', description: worst.join(', ') });
    console.log(`[engine] light bake vs canvas filter, largest per-channel difference: ${worst.join(', ')}`);
    for (const m of worst) expect(m).toBeLessThanOrEqual(4);
  });
});
