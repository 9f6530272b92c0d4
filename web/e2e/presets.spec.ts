import { expect, test, type Page } from '@playwright/test';
import { g, importPhotos, openStudio, photos } from './support/studio';
import { recordForms } from './support/forms';
import { startStub, type Stub } from './support/stub-server';

async function slide(page: Page, id: string, v: number): Promise<void> {
  await page.evaluate(
    ({ id, v }) => {
      const el = document.getElementById(id) as HTMLInputElement;
      el.value = String(v);
      el.dispatchEvent(new Event('input', { bubbles: true }));
      el.dispatchEvent(new Event('change', { bubbles: true }));
    },
    { id, v },
  );
}

async function openPresets(page: Page, tab: 'rec' | 'mine'): Promise<void> {
  if (!(await page.locator('#dock-presets').isVisible())) await page.click('#dockBar [data-dock=presets]');
  await page.click(`#dock-presets .pv-tab[data-tab=${tab}]`);
}

test.describe('user presets', () => {
  test.skip(!process.env.NORVAN_E2E_API, 'norvan-server is not built');

  test('two presets from the dialog survive a reload under their groups, apply to another photo and delete', async ({ page }) => {
    await openStudio(page);
    await importPhotos(page, photos(2));
    await slide(page, 's-exposure', 30);
    await expect.poll(() => g<number>(page, 'window.lib[0].hist.length')).toBe(2);

    // First: Colour ticked, filed under a new group.
    await page.click('#btnSavePreset');
    await expect(page.locator('#np-name')).toHaveValue('Untitled Preset(1)');
    await page.click('.np-grp[data-code=color] input');
    await page.selectOption('#np-group', { label: 'Create New Group' });
    await page.click('#np-gok');
    await expect(page.locator('#toasts')).toContainText('Enter a group name');
    await page.fill('#np-gname', 'Cưới');
    await page.keyboard.press('Enter');
    await expect(page.locator('#np-group')).toHaveValue('Cưới');
    await page.selectOption('#np-type', 'color');
    await page.click('#np-save');
    await expect(page.locator('#toasts')).toContainText('Saved “Untitled Preset(1)” — Color Adjustments');

    // Second: Portrait alone has nothing to save; with Colour it saves, ungrouped.
    await page.click('#btnSavePreset');
    await expect(page.locator('#np-name')).toHaveValue('Untitled Preset(2)');
    await page.click('#np-save');
    await expect(page.locator('#toasts')).toContainText('Nothing to save');
    await page.click('.np-grp[data-code=color] input');
    await page.click('#np-save');
    await expect(page.locator('#newPreset')).toHaveCount(0);

    await page.reload();
    await page.waitForSelector('body[data-ready="1"]', { state: 'attached' });
    const stored = JSON.parse((await g<string>(page, "localStorage.getItem('pervia_presets')"))!);
    expect(stored).toHaveLength(2);
    expect(stored[0]).toMatchObject({ name: 'Untitled Preset(1)', group: 'Cưới', ptype: 'color', nhom: ['color', 'portrait'], con: {}, vals: { exposure: 30, contrast: 0 } });
    expect(stored[0].look.layer.exposure).toBe(30);
    expect(stored[0].look.gen.color['s-exposure']).toBeUndefined();
    expect(stored[0].look.gen.color.r['s-exposure']).toBe('30');
    expect(new Date(stored[0].ts).toISOString()).toBe(stored[0].ts);
    expect(stored[1]).toMatchObject({ name: 'Untitled Preset(2)', group: '', ptype: 'portrait' });
    expect(JSON.parse((await g<string>(page, "localStorage.getItem('norvan_preset_groups')"))!)).toEqual(['Cưới']);

    await importPhotos(page, photos(1));
    await page.evaluate(() => (window as any).setMode('edit'));
    await openPresets(page, 'mine');
    const mine = page.locator('#dock-presets .pv-mine');
    await expect(mine.locator('.pv-grp-head')).toHaveText(['Cưới', 'Ungrouped']);
    await expect(mine.locator('.pv-mine-item .pv-name')).toHaveText(['Untitled Preset(1)', 'Untitled Preset(2)']);
    await expect(mine.locator('.pv-mine-item').first().locator('.pv-badge')).toHaveText('Color');

    const open = await g<number>(page, 'window.active');
    const steps = await g<number>(page, `window.lib[${open}].hist.length`);
    await mine.locator('.pv-mine-item').first().click();
    await expect(page.locator('#toasts')).toContainText('Applied preset “Untitled Preset(1)”');
    expect(await g<string>(page, "document.getElementById('s-exposure').value")).toBe('30');
    expect(await g<number>(page, `window.lib[${open}].hist.length`)).toBe(steps + 1);

    // Deleted from the dock: both lists follow the store.
    await mine.locator('.pv-mine-item').first().locator('.pv-del').click();
    await page.click('.ui-modal .btn.primary');
    await expect(page.locator('#toasts')).toContainText('Đã xoá preset');
    await expect(mine.locator('.pv-mine-item .pv-name')).toHaveText(['Untitled Preset(2)']);
    await page.click('#btnSavePreset');
    await expect(page.locator('#np-name')).toHaveValue('Untitled Preset(1)');
  });

  test('a delete confirmed after another save removes the preset that was asked about', async ({ page }) => {
    await openStudio(page);
    await page.evaluate(() => localStorage.setItem('pervia_presets', JSON.stringify([{ name: 'A', vals: {} }, { name: 'B', vals: {} }])));
    await page.evaluate(() => (window as any).renderPresetsLeft());
    const asked = page.evaluate(() => (window as any).delPreset(1));
    await expect(page.locator('.ui-modal-msg')).toHaveText('Xoá preset «B»?');
    // Meanwhile another window saves a preset in front of it.
    await page.evaluate(() => localStorage.setItem('pervia_presets', JSON.stringify([{ name: 'Z', vals: {} }, { name: 'A', vals: {} }, { name: 'B', vals: {} }])));
    await page.click('.ui-modal .btn.primary');
    await asked;
    expect(JSON.parse((await g<string>(page, "localStorage.getItem('pervia_presets')"))!).map((p: { name: string }) => p.name)).toEqual(['Z', 'A']);
  });

  test('an unreadable store keeps its text when a quick save writes the store again', async ({ page }) => {
    await openStudio(page);
    await page.evaluate(() => localStorage.setItem('pervia_presets', '[{"name":"Old","vals":{}}, trailing'));
    await importPhotos(page, photos(1));
    await page.click('#dockBar [data-dock=presets]');
    await page.click('#dock-presets .pv-quick');
    await page.fill('.ui-modal-input', 'Fresh');
    await page.keyboard.press('Enter');
    await expect(page.locator('#toasts')).toContainText('Đã lưu preset «Fresh»');
    const kept = await page.evaluate(() => Object.keys(localStorage).filter((k) => k.startsWith('pervia_presets_unreadable_')).map((k) => localStorage.getItem(k)));
    expect(kept).toEqual(['[{"name":"Old","vals":{}}, trailing']);
    expect(JSON.parse((await g<string>(page, "localStorage.getItem('pervia_presets')"))!)).toEqual([{ name: 'Fresh', vals: { exposure: '0', contrast: '0', highlights: '0', shadows: '0', temperature: '0', tint: '0', saturation: '0', vibrance: '0' } }]);
  });
});

