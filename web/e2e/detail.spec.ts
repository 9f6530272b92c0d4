// Detail, Grain, Lens Corrections and Transform Correction in the real page:
// with no server the sliders still change pixels (the engine's own result,
// byte for byte); with the server, lens and noise reduction go to it first;
// sub-sliders are locked while their parent is 0; the Detail reset.
import { expect, test, type Page } from '@playwright/test';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import * as esbuild from 'esbuild';
import { importPhotos, openStudio, stepsWhenSettled, toasts } from './support/studio';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
const chelsea = { name: 'chelsea.png', mimeType: 'image/png', buffer: fs.readFileSync(path.join(root, 'fixtures', 'photos', 'chelsea.png')) };
// Nothing listens here: every server request fails at once.
const NO_SERVER = 'http://127.0.0.1:9';

async function openSections(page: Page, api: string): Promise<void> {
  await openStudio(page, api);
  const js = (await esbuild.build({ entryPoints: [path.join(root, 'web', 'engine', 'index.ts')], bundle: true, format: 'iife', target: 'chrome102', write: false, logLevel: 'silent', globalName: 'RefEngine' })).outputFiles[0]!.text;
  await page.addScriptTag({ content: js });
  await page.evaluate(async () => {
    const w = window as any;
    await w.RefEngine.init();
    const px = async (blob: Blob) => {
      const bmp = await createImageBitmap(blob);
      const c = new OffscreenCanvas(bmp.width, bmp.height);
      const ctx = c.getContext('2d')!;
      ctx.drawImage(bmp, 0, 0);
      return ctx.getImageData(0, 0, bmp.width, bmp.height);
    };
    // Largest channel difference between step `i` and `op` of the engine on step `from` (op null: step `from` itself).
    w.__vs = async (i: number, from: number, op: string | null, params: unknown) => {
      const im = w.lib[0];
      const got = (await px(im.hist[i])).data;
      const src = await px(im.hist[from]);
      const want = op ? w.RefEngine.structure(op, src.data, src.width, src.height, params) : src.data;
      let d = 0;
      for (let k = 0; k < got.length; k++) d = Math.max(d, Math.abs(got[k] - want[k]));
      return d;
    };
    w.__alphaAt = async (i: number, x: number, y: number) => (await px(w.lib[0].hist[i])).data[(y * 451 + x) * 4 + 3];
  });
  await importPhotos(page, [chelsea]);
  await page.evaluate(() => (window as any).select(0));
  await page.evaluate(() => (window as any).setMode('edit'));
  await page.evaluate(() => (window as any).setTool('color'));
  await page.waitForFunction(() => !!(window as any).lib[0]?.hist?.length);
  for (const sec of ['detail', 'grain', 'lens', 'distortion']) await page.locator(`.cm-sec[data-sec=${sec}] .cm-head`).click();
}

/** Input events through the values, then a change, as a drag makes them. */
async function slide(page: Page, id: string, values: number[]): Promise<void> {
  await page.evaluate(
    async ({ id, values }) => {
      const el = document.getElementById(id) as HTMLInputElement;
      for (const v of values) {
        el.value = String(v);
        el.dispatchEvent(new Event('input', { bubbles: true }));
        await new Promise((r) => setTimeout(r, 40));
      }
      el.dispatchEvent(new Event('change', { bubbles: true }));
    },
    { id, values },
  );
}

const vs = (page: Page, i: number, from: number, op: string | null, params?: unknown): Promise<number> =>
  page.evaluate(([i, from, op, params]) => (window as any).__vs(i, from, op, params), [i, from, op, params] as const);

