import { expect, test, type Page } from '@playwright/test';
import { g, importPhotos, openStudio, photos } from './support/studio';
import { startStub, type Stub } from './support/stub-server';

/**
 * Puts a few controls where their panels will put them: named sliders in the
 * portrait and colour panels, a panel-only slider, a drop-down, a loose slider
 * outside the panels and an application-level slider. Counts input events so
 * a test can tell a quiet restore from a reset.
 */
async function addControls(page: Page): Promise<void> {
  await page.evaluate(() => {
    const w = window as any;
    const add = (parent: string, html: string) => document.getElementById(parent)!.insertAdjacentHTML('beforeend', html);
    // The portrait panel has its own skin sliders (hidden until their rows exist); the labels are this test's.
    const ensure = (id: string, label: string, html: string) =>
      document.getElementById(id) ? add('sub-retouch', `<span id="${label}">${(document.getElementById(id) as HTMLInputElement).value}</span>`) : add('sub-retouch', html);
    ensure('s-smooth', 'v-smooth', '<div class="row"><label>Mịn da</label><span class="val" id="v-smooth">0</span><input type="range" id="s-smooth" min="0" max="100" value="0"></div>');
    ensure('s-radius', 'v-radius', '<div class="row"><label>Bán kính</label><span class="val" id="v-radius">12</span><input type="range" id="s-radius" min="1" max="40" value="12"></div>');
    add('sub-retouch', '<input type="range" id="pt-only" min="0" max="100" value="5">');
    // The colour panel has its own Exposure slider; the label is this test's.
    add('sub-color', '<span id="v-cb-exp">0</span>' + (document.getElementById('cb-exp') ? '' : '<input type="range" id="cb-exp" min="-100" max="100" value="0">'));
    add('sub-color', '<select id="lookSel"><option>Không</option><option>Ấm</option><option>Lạnh</option></select>');
    add('sub-color', '<input type="checkbox" id="hsToggle">');
    add('viewer', '<input type="range" id="crop-ang" min="-45" max="45" value="0" data-base="0">');
    add('viewer', '<input type="range" id="s-brush" min="1" max="200" value="30">');
    w.__inputs = 0;
    document.addEventListener('input', () => w.__inputs++, true);
  });
}

const val = (page: Page, id: string) => page.locator('#' + id).inputValue();

async function setVal(page: Page, id: string, v: string): Promise<void> {
  await page.locator('#' + id).evaluate((el, v) => {
    (el as HTMLInputElement).value = v;
  }, v);
}

test.describe('per-photo settings', () => {
  test.beforeEach(async ({ page }) => {
    await openStudio(page);
    await addControls(page);
    await importPhotos(page, photos(2));
    await page.evaluate(() => (window as any).select(0));
  });

  test('values follow the photo; restoring fires no input events and adds no step', async ({ page }) => {
    await setVal(page, 's-smooth', '40');
    await setVal(page, 'pt-only', '70');
    await setVal(page, 'crop-ang', '12');
    await setVal(page, 's-brush', '99');
    await page.locator('#lookSel').selectOption({ label: 'Ấm' });
    await page.locator('#hsToggle').check();
    await page.evaluate(() => ((window as any).__inputs = 0));

    await page.evaluate(() => (window as any).select(1));
    expect([await val(page, 's-smooth'), await val(page, 'pt-only'), await val(page, 'crop-ang')]).toEqual(['0', '5', '0']);
    await expect(page.locator('#v-smooth')).toHaveText('0');
    expect(await page.locator('#lookSel').evaluate((s) => (s as HTMLSelectElement).selectedOptions[0]!.text)).toBe('Không');
    expect(await page.locator('#hsToggle').isChecked()).toBe(false);
    expect(await val(page, 's-brush')).toBe('99');

    await page.evaluate(() => (window as any).nav(-1));
    expect([await val(page, 's-smooth'), await val(page, 'pt-only'), await val(page, 'crop-ang')]).toEqual(['40', '70', '12']);
    await expect(page.locator('#v-smooth')).toHaveText('40');
    expect(await page.locator('#lookSel').evaluate((s) => (s as HTMLSelectElement).selectedOptions[0]!.text)).toBe('Ấm');
    expect(await page.locator('#hsToggle').isChecked()).toBe(true);
    expect(await val(page, 's-brush')).toBe('99');
    expect(await g(page, '[window.__inputs, window.lib[0].hist.length, window.lib[1].hist.length]')).toEqual([0, 1, 1]);
  });

  test('undo and jump restore the named values of each step; panel-only sliders keep theirs', async ({ page }) => {
    const push = () => page.evaluate(() => (window as any).setBlob(0, new Blob(['x'], { type: 'image/png' })));
    await setVal(page, 's-smooth', '20');
    await push();
    await setVal(page, 's-smooth', '60');
    await setVal(page, 'cb-exp', '-30');
    await push();
    await setVal(page, 'pt-only', '88');
    await page.evaluate(() => (window as any).undo());
    expect([await val(page, 's-smooth'), await val(page, 'cb-exp')]).toEqual(['20', '0']);
    await page.evaluate(() => (window as any).undo());
    expect([await val(page, 's-smooth'), await val(page, 's-radius'), await val(page, 'cb-exp'), await val(page, 'pt-only')]).toEqual(['0', '12', '0', '88']);
    await page.evaluate(() => (window as any).jumpHistory(2));
    expect([await val(page, 's-smooth'), await val(page, 'cb-exp')]).toEqual(['60', '-30']);
    await expect(page.locator('#v-cb-exp')).toHaveText('-30');
  });

  test('reset of the portrait panel fires the events and tells the user', async ({ page }) => {
    await setVal(page, 's-smooth', '40');
    await page.evaluate(() => ((window as any).__inputs = 0));
    await page.click('[data-menu=menuReset] >> nth=0');
    await page.locator('#menuReset [data-act=resetPortrait]').click();
    await expect(page.locator('#toasts')).toContainText('Đã đặt lại thanh trượt: Chân dung');
    expect(await val(page, 's-smooth')).toBe('0');
    expect(await g(page, 'window.__inputs')).toBe(1);
  });

  test('a session-restored photo shows the values it was left with, drop-down included', async ({ page }) => {
    await page.locator('#lookSel').selectOption({ label: 'Lạnh' });
    await setVal(page, 's-smooth', '33');
    await page.evaluate(() => (window as any)._miscSaveCurrent());
    const saved = await page.evaluate(() => JSON.stringify({ m: (window as any).lib[0].miscVals, a: (window as any).lib[0]._allVals }));
    await page.evaluate((saved) => {
      const w = window as any;
      const s = JSON.parse(saved);
      w.select(1);
      w.lib[0].miscVals = s.m;
      w.lib[0]._allVals = s.a;
      w.active = 0;
      w._miscSyncPanelFromImage();
    }, saved);
    expect(await val(page, 's-smooth')).toBe('33');
    expect(await page.locator('#lookSel').evaluate((s) => (s as HTMLSelectElement).selectedOptions[0]!.text)).toBe('Lạnh');
    // A photo that kept only its named part still shows those values.
    await page.evaluate(() => {
      const w = window as any;
      w.lib[0]._allVals = null;
      w._miscSyncPanelFromImage();
    });
    expect([await val(page, 's-smooth'), await val(page, 'pt-only')]).toEqual(['33', '5']);
  });
});

