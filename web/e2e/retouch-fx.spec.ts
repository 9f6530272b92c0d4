// The effects table in the real page, with the real face landmarks: generated
// sliders render their row from one live base into one history step; a face
// effect on a photo without a face, or on a region that does not build, says
// so and commits nothing; coarse-wrinkle removal leaves the nostrils exactly
// as they were.
import { expect, test, type Page } from '@playwright/test';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { g, importPhotos, openStudio, toasts } from './support/studio';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
const photo = (name: string) => ({ name, mimeType: 'image/png', buffer: fs.readFileSync(path.join(root, 'fixtures', 'photos', name)) });

async function openRetouch(page: Page, file: string): Promise<void> {
  await openStudio(page, process.env.NORVAN_E2E_API);
  await page.evaluate(() => localStorage.setItem('pervia_lang', 'vi'));
  await importPhotos(page, [photo(file)]);
  await page.evaluate(() => (window as any).select(0));
  await page.evaluate(() => (window as any).setMode('edit'));
  await page.evaluate(() => (window as any).setTool('retouch'));
  await page.waitForFunction(() => !!(window as any).lib[0]?.hist?.length && !!document.getElementById('s-zt-skinlighten'));
  // Landmarks first, so the effects' waits below time their own renders.
  await page.evaluate(() => (window as any).ZT.ensureFaceMesh?.((window as any).lib[0]));
  await page.evaluate(() => {
    const w = window as any;
    // The image's bytes, and the largest difference between two blobs inside and outside a set of discs.
    w.__px = async (blob: Blob) => {
      const bmp = await createImageBitmap(blob);
      const c = new OffscreenCanvas(bmp.width, bmp.height);
      const ctx = c.getContext('2d')!;
      ctx.drawImage(bmp, 0, 0);
      return ctx.getImageData(0, 0, bmp.width, bmp.height);
    };
    w.__cmp = async (a: Blob, b: Blob, discs: [number, number, number][] = []) => {
      const [x, y] = [await w.__px(a), await w.__px(b)];
      let inside = 0, outside = 0;
      for (let i = 0; i < x.data.length; i++) {
        const p = i >> 2, px = p % x.width, py = (p / x.width) | 0;
        const d = Math.abs(x.data[i] - y.data[i]);
        if (discs.some(([cx, cy, r]) => Math.hypot(px - cx, py - cy) <= r)) inside = Math.max(inside, d);
        else outside = Math.max(outside, d);
      }
      return { inside, outside };
    };
  });
}

/** A stand-in face (its metrics only) and a `teeth` region that never builds, as for a closed mouth. */
async function stubFaceWithoutTeeth(page: Page): Promise<void> {
  await page.evaluate(() => {
    const w = window as any;
    const M = { eyeL: [220, 170], eyeR: [290, 170], eyeW: 70, fw: 200, fh: 260, r: 230, mouth: [255, 250], nose: [255, 210], chin: [255, 300] };
    w.ZT.ctxFor = async () => ({ P: [], M, spots: [], profile: false });
    w.ZT.REGION.teeth = async () => null;
  });
}

async function slide(page: Page, id: string, value: number): Promise<void> {
  await page.evaluate(
    ({ id, value }) => {
      const el = document.getElementById(id) as HTMLInputElement;
      el.value = String(value);
      el.dispatchEvent(new Event('input', { bubbles: true }));
    },
    { id, value },
  );
}

/** Waits until the open photo's current image has stayed the same for 900 ms (past the 520 ms wait and the render). */
async function settled(page: Page): Promise<void> {
  await page.waitForFunction(
    () =>
      new Promise<boolean>((res) => {
        const im = (window as any).lib[0];
        const a = im.hist[im.hi];
        const n = im.hist.length;
        setTimeout(() => res(im.hist[im.hi] === a && im.hist.length === n && !document.getElementById('ov')?.classList.contains('on')), 900);
      }),
    undefined,
    { timeout: 30000 },
  );
}

const steps = (page: Page) => g<number>(page, 'window.lib[0].hist.length');

