import { expect, test, type Page } from '@playwright/test';
import { g, openStudio } from './support/studio';

/** Adds a w×h JPEG made in the page and waits until the viewer shows it decoded. */
async function addPhoto(page: Page, w: number, h: number, name = `${w}x${h}.jpg`): Promise<void> {
  await page.evaluate(
    async ({ w, h, name }) => {
      const c = document.createElement('canvas');
      c.width = w;
      c.height = h;
      const x = c.getContext('2d')!;
      const grad = x.createLinearGradient(0, 0, w, h);
      grad.addColorStop(0, '#2b4a6f');
      grad.addColorStop(1, '#d8a46a');
      x.fillStyle = grad;
      x.fillRect(0, 0, w, h);
      const blob = await new Promise<Blob>((r) => c.toBlob((b) => r(b!), 'image/jpeg', 0.7));
      await (window as any).addImages([new File([blob], name, { type: 'image/jpeg' })]);
    },
    { w, h, name },
  );
  await page.waitForFunction((w) => (document.getElementById('viewImg') as HTMLImageElement).naturalWidth === w, w);
}

interface Geometry {
  img: { x: number; y: number; w: number; h: number };
  box: { x: number; y: number; w: number; h: number };
  natural: { w: number; h: number };
  dpr: number;
}

/** The photo's drawn box, the stage's content box (inside its padding) and the photo's natural size. */
function geometry(page: Page): Promise<Geometry> {
  return page.evaluate(() => {
    const img = document.getElementById('viewImg') as HTMLImageElement;
    const stage = document.getElementById('stage')!;
    const r = img.getBoundingClientRect();
    const s = stage.getBoundingClientRect();
    const cs = getComputedStyle(stage);
    const px = (v: string): number => parseFloat(v) || 0;
    return {
      img: { x: r.x, y: r.y, w: r.width, h: r.height },
      box: {
        x: s.x + px(cs.paddingLeft),
        y: s.y + px(cs.paddingTop),
        w: s.width - px(cs.paddingLeft) - px(cs.paddingRight),
        h: s.height - px(cs.paddingTop) - px(cs.paddingBottom),
      },
      natural: { w: img.naturalWidth, h: img.naturalHeight },
      dpr: window.devicePixelRatio,
    };
  });
}

const zlevel = (page: Page): Promise<string | null> => page.textContent('#zlevel');

test.describe('viewer fit', () => {
  test('a portrait and a landscape photo both fit the stage at every window size', async ({ page }) => {
    await openStudio(page);
    await addPhoto(page, 4000, 6000, 'portrait.jpg');
    await addPhoto(page, 6000, 4000, 'landscape.jpg');
    for (const size of [
      { width: 1440, height: 900 },
      { width: 1024, height: 640 },
      { width: 900, height: 1100 },
      { width: 1920, height: 1080 },
    ]) {
      await page.setViewportSize(size);
      for (const index of [0, 1]) {
        await page.evaluate((i) => (window as any).select(i), index);
        await page.waitForFunction((w) => (document.getElementById('viewImg') as HTMLImageElement).naturalWidth === w, index ? 6000 : 4000);
        const { img, box, natural } = await geometry(page);
        const what = `${natural.w}×${natural.h} in ${size.width}×${size.height}`;
        // Inside the stage, touching it on one axis, with the photo's own proportions.
        expect(img.x, what).toBeGreaterThanOrEqual(box.x - 1);
        expect(img.y, what).toBeGreaterThanOrEqual(box.y - 1);
        expect(img.x + img.w, what).toBeLessThanOrEqual(box.x + box.w + 1);
        expect(img.y + img.h, what).toBeLessThanOrEqual(box.y + box.h + 1);
        expect(Math.max(img.w / box.w, img.h / box.h), what).toBeCloseTo(1, 2);
        expect(img.w / img.h, what).toBeCloseTo(natural.w / natural.h, 2);
      }
    }
  });
});

