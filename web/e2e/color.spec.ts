// The colour panel in the real page: live sections make one step per edit,
// rendered from a fixed base; the param layer commits from its own base and
// comes off undoably; results equal the engine run directly on the same
// image; a failed server step commits nothing.
import { expect, test, type Page } from '@playwright/test';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import * as esbuild from 'esbuild';
import { g, importPhotos, openStudio, toasts } from './support/studio';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
const photo = (name: string) => ({ name, mimeType: 'image/png', buffer: fs.readFileSync(path.join(root, 'fixtures', 'photos', name)) });

let engineJs = '';
async function engineBundle(): Promise<string> {
  if (!engineJs) {
    const out = await esbuild.build({ entryPoints: [path.join(root, 'web', 'engine', 'index.ts')], bundle: true, format: 'iife', target: 'chrome102', write: false, logLevel: 'silent', globalName: 'RefEngine' });
    engineJs = out.outputFiles[0]!.text;
  }
  return engineJs;
}

/**
 * Opens the studio with chelsea.png (451 x 300) in the colour panel, and the
 * engine binding on the page for reference renders (`__ref(blob, op, params)`
 * gives the engine's bytes for the image; `__px(blob)` the image's bytes).
 */
async function openColour(page: Page): Promise<void> {
  await openStudio(page, process.env.NORVAN_E2E_API);
  await page.addScriptTag({ content: await engineBundle() });
  await page.evaluate(async () => {
    const w = window as any;
    await w.RefEngine.init();
    w.__px = async (blob: Blob) => {
      const bmp = await createImageBitmap(blob);
      const c = new OffscreenCanvas(bmp.width, bmp.height);
      const ctx = c.getContext('2d')!;
      ctx.drawImage(bmp, 0, 0);
      return ctx.getImageData(0, 0, bmp.width, bmp.height);
    };
    w.__ref = async (blob: Blob, op: string, params: unknown) => {
      const img = await w.__px(blob);
      return w.RefEngine[op](img.data, img.width, img.height, params);
    };
    // Largest channel difference between a step's image and a reference.
    w.__diff = async (blob: Blob, want: Uint8ClampedArray) => {
      const got = (await w.__px(blob)).data;
      if (got.length !== want.length) return 999;
      let d = 0;
      for (let i = 0; i < got.length; i++) d = Math.max(d, Math.abs(got[i] - want[i]));
      return d;
    };
  });
  await importPhotos(page, [photo('chelsea.png')]);
  await page.evaluate(() => (window as any).select(0));
  await page.evaluate(() => (window as any).setMode('edit'));
  await page.evaluate(() => (window as any).setTool('color'));
  await page.waitForFunction(() => !!(window as any).lib[0]?.hist?.length);
}

const steps = (page: Page) => g<number>(page, 'window.lib[0].hist.length');

/** Waits until the open photo's current image has not changed for 600 ms. */
async function settled(page: Page): Promise<void> {
  await page.waitForFunction(
    () =>
      new Promise<boolean>((res) => {
        const im = (window as any).lib[0];
        const a = im.hist[im.hi];
        const n = im.hist.length;
        setTimeout(() => res(im.hist[im.hi] === a && im.hist.length === n && document.getElementById('livePix')?.hidden !== false), 600);
      }),
    undefined,
    { timeout: 20000 },
  );
}

/** Moves a slider through values as a drag does (an input event per position, a change at the end). */
async function drag(page: Page, id: string, values: number[], gapMs = 30): Promise<void> {
  await page.evaluate(
    async ({ id, values, gapMs }) => {
      const el = document.getElementById(id) as HTMLInputElement;
      for (const v of values) {
        el.value = String(v);
        el.dispatchEvent(new Event('input', { bubbles: true }));
        await new Promise((r) => setTimeout(r, gapMs));
      }
      el.dispatchEvent(new Event('change', { bubbles: true }));
    },
    { id, values, gapMs },
  );
}

/** Largest difference between step `i` and the engine's `op` on step `from`. */
function stepVsEngine(page: Page, i: number, from: number, op: string, params: unknown): Promise<number> {
  return page.evaluate(
    async ({ i, from, op, params }) => {
      const w = window as any;
      const im = w.lib[0];
      return w.__diff(im.hist[i], await w.__ref(im.hist[from], op, params));
    },
    { i, from, op, params },
  );
}

