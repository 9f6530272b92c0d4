// Face landmarks in the real page, offline: the face-mesh model shipped under
// assets/mp/ finds the face of a real portrait (fixtures/photos/astronaut.png,
// public domain, from Debian's python3-skimage: see fixtures/photos/ORIGIN.md),
// a landscape (coffee.png) is a confirmed no-face detected once, the server
// path scales its frame and refuses unusable replies, regions built on the
// landmarks sit on the features they name, and later regions pass the gate.
import { expect, test, type Page } from '@playwright/test';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { g, importPhotos, openStudio } from './support/studio';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
const photo = (name: string) => ({ name, mimeType: 'image/png', buffer: fs.readFileSync(path.join(root, 'fixtures', 'photos', name)) });

// The model's graph runs on WebGL: Chromium gives it SwiftShader here.
test.use({
  launchOptions: {
    executablePath: '/usr/bin/chromium',
    args: ['--no-sandbox', '--ignore-gpu-blocklist', '--disable-background-networking', '--disable-component-update', '--no-first-run'],
  },
});
test.setTimeout(180000);

/**
 * Opens the studio counting the model's runs (send() of the runtime's class,
 * wrapped as the runtime defines it) and recording every request that leaves
 * the machine.
 */
async function openCounting(page: Page, apiBase?: string): Promise<string[]> {
  const away: string[] = [];
  page.on('request', (r) => {
    const u = new URL(r.url());
    if (!['blob:', 'data:'].includes(u.protocol) && u.hostname !== '127.0.0.1') away.push(r.url());
  });
  await page.addInitScript(() => {
    const w = window as any;
    w.__faceRuns = 0;
    let real: any;
    Object.defineProperty(window, 'FaceMesh', {
      configurable: true,
      get: () => real,
      set: (C: any) => {
        real = class extends C {
          send(i: unknown) {
            w.__faceRuns++;
            return super.send(i);
          }
        };
      },
    });
  });
  await openStudio(page, apiBase ?? process.env.NORVAN_E2E_API);
  return away;
}

async function importOne(page: Page, name: string): Promise<void> {
  await importPhotos(page, [photo(name)]);
  await page.waitForFunction(() => (window as any).lib?.length === 1 && (window as any).lib[0].blob);
}

test('a real portrait: one face, 478 points on it, from the page\'s own assets and nothing off the machine', async ({ page }) => {
  const assetLoads: string[] = [];
  page.on('requestfinished', (r) => {
    if (/face_mesh/.test(r.url())) assetLoads.push(r.url());
  });
  const away = await openCounting(page);
  await importOne(page, 'astronaut.png');
  const m = await g<any>(page, `ZT.ensureFaceMesh(lib[0]).then((m) => ({ ...m, same: null }))`);
  expect(m.found, m.error).toBe(true);
  expect(m.source).toBe('local');
  expect(m.faces).toBe(1);
  expect([m.w, m.h]).toEqual([512, 512]);
  expect(m.points).toHaveLength(478);
  // The astronaut's face lies within x 140..300, y 40..250 of the 512 x 512 photo.
  for (const [x, y] of m.points as [number, number][]) {
    expect(x).toBeGreaterThan(140);
    expect(x).toBeLessThan(300);
    expect(y).toBeGreaterThan(40);
    expect(y).toBeLessThan(250);
  }
  // Nose tip below the eyes, irises level with the eyes.
  const [nose, irisL, irisR] = [m.points[1], m.points[468], m.points[473]];
  expect(nose[1]).toBeGreaterThan(irisL[1]);
  expect(Math.abs(irisL[1] - irisR[1])).toBeLessThan(12);
  expect(irisL[0]).toBeLessThan(irisR[0]);

  // Concurrent and later callers share the kept record: no second run.
  const runs = await g<number>(page, 'window.__faceRuns');
  const same = await g<boolean>(page, `Promise.all([ZT.ensureFaceMesh(lib[0]), ZT.ensureFaceMesh(lib[0]), ZT.ctxFor(lib[0], 512, 512)]).then(([a, b]) => a === b && a === lib[0].mesh)`);
  expect(same).toBe(true);
  expect(await g<number>(page, 'window.__faceRuns')).toBe(runs);
  // A frame change drops it: the next request runs the model again.
  await g(page, `(ZT.dropCache(), ZT.ensureFaceMesh(lib[0]))`);
  expect(await g<number>(page, 'window.__faceRuns')).toBeGreaterThan(runs);

  // Moving back through the history across a frame change drops the landmarks;
  // a plain new step on top keeps them.
  const kept = await g<boolean[]>(
    page,
    `(async () => {
      const im = lib[0];
      await ZT.ensureFaceMesh(im);
      const c = document.createElement('canvas'); c.width = 512; c.height = 512;
      c.getContext('2d').drawImage(await createImageBitmap(im.blob), 0, 0);
      await ZT.ztCommit(im, c, 'step');
      const afterCommit = !!im.mesh;
      undo();
      return [afterCommit, !!im.mesh];
    })()`,
  );
  expect(kept).toEqual([true, false]);

  expect(away).toEqual([]);
  expect(assetLoads.length).toBeGreaterThan(0);
  const origin = process.env.NORVAN_E2E_ORIGIN!;
  for (const u of assetLoads) expect(u.startsWith(origin + '/assets/mp/')).toBe(true);
});

