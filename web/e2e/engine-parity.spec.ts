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

// The page's binding, plus the module loader so that the harness can call the
// exports directly with the generated packing.
async function bundleBinding(): Promise<string> {
  const out = await esbuild.build({
    stdin: { contents: "export * from './index';\nexport { instantiateEngine } from './loader';\n", resolveDir: path.join(root, 'web', 'engine'), loader: 'ts' },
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
    const E = w.NorvanEngine as { init(): Promise<void>; instantiateEngine(url: string): Promise<unknown> };
    await E.init();
    w.rawEngine = await E.instantiateEngine('/engine.wasm');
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

function runNative(entry: string, img: Photo, args: string[]): Buffer {
  return execFileSync(nativeCli(), [entry, String(img.w), String(img.h), ...args], {
    input: Buffer.from(img.data, 'base64'),
    maxBuffer: 1 << 28,
  });
}

// ---- Operators of the schema: every one the generated table lists.

interface Field {
  name: string;
  kind: 'number' | 'flag' | 'choice' | 'tuple' | 'optionalTuple';
  min?: number;
  max?: number;
  length?: number;
  default?: unknown;
  options?: readonly string[];
  none?: boolean;
}
interface Spec {
  entry: string;
  fields: readonly Field[];
}
type Value = number | boolean | string | null | number[];

// Deterministic random numbers (mulberry32), so a failure repeats.
function random(seed: number): () => number {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = Math.imul(a ^ (a >>> 15), 1 | a);
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

// A value for every field: uniform within its range (two decimals), or at
// its ends (`edge` picks min or max).
function drawValue(f: Field, rnd: () => number, edge?: 'min' | 'max'): Value | undefined {
  const within = (lo: number, hi: number) => (edge === 'min' ? lo : edge === 'max' ? hi : Math.round((lo + (hi - lo) * rnd()) * 100) / 100);
  switch (f.kind) {
    case 'number':
      return within(f.min!, f.max!);
    case 'flag':
      return edge ? edge === 'max' : rnd() < 0.5;
    case 'choice': {
      const options = f.options!;
      if (edge) return edge === 'min' ? (f.none ? null : options[0]!) : options[options.length - 1]!;
      const i = Math.floor(rnd() * (options.length + (f.none ? 1 : 0)));
      return i < options.length ? options[i]! : null;
    }
    case 'tuple':
      return (f.default as number[]).map(() => within(f.min!, f.max!));
    case 'optionalTuple':
      if (!edge && rnd() < 0.3) return undefined;
      return Array.from({ length: f.length! }, () => within(f.min!, f.max!));
  }
}

// The same values as the page's record (nested by the dotted names) and as
// the native tool's name=value arguments.
function drawCase(spec: Spec, rnd: () => number, edge?: 'min' | 'max'): { record: Record<string, unknown>; args: string[] } {
  const record: Record<string, unknown> = {};
  const args: string[] = [];
  for (const f of spec.fields) {
    const v = drawValue(f, rnd, edge);
    if (v === undefined) continue;
    const parts = f.name.split('.');
    let at = record;
    for (const p of parts.slice(0, -1)) at = (at[p] ??= {}) as Record<string, unknown>;
    at[parts[parts.length - 1]!] = v;
    args.push(`${f.name}=${v === null ? '' : Array.isArray(v) ? v.join(',') : typeof v === 'boolean' ? (v ? 1 : 0) : v}`);
  }
  return { record, args };
}

interface SchemaCase {
  why: string;
  op: string;
  /** The native tool's name for it (the export without norvan_). */
  entry: string;
  record: Record<string, unknown>;
  args: string[];
}

// For every operator: its defaults, both ends of every range, and random records.
function schemaCases(operators: Record<string, Spec>, randomCount: number): SchemaCase[] {
  const cases: SchemaCase[] = [];
  for (const [op, spec] of Object.entries(operators)) {
    const entry = spec.entry.replace(/^norvan_/, '');
    const rnd = random([...op].reduce((h, c) => h * 31 + c.charCodeAt(0), 7));
    cases.push({ why: `${op} at its defaults`, op, entry, record: {}, args: [] });
    for (const edge of ['min', 'max'] as const) cases.push({ why: `${op} with every field at its ${edge}`, op, entry, ...drawCase(spec, rnd, edge) });
    for (let i = 0; i < randomCount; i++) {
      const c = drawCase(spec, rnd);
      cases.push({ why: `${op}, random record ${i + 1}: ${c.args.join(' ')}`, op, entry, ...c });
    }
  }
  return cases;
}

async function operatorSpecs(page: Page): Promise<Record<string, Spec>> {
  return page.evaluate(() => {
    const ops = (window as unknown as { NorvanEngine: { OPERATORS: Record<string, Spec> } }).NorvanEngine.OPERATORS;
    return JSON.parse(JSON.stringify(Object.fromEntries(Object.entries(ops).map(([k, v]) => [k, { entry: v.entry, fields: v.fields }])))) as Record<string, Spec>;
  });
}

// Puts the image into the page once; the operators below start from it.
async function stageImage(page: Page, img: Photo): Promise<void> {
  await page.evaluate((img) => {
    const w = window as unknown as Record<string, any>;
    w.staged = { w: img.w, h: img.h, rgba: w.unb64(img.data) };
  }, img);
  await page.evaluate(`window.digest = ${digest.toString()}`);
}

// Two 32-bit hashes and the length: any changed byte shows. Runs in the test
// and, from its own source, in the page (crypto.subtle needs a secure origin).
function digest(b: Uint8Array): string {
  let h1 = 0x811c9dc5;
  let h2 = 0x9747b28c;
  for (let i = 0; i < b.length; i++) {
    h1 = Math.imul(h1 ^ b[i]!, 0x01000193);
    h2 = Math.imul(h2 + b[i]! + i, 0x5bd1e995) ^ (h2 >>> 15);
  }
  return `${b.length}:${(h1 >>> 0).toString(16)}:${(h2 >>> 0).toString(16)}`;
}

// Packs the record with the generated function and calls the export directly
// on the staged image; the result comes back as its digest.
async function runWasmOperator(page: Page, op: string, record: Record<string, unknown>): Promise<string> {
  return page.evaluate(
    ({ op, record }) => {
      const w = window as unknown as Record<string, any>;
      const spec = w.NorvanEngine.OPERATORS[op];
      const ex = w.rawEngine;
      const { w: width, h: height, rgba } = w.staged as { w: number; h: number; rgba: Uint8ClampedArray };
      const params: number[] = spec.pack(record);
      const px = ex.norvan_alloc(rgba.length);
      const par = ex.norvan_alloc(params.length * 8 + 8);
      new Uint8Array(ex.memory.buffer, px, rgba.length).set(rgba);
      new Float64Array(ex.memory.buffer, par, params.length).set(params);
      const rc = ex[spec.entry](px, width, height, par);
      const out = new Uint8Array(ex.memory.buffer, px, rgba.length).slice();
      ex.norvan_free(px);
      ex.norvan_free(par);
      if (rc !== 0) throw new Error(`${spec.entry} returned ${rc}`);
      return w.digest(out) as string;
    },
    { op, record },
  );
}

// ---- The entries whose arguments are no record, through the page's functions.

async function runWasmRaw(page: Page, entry: string, img: Photo, params: number[]): Promise<Buffer> {
  const b64 = await page.evaluate(
    ({ entry, img, params }) => {
      const w = window as unknown as Record<string, any>;
      const E = w.NorvanEngine;
      const rgba: Uint8ClampedArray = w.unb64(img.data);
      const fns = ['brightness', 'contrast', 'saturate', 'grayscale', 'sepia', 'hue-rotate'];
      const run: Record<string, () => Uint8Array | Uint8ClampedArray> = {
        filter_chain: () => {
          const steps = [];
          for (let i = 0; i < params[0]!; i++) steps.push({ fn: fns[params[1 + 2 * i]!], amount: params[2 + 2 * i] });
          return E.filterChain(rgba, img.w, img.h, steps);
        },
        apply_lut3: () => E.applyLut3(rgba, img.w, img.h, params.slice(0, 256), params.slice(256, 512), params.slice(512, 768)),
        png_encode: () => E.encodePng(rgba, img.w, img.h),
      };
      return w.b64(run[entry]!()) as string;
    },
    { entry, img, params },
  );
  return Buffer.from(b64, 'base64');
}

const lut3 = Array.from({ length: 768 }, (_, i) => (i < 256 ? 255 - i : i < 512 ? ((i - 256) * 7) & 255 : Math.min(255, (i - 512) * 2)));
const RAW_CASES: Array<[string, string, number[]]> = [
  ['filter chain, all six functions', 'filter_chain', [6, 0, 1.1, 1, 1.3, 2, 0.7, 3, 0.4, 4, 0.3, 5, 33.3]],
  ['three channel tables', 'apply_lut3', lut3],
  ['png encoder', 'png_encode', []],
];

async function expectSameBytes(page: Page, img: Photo, where: string, randomCount: number): Promise<number> {
  let count = 0;
  await stageImage(page, img);
  for (const { why, op, entry, record, args } of schemaCases(await operatorSpecs(page), randomCount)) {
    const native = digest(runNative(entry, img, args));
    expect(await runWasmOperator(page, op, record), `${why} ${where}`).toBe(native);
    count++;
  }
  for (const [why, entry, params] of RAW_CASES) {
    const native = runNative(entry, img, [params.join(',')]);
    const wasm = await runWasmRaw(page, entry, img, params);
    expect(wasm.equals(native), `${why} ${where}`).toBe(true);
    count++;
  }
  return count;
}

test.describe('engine.wasm against the native build', () => {
  test('every operator of the schema, and every other entry, gives the same bytes on a real photo', async ({ page }) => {
    await openHarness(page);
    const photo = await decodePhoto(page, 'coffee.png', 320);
    const count = await expectSameBytes(page, photo, 'on coffee.png', 4);
    console.log(`[engine] ${count} cases gave the same bytes in wasm and natively`);
    // The table covers the operators the page calls by name.
    const ops = Object.keys(await operatorSpecs(page));
    expect(ops).toEqual(expect.arrayContaining(['lightBake', 'basic', 'levels', 'curve', 'hsl', 'calibration', 'selective', 'grade', 'look', 'boxBlur', 'gaussianBlur', 'applyGains']));
  });

  test('odd sizes and translucent pixels give the same bytes', async ({ page }) => {
    await openHarness(page);
    for (const [w, h] of [[1, 1], [1, 7], [9, 1], [33, 17]] as const) {
      const data = Buffer.alloc(w * h * 4);
      for (let i = 0; i < data.length; i++) data[i] = (i * 97 + 13) & 255;
      await expectSameBytes(page, { w, h, data: data.toString('base64') }, `at ${w}x${h}`, 1);
    }
  });

  test('a record the table refuses is refused alike: unknown choice names in the page, bad indices in both builds', async ({ page }) => {
    await openHarness(page);
    const img = { w: 2, h: 2, data: Buffer.alloc(16, 90).toString('base64') };
    const outcomes = await page.evaluate((img) => {
      const w = window as unknown as Record<string, any>;
      const ex = w.rawEngine;
      const px = ex.norvan_alloc(16);
      const par = ex.norvan_alloc(64);
      new Uint8Array(ex.memory.buffer, px, 16).set(w.unb64(img.data));
      const call = (p: number[]) => {
        new Float64Array(ex.memory.buffer, par, p.length).set(p);
        return ex.norvan_look(px, 2, 2, par);
      };
      return [call([43, 50, 0]), call([-2, 50, 0]), call([1.5, 50, 0]), call([0, 50, 3]), call([42, 50, 2])];
    }, img);
    expect(outcomes).toEqual([-1, -1, -1, -1, 0]);
    expect(() => runNative('look', img, ['look=X99'])).toThrow();
    expect(() => runNative('hsl', img, ['red.x=3'])).toThrow();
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