test.describe('recommended looks', () => {
  test('Velvet gives a grey image within one level of the formula, alpha kept, one step per click', async ({ page }) => {
    await openStudio(page);
    // A colour photo with a half-transparent band.
    await page.evaluate(async () => {
      const c = new OffscreenCanvas(48, 32);
      const x = c.getContext('2d')!;
      const d = x.createImageData(48, 32);
      for (let i = 0; i < 48 * 32; i++) {
        d.data[i * 4] = (i * 37) & 255;
        d.data[i * 4 + 1] = (i * 13 + 40) & 255;
        d.data[i * 4 + 2] = (i * 91 + 200) & 255;
        d.data[i * 4 + 3] = i < 48 * 4 ? 128 : 255;
      }
      x.putImageData(d, 0, 0);
      const blob = await c.convertToBlob({ type: 'image/png' });
      await (window as any).addImages([new File([blob], 'colour.png', { type: 'image/png' })]);
    });
    await openPresets(page, 'rec');
    await page.click('#dock-presets [data-rec="Velvet"]');
    await expect(page.locator('#toasts')).toContainText('Applied Velvet');
    expect(await g<number>(page, 'window.lib[0].hist.length')).toBe(2);
    const worst = await page.evaluate(async () => {
      const w = window as any;
      const px = async (b: Blob) => {
        const bmp = await createImageBitmap(b, { premultiplyAlpha: 'none', colorSpaceConversion: 'none' });
        const c = new OffscreenCanvas(bmp.width, bmp.height);
        const x = c.getContext('2d')!;
        x.drawImage(bmp, 0, 0);
        return x.getImageData(0, 0, bmp.width, bmp.height).data;
      };
      const a = await px(w.lib[0].hist[0]);
      const b = await px(w.lib[0].hist[1]);
      // Velvet: mono, ct 0.10, fd 0.14, ex -0.02, computed here on its own.
      const E = -0.02 * 255 * 0.5, C = 1.1, F = 0.14 * 255 * 0.22;
      let diff = 0, grey = true, alpha = true;
      for (let i = 0; i < a.length; i += 4) {
        if (a[i + 3] !== 255) {
          alpha &&= b[i + 3] === a[i + 3];
          continue;
        }
        const ch = [0, 1, 2].map((k) => (a[i + k]! + E - 128) * C + 128);
        let L = 0.299 * ch[0]! + 0.587 * ch[1]! + 0.114 * ch[2]!;
        L += (255 - L) * F / 255;
        const want = Math.min(255, Math.max(0, L));
        diff = Math.max(diff, Math.abs(b[i]! - want));
        grey &&= b[i] === b[i + 1] && b[i] === b[i + 2];
      }
      return { diff, grey, alpha };
    });
    expect(worst.grey).toBe(true);
    expect(worst.alpha).toBe(true);
    expect(worst.diff).toBeLessThanOrEqual(1);
    // Applied twice it compounds: a second step from the first.
    await page.click('#dock-presets [data-rec="Velvet"]');
    await expect.poll(() => g<number>(page, 'window.lib[0].hist.length')).toBe(3);
    // A click raised by script does nothing.
    await page.evaluate(() => (document.querySelector('#dock-presets [data-rec="Velvet"]') as HTMLElement).click());
    await page.waitForTimeout(300);
    expect(await g<number>(page, 'window.lib[0].hist.length')).toBe(3);
  });
});