test.describe('colour panel', () => {
  test.beforeEach(async ({ page }) => openColour(page));

  test('a live edit is one step rendered from its base; another section closes it; undo brings the sliders back', async ({ page }) => {
    await drag(page, 'cb-exp', [10, 20, 30, 40]);
    await settled(page);
    expect(await steps(page)).toBe(2);
    await expect(page.locator('#cb-exp-v')).toHaveText('2.00');

    // Dragging again replaces the same step with a render of 60 from the original, not 40 + 20.
    await drag(page, 'cb-exp', [50, 60]);
    await settled(page);
    expect(await steps(page)).toBe(2);
    expect(await stepVsEngine(page, 1, 0, 'lightBake', { exposure: 60 })).toBe(0);

    // HSL closes the Basic edit; Basic again starts from the image with the HSL step.
    await page.locator('.cm-sec[data-sec=hsl] .cm-head').click();
    await drag(page, 'hsl-red', [40, 80]);
    await settled(page);
    expect(await steps(page)).toBe(3);
    await drag(page, 'cb-con', [25]);
    await settled(page);
    expect(await steps(page)).toBe(4);
    expect(await stepVsEngine(page, 3, 2, 'lightBake', { exposure: 60, contrast: 25 })).toBe(0);

    await page.evaluate(() => (window as any).undo());
    expect(await page.locator('#cb-con').inputValue()).toBe('0');
    expect(await page.locator('#hsl-red').inputValue()).toBe('80');
    await page.evaluate(() => (window as any).undo());
    expect([await page.locator('#hsl-red').inputValue(), await page.locator('#cb-exp').inputValue()]).toEqual(['0', '60']);
    await expect(page.locator('#cb-exp-v')).toHaveText('3.00');
  });

  test('with real-time off only the numbers move; switching it on renders once, for the last section', async ({ page }) => {
    await page.locator('#rt-color').uncheck();
    await drag(page, 'cb-exp', [20, 45]);
    await page.waitForTimeout(500);
    expect(await steps(page)).toBe(1);
    await page.locator('#rt-color').check();
    await settled(page);
    expect(await steps(page)).toBe(2);
    expect(await stepVsEngine(page, 1, 0, 'lightBake', { exposure: 45 })).toBe(0);
  });

  test('each section equals the engine run directly on the same photo', async ({ page }) => {
    const cases: { name: string; act: (p: Page) => Promise<void>; op: string; params: unknown }[] = [
      { name: 'basic, composed sliders', act: async (p) => (await drag(p, 'cb-lum', [40]), await drag(p, 'cb-white', [50]), await drag(p, 's-vibrance', [30])), op: 'lightBake', params: { exposure: 20, highlights: 30, vibrance: 30 } },
      {
        name: 'levels, master black point and midtones',
        act: async (p) => {
          await p.locator('.cm-sec[data-sec=levels] .cm-head').click();
          await drag(p, 'cm-lvb', [10]);
          await drag(p, 'cm-lvg', [50]);
        },
        op: 'levels',
        params: { rgb: { b: 10, w: 100, g: 175, o0: 0, o1: 100 } },
      },
      {
        name: 'curve, a point dragged on the canvas',
        act: async (p) => {
          await p.locator('.cm-sec[data-sec=curve] .cm-head').click();
          await p.locator('#cmCurve').scrollIntoViewIfNeeded();
          const box = (await p.locator('#cmCurve').boundingBox())!;
          // The point at input 128, dragged to output 160 (inner margin 16 of 248 x 200).
          const x = box.x + 16 + (128 / 255) * (248 - 32);
          await p.mouse.move(x, box.y + 200 - 16 - (128 / 255) * 168);
          await p.mouse.down();
          await p.mouse.move(x, box.y + 200 - 16 - (160 / 255) * 168, { steps: 4 });
          await p.mouse.up();
        },
        op: 'curve',
        params: null,
      },
      {
        name: 'curve, the black handle of the track under the canvas',
        act: async (p) => {
          await p.locator('#cmTrack').scrollIntoViewIfNeeded();
          const box = (await p.locator('#cmTrack').boundingBox())!;
          const x = (v: number) => box.x + ((16 + (v / 255) * (248 - 32)) / 248) * box.width;
          await p.mouse.move(x(0), box.y + 15);
          await p.mouse.down();
          await p.mouse.move(x(40), box.y + 15, { steps: 4 });
          await p.mouse.up();
        },
        op: 'curve',
        params: null,
      },
      { name: 'hsl, two bands in two modes', act: async (p) => (await drag(p, 'hsl-red', [60]), await p.evaluate(() => (window as any).hslMode('s')), await drag(p, 'hsl-blue', [-50])), op: 'hsl', params: { red: { h: 60, s: 0, l: 0 }, blue: { h: 0, s: -50, l: 0 } } },
      {
        name: 'grading, a midtone wheel press and the balance',
        act: async (p) => {
          await p.locator('.cm-sec[data-sec=grade] .cm-head').click();
          await p.locator('.cg-wheel[data-zone=mid]').scrollIntoViewIfNeeded();
          const box = (await p.locator('.cg-wheel[data-zone=mid]').boundingBox())!;
          await p.mouse.click(box.x + box.width / 2 + 20, box.y + box.height / 2 - 20);
          await drag(p, 'gd-balance', [30]);
        },
        op: 'grade',
        params: null,
      },
    ];
    for (const c of cases) {
      await test.step(c.name, async () => {
        await c.act(page);
        await settled(page);
        const im = await g<{ hi: number }>(page, '({ hi: window.lib[0].hi })');
        expect(im.hi).toBeGreaterThan(0);
        // Curve and grading values come from the panel's own store, read back here.
        const params = c.params ?? (await page.evaluate((op) => {
          const st = (window as any).ZT.colorStores;
          if (op === 'curve') return st.curve;
          const z = (k: string) => ({ ...st.grade[k], l: Number((document.getElementById('cgl-' + k) as HTMLInputElement).value) });
          return { blend: Number((document.getElementById('gd-blend') as HTMLInputElement).value), balance: 30, sh: z('sh'), mid: z('mid'), hi: z('hi'), gl: st.grade.gl };
        }, c.op));
        const rgb = (params as { rgb?: number[] }).rgb ?? [];
        // The black handle at about 40 holds input 0 at 0 and pulls input 64 down.
        if (c.name.includes('track')) expect([rgb[0], rgb[1]! < 64]).toEqual([0, true]);
        else if (c.op === 'curve') expect(rgb[2]).toBeGreaterThan(150);
        if (c.op === 'grade') expect((params as { mid: { s: number } }).mid.s).toBeGreaterThan(0);
        expect(await stepVsEngine(page, im.hi, im.hi - 1, c.op, params)).toBe(0);
      });
    }
  });

  test('the light layer commits from its base with its values, comes off as a step, and undo restores it', async ({ page }) => {
    // The bake starts 450 ms after the value settles and may take seconds on a busy machine: wait for its result.
    const adj = (key: string) => g(page, `window.lib[0].histAdj[window.lib[0].hi]?.${key} ?? null`);
    await drag(page, 's-exposure', [10, 30]);
    await expect.poll(() => adj('exposure'), { timeout: 20000 }).toBe(30);
    await settled(page);
    expect(await steps(page)).toBe(2);
    expect(await g(page, 'window.lib[0].histAdj[1].exposure')).toBe(30);
    expect(await stepVsEngine(page, 1, 0, 'lightBake', { exposure: 30 })).toBe(0);
    await drag(page, 's-temperature', [40]);
    await expect.poll(() => adj('temperature'), { timeout: 20000 }).toBe(40);
    await settled(page);
    expect(await stepVsEngine(page, 2, 0, 'lightBake', { exposure: 30, temperature: 40 })).toBe(0);

    await drag(page, 's-exposure', [0]);
    await drag(page, 's-temperature', [0]);
    await expect.poll(() => g(page, 'window.lib[0].hist[window.lib[0].hi] === window.lib[0].hist[0]'), { timeout: 20000 }).toBe(true);
    await settled(page);
    await page.evaluate(() => (window as any).undo());
    expect(await page.locator('#s-exposure').inputValue()).toBe('30');
    expect(await page.locator('#s-temperature').inputValue()).toBe('40');
  });

  test('a failing server step aborts the layer: nothing committed, values kept, the error shown', async ({ page }) => {
    await page.route('**/effects', (r) => r.fulfill({ status: 500, contentType: 'application/json', body: JSON.stringify({ error: 'hiệu ứng hỏng' }) }));
    await drag(page, 's-exposure', [20]);
    await drag(page, 's-clarity', [40]);
    await page.waitForFunction(() => Array.from(document.querySelectorAll('#toasts .toast')).some((t) => /hỏng|500/.test(t.textContent || '')), undefined, { timeout: 15000 });
    await settled(page);
    expect(await steps(page)).toBe(1);
    expect(await page.locator('#s-clarity').inputValue()).toBe('40');
    expect((await toasts(page)).join(' ')).toMatch(/hỏng|500/);
  });

  test('a look at an Amount over a profile: previewed, then Apply commits one step equal to the engine', async ({ page }) => {
    await page.locator('.cm-sec[data-sec=profile] .cm-head').click();
    await page.locator('.fx-tile[data-profile="B&W"]').click();
    await page.locator('.cm-sec[data-sec=filters] .cm-head').click();
    await page.locator('#fxMore').click();
    await page.locator('.fx-all .fx-tile[data-look=C03]').click();
    await drag(page, 'fx-amt', [60, 40]);
    await expect(page.locator('#fxView')).toBeVisible();
    // A tile shows its group's sample through the look.
    await expect(page.locator('.fx-all canvas[data-look=C03]')).toHaveAttribute('data-painted', '1');
    expect(await steps(page)).toBe(1);
    await page.locator('#btnApply').click();
    await expect.poll(() => steps(page), { timeout: 20000 }).toBe(2);
    expect(await stepVsEngine(page, 1, 0, 'look', { look: 'C03', amount: 40, profile: 'B&W' })).toBe(0);
    await expect(page.locator('#fxView')).toBeHidden();
    await expect(page.locator('.fx-tile.on[data-look]')).toHaveCount(0);
    await expect(page.locator('.fx-tile.on[data-profile]')).toHaveAttribute('data-profile', 'Standard');
    expect((await toasts(page)).join(' ')).toContain('Đã áp bộ lọc vào ảnh');
    // Nothing selected: Apply falls through to the layer, which has nothing to add.
    await page.locator('#btnApply').click();
    await page.waitForTimeout(400);
    expect(await steps(page)).toBe(2);
  });

  test('the light curve and light levels editors render through the layer, levels before curve', async ({ page }) => {
    await page.locator('.cm-sec[data-sec=light] .cm-head').click();
    await page.locator('#curveCanvas').scrollIntoViewIfNeeded();
    const box = (await page.locator('#curveCanvas').boundingBox())!;
    // The point at input 64 of the 220 x 180 canvas (inner margin 14), lifted.
    const x = box.x + 14 + (64 / 255) * (220 - 28);
    await page.mouse.move(x, box.y + 180 - 14 - (64 / 255) * 152);
    await page.mouse.down();
    await page.mouse.move(x, box.y + 180 - 14 - (110 / 255) * 152, { steps: 4 });
    await page.mouse.up();
    await page.locator('#ltLv-b').fill('30');
    await page.locator('#ltLv-b').press('Enter');
    const adj = () => g<{ _curve?: unknown; _levels?: unknown } | null>(page, 'window.lib[0].histAdj[window.lib[0].hi]');
    await expect.poll(async () => !!(await adj())?._curve && !!(await adj())?._levels, { timeout: 20000 }).toBe(true);
    await settled(page);
    const vals = (await adj())!;
    expect((vals._levels as { rgb: { b: number } }).rgb.b).toBeCloseTo((30 / 255) * 100, 6);
    const d = await page.evaluate(async (v) => {
      const w = window as any;
      const im = w.lib[0];
      const base = await w.__px(im.hist[im.hi - 1] ?? im.hist[0]);
      const lv = w.RefEngine.levels(base.data, base.width, base.height, v._levels);
      return w.__diff(im.hist[im.hi], w.RefEngine.curve(lv, base.width, base.height, v._curve));
    }, vals);
    expect(d).toBe(0);
    // Reset puts the curve back to identity and applies at once.
    await page.evaluate(() => (window as any).resetCurve());
    await expect.poll(async () => !(await adj())?._curve, { timeout: 20000 }).toBe(true);
  });

  test('the Level eyedropper takes the clicked pixel\'s luma as the black point; a miss changes nothing', async ({ page }) => {
    await page.locator('.cm-sec[data-sec=levels] .cm-head').click();
    const img = (await page.locator('#viewImg').boundingBox())!;
    const stage = (await page.locator('#stage').boundingBox())!;
    // A miss: a point of the stage outside the image.
    await page.locator('#cmLv-pick-b').click();
    const outside = img.y - stage.y > 6 ? { x: img.x + img.width / 2, y: stage.y + 3 } : { x: stage.x + 3, y: img.y + img.height / 2 };
    await page.mouse.click(outside.x, outside.y);
    await expect.poll(async () => (await toasts(page)).join(' ')).toContain('Bấm vào trong ảnh');
    expect(await g(page, 'window.ZT.colorStores.lv2.rgb.b')).toBe(0);

    await page.locator('#cmLv-pick-b').click();
    const fx = 0.3;
    const fy = 0.6;
    await page.mouse.click(img.x + fx * img.width, img.y + fy * img.height);
    await expect.poll(async () => (await toasts(page)).join(' ')).toMatch(/Điểm đen = \d+/);
    const want = await page.evaluate(async ({ fx, fy }) => {
      const w = window as any;
      const p = await w.__px(w.lib[0].hist[0]);
      const i = (Math.floor(fy * p.height) * p.width + Math.floor(fx * p.width)) * 4;
      return Math.round(0.299 * p.data[i] + 0.587 * p.data[i + 1] + 0.114 * p.data[i + 2]);
    }, { fx, fy });
    expect((await toasts(page)).join(' ')).toContain('Điểm đen = ' + want);
    expect(await g<number>(page, 'window.ZT.colorStores.lv2.rgb.b')).toBeCloseTo((want / 255) * 100, 6);
    await expect(page.locator('#cmLv-b')).toHaveValue(String(want));
    await settled(page);
    expect(await steps(page)).toBe(2);
    expect(await stepVsEngine(page, 1, 0, 'levels', await g(page, 'window.ZT.colorStores.lv2'))).toBe(0);
  });

  test('Real-Time Color Adjustments belongs to the app: it survives switching photos, a colour reset and a reload', async ({ page }) => {
    await importPhotos(page, [photo('coffee.png')]);
    await page.locator('#rt-color').uncheck();
    for (const i of [1, 0]) {
      await page.evaluate((i) => (window as any).select(i), i);
      await expect(page.locator('#rt-color')).not.toBeChecked();
    }
    await page.evaluate(() => (window as any).ztResetColorSliders());
    await expect(page.locator('#rt-color')).not.toBeChecked();
    await page.reload();
    await page.waitForFunction(() => !!document.getElementById('rt-color'));
    await expect(page.locator('#rt-color')).not.toBeChecked();
    await page.locator('#rt-color').check();
    await page.reload();
    await page.waitForFunction(() => !!document.getElementById('rt-color'));
    await expect(page.locator('#rt-color')).toBeChecked();
  });

  test('the Tone auto button commits the server\'s one-touch balance as a step', async ({ page }) => {
    await page.locator('#toneAuto').click();
    await expect.poll(() => steps(page), { timeout: 20000 }).toBe(2);
    expect((await toasts(page)).join(' ')).toContain('Đã tự động cân bằng');
  });

  test('the panel and the viewer show histograms of the edited photo', async ({ page }, info) => {
    await drag(page, 'cb-exp', [30]);
    await settled(page);
    await page.waitForFunction(() => !!document.getElementById('cmHisto')?.dataset.drawn && !!document.getElementById('histo')?.dataset.drawn);
    await expect(page.locator('#cmDim')).toHaveText('451×300');
    await expect(page.locator('#cmFmt')).toHaveText('PNG');
    await page.screenshot({ path: info.outputPath('studio.png') });
    await page.evaluate(() => document.querySelectorAll('#sub-color .cm-sec').forEach((s) => s.classList.add('open')));
    await page.locator('#panel').evaluate((el) => ((el as HTMLElement).style.height = '4200px'));
    await page.locator('#sub-color').screenshot({ path: info.outputPath('color-panel.png') });
  });
});