test.describe('viewer zoom', () => {
  for (const dpr of [1, 2]) {
    test(`Zoom to 100% puts one image pixel on one device pixel (device scale ${dpr})`, async ({ browser }) => {
      const context = await browser.newContext({ deviceScaleFactor: dpr, viewport: { width: 1440, height: 900 } });
      const page = await context.newPage();
      await openStudio(page);
      await addPhoto(page, 2400, 1600);
      expect(await zlevel(page)).toBe('100%');
      // The host's menu script, exactly.
      expect(await g(page, '(window.ztZoomActual && window.ztZoomActual()) || (window.resetZoom && window.resetZoom())')).toBe(true);
      const { img, natural } = await geometry(page);
      expect(Math.abs(img.w * dpr - natural.w)).toBeLessThanOrEqual(1);
      expect(Math.abs(img.h * dpr - natural.h)).toBeLessThanOrEqual(1);
      // It reads the factor back from the real transform: a second call changes nothing.
      const level = await zlevel(page);
      expect(Number(level!.replace('%', ''))).toBeGreaterThan(100);
      await page.evaluate(() => (window as any).ztZoomActual());
      expect(await zlevel(page)).toBe(level);
      expect(Math.abs((await geometry(page)).img.w * dpr - natural.w)).toBeLessThanOrEqual(1);
      await context.close();
    });
  }

  test('a 24-megapixel portrait in a small window stops at 800 %', async ({ page }) => {
    await page.setViewportSize({ width: 1000, height: 640 });
    await openStudio(page);
    await addPhoto(page, 4000, 6000);
    expect(await g(page, 'window.ztZoomActual()')).toBe(true);
    expect(await zlevel(page)).toBe('800%');
  });

  test('zoom goes below fit, within 5 % to 1200 % of true scale, and back to fit', async ({ page }) => {
    await openStudio(page);
    await addPhoto(page, 2400, 1600);
    const fitted = await geometry(page);
    await page.evaluate(() => (window as any).zoomBy(0.8));
    expect(await zlevel(page)).toBe('80%');
    expect((await geometry(page)).img.w).toBeCloseTo(fitted.img.w * 0.8, 0);
    const trueScale = async (): Promise<number> => {
      const { img, natural, dpr } = await geometry(page);
      return (img.w * dpr) / natural.w;
    };
    await page.evaluate(() => (window as any).zoomBy(0.0001));
    expect(await trueScale()).toBeCloseTo(0.05, 3);
    await page.evaluate(() => (window as any).zoomBy(1e6));
    expect(await trueScale()).toBeCloseTo(12, 1);
    // The View menu's scripts and the keys.
    await page.evaluate('window.resetZoom && window.resetZoom()');
    expect(await zlevel(page)).toBe('100%');
    await page.evaluate('window.zoomBy && window.zoomBy(1.25)');
    expect(await zlevel(page)).toBe('125%');
    await page.keyboard.press('Control+Minus');
    expect(await zlevel(page)).toBe('100%');
    await page.keyboard.press('Control+Equal');
    expect(await zlevel(page)).toBe('125%');
    await page.keyboard.press('g');
    expect(await zlevel(page)).toBe('100%');
    expect(await g(page, "document.querySelector('#stage .frame').style.transform")).toBe('');
  });

  test('an edit keeps the zoom; opening another photo starts fitted', async ({ page }) => {
    await openStudio(page);
    await addPhoto(page, 1200, 800, 'a.jpg');
    await addPhoto(page, 1600, 900, 'b.jpg');
    await page.evaluate(() => (window as any).zoomBy(2));
    await page.evaluate(async () => {
      const w = window as any;
      const c = document.createElement('canvas');
      c.width = 1600;
      c.height = 900;
      w.ZT.ztCommit(w.lib[w.active], c, 'probe');
    });
    await expect.poll(() => g(page, 'window.lib[window.active].hi')).toBe(1);
    await page.waitForFunction(() => (document.getElementById('viewImg') as HTMLImageElement).complete);
    expect(await zlevel(page)).toBe('200%');
    await page.keyboard.press('ArrowLeft');
    await page.waitForFunction(() => (document.getElementById('viewImg') as HTMLImageElement).naturalWidth === 1200);
    expect(await zlevel(page)).toBe('100%');
  });

  test('without a photo the 1:1 script falls back to fit', async ({ page }) => {
    await openStudio(page);
    expect(await g(page, 'window.ztZoomActual()')).toBe(false);
    await page.evaluate('(window.ztZoomActual && window.ztZoomActual()) || (window.resetZoom && window.resetZoom())');
    expect(await zlevel(page)).toBe('100%');
  });

  test('the photo in the viewer cannot be dragged out (it would come back as a copy)', async ({ page }) => {
    await openStudio(page);
    await addPhoto(page, 1200, 800);
    await page.evaluate(() => {
      (window as any).__drags = [];
      document.addEventListener('dragstart', (e) => (window as any).__drags.push(e.defaultPrevented), false);
    });
    const box = (await page.locator('#viewImg').boundingBox())!;
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await page.mouse.down();
    await page.mouse.move(box.x + 20, box.y + box.height + 80, { steps: 8 });
    await page.mouse.up();
    expect(await g(page, 'document.getElementById("viewImg").draggable')).toBe(false);
    expect(await g<boolean[]>(page, 'window.__drags')).not.toContain(false);
    expect(await g(page, 'window.lib.length')).toBe(1);
  });
});
