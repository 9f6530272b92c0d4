// The page's seams: live edits, coalesced redraws, the History list following
// the open photo, and the reset commands' number labels.
import { expect, test, type Page } from '@playwright/test';
import { g, importPhotos, openStudio, photos } from './support/studio';

/** A live family whose renders wait until the test lets them finish. */
async function gatedFamily(page: Page): Promise<void> {
  await page.evaluate(() => {
    const w = window as any;
    w.__val = 0;
    w.__gates = [];
    w.__fam = new w.ZT.LiveFamily({
      baseKey: '_tbase',
      onKey: '_tOn',
      debounceMs: 0,
      isNeutral: () => w.__val === 0,
      render: (base: Blob) => new Promise((res) => w.__gates.push(() => res(new Blob([base, String(w.__val)], { type: 'image/png' })))),
    });
  });
}
const release = (page: Page) => page.evaluate(() => (window as any).__gates.shift()());

test.describe('seams of the page core', () => {
  test.beforeEach(async ({ page }) => {
    await openStudio(page);
    await importPhotos(page, photos(2));
    await page.evaluate(() => (window as any).select(0));
  });

  test('a live edit dragged back to neutral while its first render runs leaves the photo alone', async ({ page }) => {
    await gatedFamily(page);
    await page.evaluate(() => {
      const w = window as any;
      w.__val = 30;
      w.__fam.touch();
      w.__val = 0;
      w.__fam.touch();
    });
    await release(page);
    await page.waitForTimeout(50);
    expect(await g(page, '[window.lib[0].hist.length, window.lib[0].hi, window.lib[0].edited]')).toEqual([1, 0, false]);
  });

  test('a step pushed during a live edit survives the next slider move', async ({ page }) => {
    await gatedFamily(page);
    await page.evaluate(() => {
      const w = window as any;
      w.__val = 10;
      w.__fam.touch();
    });
    await release(page);
    await expect.poll(() => g(page, 'window.lib[0].hist.length')).toBe(2);
    await page.evaluate(() => {
      const w = window as any;
      w.__pushed = new Blob(['batch'], { type: 'image/png' });
      w.setBlob(0, w.__pushed);
      w.__val = 20;
      w.__fam.touch();
    });
    await release(page);
    await expect.poll(() => g(page, 'window.lib[0].hist.length')).toBe(4);
    expect(await g(page, 'window.lib[0].hist[2] === window.__pushed')).toBe(true);
  });

  test('many redraw requests in one frame redraw once', async ({ page }) => {
    const counts = await page.evaluate(async () => {
      const w = window as any;
      const n = { strip: 0, view: 0 };
      const strip = w.renderStrip;
      const view = w.renderView;
      w.renderStrip = () => (n.strip++, strip());
      w.renderView = () => (n.view++, view());
      for (let k = 0; k < 50; k++) w.ZT.invalidate({ strip: true, view: k % 2 === 0 });
      await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
      return n;
    });
    expect(counts).toEqual({ strip: 1, view: 1 });
  });

  test('the History list follows imports and deletes, and empties with the library', async ({ page }) => {
    await page.evaluate(() => {
      const w = window as any;
      for (let k = 1; k <= 3; k++) w.setBlob(0, new Blob([String(k)], { type: 'image/png' }));
    });
    await page.click('#dockBar [data-dock=history]');
    await expect(page.locator('#histList .hist-row')).toHaveCount(4);
    // A new import opens the new photo: its list has only the original, so no stale row can jump it.
    await importPhotos(page, photos(3).slice(2));
    await expect(page.locator('#histList .hist-row')).toHaveCount(1);
    await page.evaluate(() => (window as any).delImage((window as any).active));
    await expect.poll(() => g(page, 'window.active')).toBe(1);
    await expect(page.locator('#histList .hist-row')).toHaveCount(1);
    await page.evaluate(() => {
      const w = window as any;
      while (w.lib.length) w.delImage(0);
    });
    await expect(page.locator('#histList')).toHaveText('Chọn ảnh trước');
  });

  test('the reset commands put the number beside every slider back', async ({ page }) => {
    await page.evaluate(() => {
      const sec = document.getElementById('sub-retouch')!;
      // The portrait panel's own sliders (hidden until their rows exist), with labels of this test's when they have none.
      for (const [id, label] of [['s-smooth', 'v-smooth'], ['pf-slim', 'v-pf-slim']]) {
        if (!document.getElementById(id)) sec.insertAdjacentHTML('beforeend', `<input type="range" id="${id}" min="0" max="100" value="0">`);
        if (!document.getElementById(label)) sec.insertAdjacentHTML('beforeend', `<span id="${label}">0</span>`);
      }
      const w = window as any;
      for (const [id, v] of [['s-smooth', '40'], ['pf-slim', '25']]) {
        const el = document.getElementById(id) as HTMLInputElement;
        el.value = v;
        w.ZT.paintRange(el);
      }
    });
    expect(await g(page, "[document.getElementById('v-smooth').textContent, document.getElementById('v-pf-slim').textContent]")).toEqual(['40', '25']);
    await page.evaluate(() => (window as any).ztResetPortraitSliders());
    expect(await g(page, "[document.getElementById('v-smooth').textContent, document.getElementById('v-pf-slim').textContent]")).toEqual(['0', '0']);
  });
});