test.describe('live steps', () => {
  let stub: Stub;
  test.beforeEach(async ({ page }) => {
    stub = await startStub(process.env.NORVAN_E2E_ORIGIN!);
    await openStudio(page, stub.url);
    await addControls(page);
    await importPhotos(page, photos(2));
  });
  test.afterEach(async () => stub.close());

  /** A skin-smoothing-like family on the s-smooth slider, rendered by the quiet request. */
  async function family(page: Page): Promise<void> {
    await page.evaluate(() => {
      const w = window as any;
      const sl = document.getElementById('s-smooth') as HTMLInputElement;
      w.__fam = new w.ZT.LiveFamily({
        baseKey: '_pbase',
        onKey: '_pliveOn',
        debounceMs: 240,
        isNeutral: () => Number(sl.value) === 0,
        render: (base: Blob) => {
          const f = new FormData();
          f.append('file', base, 'x.png');
          f.append('amount', sl.value);
          return w._cfetch('/retouch', f);
        },
      });
      sl.addEventListener('input', () => w.__fam.touch());
    });
  }

  const drag = (page: Page, v: number) =>
    page.locator('#s-smooth').evaluate((el, v) => {
      (el as HTMLInputElement).value = String(v);
      el.dispatchEvent(new Event('input', { bubbles: true }));
    }, v);

  test('twenty moves make one step rendered from the same base; back to 0 restores it without a request', async ({ page }) => {
    await family(page);
    const orig = await g<number>(page, 'window.lib[0].hist[0].size');
    for (let v = 1; v <= 20; v++) await drag(page, v * 3);
    await expect.poll(() => g(page, 'window.lib[0].hist.length')).toBe(2);
    await page.waitForTimeout(400);
    expect(await g(page, '[window.lib[0].hist.length, window.lib[0]._pliveOn, window.lib[0]._pbase === window.lib[0].hist[0]]')).toEqual([2, true, true]);
    const calls = stub.hits.get('/retouch') || 0;
    expect(calls).toBeGreaterThanOrEqual(1);
    expect(calls).toBeLessThanOrEqual(2);
    await drag(page, 0);
    expect(stub.hits.get('/retouch')).toBe(calls);
    expect(await g(page, '[window.lib[0].hist.length, window.lib[0].blob.size]')).toEqual([2, orig]);
  });

  test('a result committed during a live edit is kept: the next move makes a new step', async ({ page }) => {
    await family(page);
    await drag(page, 30);
    await expect.poll(() => g(page, 'window.lib[0].hist.length')).toBe(2);
    await page.evaluate(() => (window as any).commitBlob((window as any).lib[0], new Blob(['other'], { type: 'image/png' })));
    await drag(page, 60);
    await expect.poll(() => g(page, 'window.lib[0].hist.length')).toBe(4);
    expect(await g(page, 'window.lib[0].hist[2].size')).toBe(5);
  });

  test('the live edit ends when the photo changes; a later move starts a new step', async ({ page }) => {
    await family(page);
    await drag(page, 30);
    await expect.poll(() => g(page, 'window.lib[0].hist.length')).toBe(2);
    await page.evaluate(() => (window as any).select(1));
    expect(await g(page, '[window.lib[0]._pbase, window.lib[0]._pliveOn]')).toEqual([null, false]);
    await page.evaluate(() => (window as any).select(0));
    await drag(page, 50);
    await expect.poll(() => g(page, 'window.lib[0].hist.length')).toBe(3);
  });
});