test('regions built on the portrait sit on their features; the overlay shows them', async ({ page }) => {
  await openCounting(page);
  await importOne(page, 'astronaut.png');
  const r = await g<any>(
    page,
    `(async () => {
      const ctx = await ZT.ctxFor(lib[0], 512, 512);
      const P = ctx.P, M = ctx.M;
      const stats = async (name) => {
        const reg = await ZT.REGION[name](P, M, 512, 512, null);
        if (!reg) return null;
        let sum = 0, sx = 0, sy = 0, max = 0;
        for (let j = 0; j < reg.box.h; j++) for (let i = 0; i < reg.box.w; i++) {
          const v = reg.w[j * reg.box.w + i];
          sum += v; sx += v * (reg.box.x + i + 0.5); sy += v * (reg.box.y + j + 0.5); max = Math.max(max, v);
        }
        return { box: reg.box, n: reg.w.length, sum, cx: sx / sum, cy: sy / sum, max };
      };
      const at = (name, x, y) => ZT.REGION[name](P, M, 512, 512, null).then((reg) => reg.w[(Math.round(y) - reg.box.y) * reg.box.w + Math.round(x) - reg.box.x]);
      const lipsBox = ZT.bboxOf(ZT.idxPts(P, ZT.L.lipsOut), 0.12 * M.eyeW, 512, 512);
      const iris = ZT.irisGeom(P, M);
      return {
        M, lipsBox, iris,
        lips: await stats('lips'), irisR: await stats('iris'), skin: await stats('faceSkin'),
        skinAtEye: await at('faceSkin', M.eyeL[0], M.eyeL[1]),
        skinAtCheek: await at('faceSkin', (M.eyeL[0] + M.mouth[0]) / 2 - 0.1 * M.fw, (M.eyeL[1] + M.mouth[1]) / 2),
        lipsAtCentreOfMouth: await at('lips', (P[13][0] + P[14][0]) / 2, (P[13][1] + P[14][1]) / 2),
      };
    })()`,
  );
  // Lips: inside their padded box, centred on the mouth, of a lip-sized area.
  expect(r.lips.box).toEqual(r.lipsBox);
  expect(r.lips.n).toBe(r.lips.box.w * r.lips.box.h);
  expect(Math.hypot(r.lips.cx - r.M.mouth[0], r.lips.cy - r.M.mouth[1])).toBeLessThan(0.15 * r.M.eyeW);
  expect(r.lips.sum).toBeGreaterThan(100);
  expect(r.lips.sum).toBeLessThan(r.lips.box.w * r.lips.box.h * 0.7);
  expect(r.lipsAtCentreOfMouth).toBeLessThan(0.5);
  // Iris: two discs within the eyes, no larger than the circles.
  const irisArea = r.iris.reduce((s: number, c: any) => s + Math.PI * c.r * c.r, 0);
  expect(r.irisR.sum).toBeGreaterThan(0.2 * irisArea);
  expect(r.irisR.sum).toBeLessThan(1.1 * irisArea);
  expect(Math.abs(r.irisR.cy - (r.iris[0].y + r.iris[1].y) / 2)).toBeLessThan(0.1 * r.M.eyeW);
  // Face skin: full on the cheek, low on the eye (an eye of this photo is a
  // few pixels high, so the feather of 0.02 r reaches its middle).
  expect(r.skin.sum).toBeGreaterThan(0.3 * r.M.fw * r.M.fh);
  expect(r.skinAtCheek).toBeGreaterThan(0.9);
  expect(r.skinAtEye).toBeLessThan(0.35);

  // Every region of the catalogue builds or is refused without an error.
  const all = await g<Record<string, string>>(
    page,
    `(async () => {
      const ctx = await ZT.ctxFor(lib[0], 512, 512);
      const bmp = await createImageBitmap(lib[0].blob);
      const c = document.createElement('canvas'); c.width = 512; c.height = 512; c.getContext('2d').drawImage(bmp, 0, 0);
      const out = {};
      for (const name of Object.keys(ZT.REGION)) {
        try { const reg = await ZT.REGION[name](ctx.P, ctx.M, 512, 512, c); out[name] = reg ? 'ok' : 'null'; }
        catch (e) { out[name] = 'threw ' + e.message; }
      }
      return out;
    })()`,
  );
  for (const [name, v] of Object.entries(all)) expect(v, name).toMatch(/^(ok|null)$/);
  for (const name of ['faceSkin', 'faceAll', 'forehead', 'lips', 'teeth', 'iris', 'eyeWhite', 'nose', 'cheeks', 'jawline', 'hair', 'eyelidShaped', 'lashLine', 'bodySkin', 'all', 'rsbFace', 'neck']) {
    expect(all[name], name).toBe('ok');
  }

  // The debug overlay: landmarks and the face-skin weights over the viewer.
  await g(page, `ZT.showFaceOverlay('faceSkin')`);
  const overlay = page.locator('#meshOverlay');
  await expect(overlay).toBeVisible();
  expect(await overlay.getAttribute('data-points')).toBe('478');
  await page.locator('#stage').screenshot({ path: path.join(root, 'build', 'e2e-results', 'face-overlay.png') });
});