test.describe('structure sections', () => {
  test('with the server stopped every section still changes pixels, as the engine computes them', async ({ page }) => {
    await openSections(page, NO_SERVER);

    await slide(page, 'cm-sharpen', [20, 60]);
    expect(await stepsWhenSettled(page)).toBe(2);
    expect(await vs(page, 1, 0, 'detail', { sharpen: 60 })).toBe(0);
    expect(await vs(page, 1, 0, null)).toBeGreaterThan(10);

    // Noise reduction: the server is asked, does not answer, the engine reduces.
    await slide(page, 'cm-denoise', [40, 80]);
    expect(await stepsWhenSettled(page)).toBe(2);
    expect(await vs(page, 1, 0, 'detail', { sharpen: 60, denoise: 80 })).toBe(0);

    // A new section starts a new step from the image with the Detail step.
    await slide(page, 'cm-grain', [30, 70]);
    expect(await stepsWhenSettled(page)).toBe(3);
    expect(await vs(page, 2, 1, null)).toBeGreaterThan(10);

    await slide(page, 'cm-lnd', [40, 80]);
    expect(await stepsWhenSettled(page)).toBe(4);
    expect(await vs(page, 3, 2, 'lens', { distortion: 80 })).toBe(0);

    // Rotate alone would go to the server: locally the turned frame leaves transparent corners.
    await slide(page, 'dt-rot', [2, 5]);
    expect(await stepsWhenSettled(page)).toBe(5);
    expect(await vs(page, 4, 3, 'perspective', { rotate: 5 })).toBe(0);
    expect(await page.evaluate(() => (window as any).__alphaAt(4, 0, 0))).toBe(0);
    await expect(page.locator('#dt-rot-v')).toHaveText('5.00');
    expect(await toasts(page)).not.toContain('Transform Correction: khong doc duoc anh');
  });

  test('sub-sliders are locked while their parent is 0; the Detail reset puts the defaults back', async ({ page }) => {
    await openSections(page, NO_SERVER);
    const radius = page.locator('#dt-sh-radius');
    const grainSize = page.locator('#gr-size');
    await expect(radius).toBeDisabled();
    await expect(grainSize).toBeDisabled();
    expect(await page.evaluate(() => (document.getElementById('dt-sh-radius')!.closest('.row') as HTMLElement).style.opacity)).toBe('0.42');

    await slide(page, 'cm-sharpen', [50]);
    await expect(radius).toBeEnabled();
    await slide(page, 'dt-sh-radius', [2.4]);
    await expect(page.locator('#dt-sh-radius-v')).toHaveText('2.4');
    await expect(page.locator('.cm-sec[data-sec=detail] .cm-ai input')).toBeDisabled();
    await stepsWhenSettled(page);

    await page.evaluate(() => (window as any).resetDetail());
    await expect(page.locator('#cm-sharpen')).toHaveValue('0');
    await expect(page.locator('#dt-sh-radius-v')).toHaveText('1.0');
    await expect(radius).toBeDisabled();
    await expect.poll(() => toasts(page)).toContain('Đã đặt lại Chi tiết');
    await stepsWhenSettled(page);
    expect(await vs(page, 1, 0, null)).toBe(0);
  });

  test('_boxBlur is the running mean with repeated edges', async ({ page }) => {
    await openStudio(page, NO_SERVER);
    const [got, want] = await page.evaluate(async () => {
      const w = 7;
      const h = 4;
      const r = 2;
      const plane = Float32Array.from({ length: w * h }, (_, i) => (i * 37) % 11);
      const at = (x: number, y: number) => plane[Math.min(h - 1, Math.max(0, y)) * w + Math.min(w - 1, Math.max(0, x))]!;
      const want: number[] = [];
      for (let y = 0; y < h; y++)
        for (let x = 0; x < w; x++) {
          let s = 0;
          for (let dy = -r; dy <= r; dy++) for (let dx = -r; dx <= r; dx++) s += at(x + dx, y + dy);
          want.push(s / (2 * r + 1) ** 2);
        }
      return [Array.from(await (window as any)._boxBlur(plane, w, h, 1.6)), want];
    });
    expect(got.length).toBe(want.length);
    got.forEach((v, i) => expect(v).toBeCloseTo(want[i]!, 4));
  });

  test('with the server running, Lens Corrections and Noise Reduction go to it first', async ({ page }) => {
    const api = process.env.NORVAN_E2E_API;
    test.skip(!api, 'no processing server');
    const asked: string[] = [];
    page.on('request', (r) => {
      const p = new URL(r.url()).pathname;
      if (r.method() === 'POST') asked.push(p);
    });
    await openSections(page, api!);

    await slide(page, 'cm-lnd', [60]);
    expect(await stepsWhenSettled(page)).toBe(2);
    expect(asked).toContain('/lens');
    // The server's crop lock zooms in: not the engine's uncropped correction.
    expect(await vs(page, 1, 0, 'lens', { distortion: 60 })).toBeGreaterThan(0);

    await slide(page, 'cm-denoise', [50]);
    await slide(page, 'cm-sharpen', [40]);
    expect(await stepsWhenSettled(page)).toBe(3);
    expect(asked).toContain('/detail');
    expect(await vs(page, 2, 1, null)).toBeGreaterThan(0);
  });
});