test.describe('studio retouch presets', () => {
  let stub: Stub;
  test.beforeEach(async () => {
    stub = await startStub(new URL(process.env.NORVAN_E2E_PAGE!).origin);
  });
  test.afterEach(async () => {
    await stub.close();
  });

  test('"Cưới" sends /retouch with its values, then one /adjust; a failed /retouch stops there', async ({ page }) => {
    const forms = recordForms(page, stub.url);
    await openStudio(page, stub.url);
    await importPhotos(page, photos(1));
    await openPresets(page, 'rec');
    // The stub answers /presets-vn with an image: the page's own copy is used.
    await page.click('#dock-presets [data-studio=cuoi]');
    await expect(page.locator('#toasts')).toContainText('Đã áp preset “Cưới”');
    const posts = forms.filter((f) => f.path === '/retouch' || f.path === '/adjust');
    expect(posts.map((f) => f.path)).toEqual(['/retouch', '/adjust']);
    const radius = (await g<string | null>(page, "document.getElementById('s-radius')?.value ?? null")) ?? '6';
    expect(posts[0]!.fields).toEqual({ file: '<file>', amount: '0.85', radius, mode: 'ai', smooth: '0.50' });
    expect(posts[1]!.fields).toEqual({ file: '<file>', temperature: '10', tint: '4', contrast: '8' });
    expect(await g<number>(page, 'window.lib[0].hist.length')).toBe(3);
    // The skin sliders show the preset; the light ones went back to 0 with the commit (the image holds them).
    expect(await g<string | null>(page, "document.getElementById('s-smooth')?.value ?? '70'")).toBe('70');
    expect(await g<string>(page, "document.getElementById('s-temperature').value")).toBe('0');

    stub.on('/retouch', () => ({ status: 503, json: { error: 'busy' } }));
    forms.length = 0;
    await page.click('#dock-presets [data-studio=han_quoc]');
    await expect.poll(() => forms.some((f) => f.path === '/retouch')).toBe(true);
    await expect.poll(() => g<boolean>(page, 'window.labBusy'), { timeout: 20000 }).toBe(false);
    await page.waitForTimeout(500);
    expect(forms.some((f) => f.path === '/adjust')).toBe(false);
    expect(await g<number>(page, 'window.lib[0].hist.length')).toBe(3);
    expect(await page.locator('#toasts').textContent()).not.toContain('Hàn Quốc”');
  });

  test('a Portrait-only preset moves the sliders and the portrait panel renders it', async ({ page }) => {
    await openStudio(page, stub.url);
    await page.evaluate(() => localStorage.setItem('pervia_presets', JSON.stringify([{ name: 'Skin', group: '', ptype: 'portrait', nhom: ['portrait'], con: {}, look: { portrait: { r: { 's-smooth': ['40', null] }, c: {} } }, vals: {}, ts: '2026-12-15T10:00:00.000Z' }])));
    await importPhotos(page, photos(1));
    await page.evaluate(() => (window as any).setTool('retouch'));
    const before = stub.hits.get('/retouch') ?? 0;
    await page.evaluate(() => (window as any).applyPreset(0));
    await expect(page.locator('#toasts')).toContainText('Applied preset “Skin”', { timeout: 20000 });
    expect(await g<string>(page, "document.getElementById('s-smooth').value")).toBe('40');
    expect(stub.hits.get('/retouch') ?? 0).toBeGreaterThan(before);
  });
});