test('an event photo: a face too small for the whole-frame pass is found by the tiled pass', async ({ page }) => {
  await openCounting(page);
  await importOne(page, 'astronaut.png');
  // The portrait at 1152 pixels in a 3600 x 2400 grey frame: its face is 5 % of the frame's width.
  const m = await g<any>(
    page,
    `(async () => {
      const bmp = await createImageBitmap(lib[0].blob);
      const c = document.createElement('canvas'); c.width = 3600; c.height = 2400;
      const x = c.getContext('2d'); x.fillStyle = '#8a8f94'; x.fillRect(0, 0, 3600, 2400);
      x.drawImage(bmp, 2200, 100, 1152, 1152);
      const blob = await new Promise((r) => c.toBlob(r, 'image/png'));
      await addImages([new File([blob], 'event.png', { type: 'image/png' })]);
      const before = window.__faceRuns;
      const m = await ZT.ensureFaceMesh(lib[1]);
      return { ...m, runs: window.__faceRuns - before };
    })()`,
  );
  expect(m.found, m.error).toBe(true);
  expect(m.points).toHaveLength(478);
  expect(m.runs).toBeGreaterThan(2); // the whole frame twice, then tiles
  // The nose tip of the portrait (about 224, 130 of 512) lands at 2200 + 224 × 2.25, 100 + 130 × 2.25.
  expect(Math.hypot(m.points[1][0] - (2200 + 224 * 2.25), m.points[1][1] - (100 + 130 * 2.25))).toBeLessThan(30);
});

test('a landscape is a confirmed no-face after one detection, and stays so', async ({ page }) => {
  await openCounting(page);
  await importOne(page, 'coffee.png');
  const m = await g<any>(page, `ZT.ensureFaceMesh(lib[0])`);
  expect(m).toMatchObject({ found: false, noFace: true });
  const runs = await g<number>(page, 'window.__faceRuns');
  expect(runs).toBeGreaterThan(0);
  // Sliders moving: every face-dependent step asks again; nothing runs.
  const again = await g<any[]>(page, `Promise.all([ZT.ensureFaceMesh(lib[0]), ZT.ctxFor(lib[0], 600, 400), ZT.ctxFor(lib[0], 600, 400), ZT.ensureFaceMesh(lib[0])])`);
  expect(again[1]).toBeNull();
  expect(again[3]).toMatchObject({ noFace: true });
  expect(await g<number>(page, 'window.__faceRuns')).toBe(runs);
  // Whole-image regions still work without a face; face regions do not.
  const built = await g<string[]>(page, `Promise.all(['all', 'faceSkin'].map((n) => ZT.REGION[n]([], ZT.noFaceMetrics(600, 400), 600, 400, null).then((r) => r ? 'ok' : 'null')))`);
  expect(built).toEqual(['ok', 'null']);
});