test.describe('effects table', () => {
  // The landmark model starts in software WebGL here: its first detection, and
  // the fresh and tiled runs that confirm a photo has no face, take tens of
  // seconds on a busy two-core machine.
  test.describe.configure({ timeout: 240_000 });
  test('"Skin Lighten" 50 → 80 → 0 is one step, and at 0 it shows the image before the first move', async ({ page }) => {
    await openRetouch(page, 'astronaut.png');
    const before = await steps(page);

    await slide(page, 's-zt-skinlighten', 50);
    await expect(page.locator('#v-zt-skinlighten')).toHaveText('50');
    await page.waitForFunction((n) => (window as any).lib[0].hist.length === n + 1, before, { timeout: 30000 });
    await settled(page);
    await page.evaluate(() => ((window as any).__at50 = (window as any).lib[0].blob));

    await slide(page, 's-zt-skinlighten', 80);
    await page.waitForFunction(() => (window as any).lib[0].blob !== (window as any).__at50, undefined, { timeout: 30000 });
    await settled(page);
    expect(await steps(page)).toBe(before + 1);
    const lighter = await page.evaluate(async () => {
      const im = (window as any).lib[0];
      return (window as any).__cmp(im.hist[im.hi - 1], im.hist[im.hi]);
    });
    expect(lighter.outside).toBeGreaterThan(8);

    await slide(page, 's-zt-skinlighten', 0);
    await settled(page);
    expect(await steps(page)).toBe(before + 1);
    const back = await page.evaluate(async () => {
      const im = (window as any).lib[0];
      return (window as any).__cmp(im.hist[im.hi - 1], im.hist[im.hi]);
    });
    expect(back).toEqual({ inside: 0, outside: 0 });
  });

  test('a held slider renders nothing until it is let go, then once', async ({ page }) => {
    await openRetouch(page, 'astronaut.png');
    await page.locator('.fx-grp[data-fx-grp="Da"] .cm-head').click();
    // Landmarks found beforehand, so that a render would land within the hold.
    await page.evaluate(async () => {
      const w = window as any;
      await w.ZT.ctxFor(w.lib[0], 512, 512);
    });
    const before = await steps(page);
    const box = (await page.locator('#s-zt-skinlighten').boundingBox())!;
    const y = box.y + box.height / 2;
    await page.mouse.move(box.x + box.width / 2, y);
    await page.mouse.down();
    for (let k = 1; k <= 8; k++) {
      await page.mouse.move(box.x + box.width / 2 + k * 12, y);
      await page.waitForTimeout(60);
    }
    // Well past the 520 ms wait, and still held (the hold lapses after 1500 ms
    // without movement): no render, though the number follows.
    await page.waitForTimeout(1350);
    expect(await steps(page)).toBe(before);
    expect(Number(await page.locator('#v-zt-skinlighten').textContent())).toBeGreaterThan(0);
    await page.mouse.up();
    await page.waitForFunction((n) => (window as any).lib[0].hist.length === n + 1, before, { timeout: 30000 });
    await settled(page);
    expect(await steps(page)).toBe(before + 1);
  });

  test('coarse-wrinkle removal at 100 keeps every pixel within 0.6 r of the nostril landmarks', async ({ page }) => {
    await openRetouch(page, 'astronaut.png');
    // The portrait's own landmarks, as the runner gets them.
    const face = await page.evaluate(async () => {
      const w = window as any;
      const im = w.lib[0];
      const c = await w.ZT.ctxFor(im, 512, 512);
      return c && { n98: c.P[98], n327: c.P[327], fw: c.M.fw };
    });
    expect(face).toBeTruthy();
    const before = await steps(page);
    await page.evaluate(() => (window as any).ZT.applyFx('coarsewr', 100));
    expect(await steps(page)).toBe(before + 1);
    const r = Math.max(3, 0.055 * face!.fw);
    // Pixels whose centre lies within 0.6 r of a landmark: their mask weight is 0.
    const d = await page.evaluate(
      async (discs) => {
        const im = (window as any).lib[0];
        return (window as any).__cmp(im.hist[im.hi - 1], im.hist[im.hi], discs);
      },
      [face!.n98, face!.n327].map(([x, y]: [number, number]) => [x, y, 0.6 * r] as [number, number, number]),
    );
    expect(d.inside).toBe(0);
    expect(d.outside).toBeGreaterThan(0);
  });

  test('a face effect without a face, or on a region that does not build, says so and commits nothing', async ({ page }) => {
    await openRetouch(page, 'coffee.png');
    const before = await page.evaluate(() => {
      const im = (window as any).lib[0];
      (window as any).__before = im.blob;
      return im.hist.length;
    });
    // The coffee photo has no face (the face code finds none, or is not loaded).
    await page.evaluate(() => (window as any).ZT.applyFx('skinlighten', 60));
    expect((await toasts(page)).some((t) => t.startsWith('"Làm sáng da" cần nhận được khuôn mặt'))).toBe(true);

    // A face, but a region the gate refuses.
    await stubFaceWithoutTeeth(page);
    await page.evaluate(() => (window as any).ZT.applyFx('toothbeauty', 70));
    expect(await toasts(page)).toContain('"Răng đẹp": không dựng được vùng "teeth" trên ảnh này');

    const after = await page.evaluate(() => {
      const im = (window as any).lib[0];
      return { n: im.hist.length, same: im.blob === (window as any).__before };
    });
    expect(after).toEqual({ n: before, same: true });
  });
});