test('without WebGL the server path runs: 3 attempts, a scaled frame, unusable replies never kept', async ({ page }) => {
  await page.addInitScript(() => {
    const get = HTMLCanvasElement.prototype.getContext;
    HTMLCanvasElement.prototype.getContext = function (this: HTMLCanvasElement, kind: string, ...rest: unknown[]) {
      return /webgl/.test(kind) ? null : (get as any).call(this, kind, ...rest);
    } as typeof get;
  });
  const replies: { status: number; body: unknown }[] = [];
  const points = Array.from({ length: 478 }, (_, i) => [100 + (i % 30) * 20, 100 + Math.floor(i / 30) * 20]);
  let asked = 0;
  await page.route('**/face-mesh', (route) => {
    asked++;
    const r = replies.shift() ?? { status: 503, body: { error: 'busy' } };
    return route.fulfill({ status: r.status, contentType: 'application/json', body: JSON.stringify(r.body) });
  });
  await openCounting(page);
  await importOne(page, 'chelsea.png');

  // Three 503s: a transient failure, nothing kept, told as the HTTP status.
  const failed = await g<any>(page, `ZT.ensureFaceMesh(lib[0])`);
  expect(failed).toMatchObject({ found: false, failed: true, error: 'HTTP 503' });
  expect(asked).toBe(3);
  expect(await g<unknown>(page, 'lib[0].mesh ?? null')).toBeNull();

  // A reply whose frame has no size would make every point NaN: not kept either.
  replies.push(...Array.from({ length: 3 }, () => ({ status: 200, body: { found: true, w: 0, h: 0, points } })));
  expect(await g<any>(page, `ZT.ensureFaceMesh(lib[0])`)).toMatchObject({ failed: true });
  expect(await g<unknown>(page, 'lib[0].mesh ?? null')).toBeNull();

  // One failure, then a face analysed at 1500 x 1000: kept, and scaled × 4 into a 6000 x 4000 working image.
  replies.push({ status: 502, body: {} }, { status: 200, body: { found: true, w: 1500, h: 1000, points } });
  const before = asked;
  const ctx = await g<any>(page, `ZT.ctxFor(lib[0], 6000, 4000)`);
  expect(asked - before).toBe(2);
  expect(ctx.P[0]).toEqual([400, 400]);
  expect(ctx.P[477]).toEqual([(100 + (477 % 30) * 20) * 4, (100 + Math.floor(477 / 30) * 20) * 4]);
  expect(await g<number>(page, 'window.__faceRuns')).toBe(0);
  expect(await g<boolean>(page, 'lib[0].mesh.found')).toBe(true);
});

test('a region added later passes the gate; refusals are logged', async ({ page }) => {
  await openCounting(page);
  const r = await g<any>(
    page,
    `(async () => {
      ZT.REGION.thinLater = async () => ({ box: { x: 0, y: 0, w: 40, h: 1 }, w: new Float32Array(40).fill(1) });
      ZT.REGION.shortWeights = async () => ({ box: { x: 0, y: 0, w: 40, h: 40 }, w: new Float32Array(10).fill(1) });
      ZT.REGION.fine = async () => ({ box: { x: 0, y: 0, w: 40, h: 40 }, w: new Float32Array(1600).fill(1) });
      const M = ZT.noFaceMetrics(100, 100);
      const res = await Promise.all(['thinLater', 'shortWeights', 'fine'].map((n) => ZT.REGION[n]([], M, 100, 100, null)));
      return { res: res.map((x) => !!x), log: ZT.regionRefusals.slice(-2).map((x) => x.name) };
    })()`,
  );
  expect(r.res).toEqual([false, false, true]);
  expect(r.log).toEqual(['thinLater', 'shortWeights']);
});
