import { expect, test } from '@playwright/test';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { g, importPhotos, openStudio, photos } from './support/studio';

const photoDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..', 'fixtures', 'photos');

test.describe('image library', () => {
  test.beforeEach(async ({ page }) => {
    await openStudio(page);
  });

  test('importing three photos gives three tiles, opens the first and switches to the editor', async ({ page }) => {
    await importPhotos(page, photos(3));
    await expect(page.locator('#strip .tile:not(.plus)')).toHaveCount(3);
    await expect(page.locator('#toasts')).toContainText('Đã nhập 3 ảnh');
    expect(await g(page, 'window.active')).toBe(0);
    expect(await g(page, 'window.mode')).toBe('edit');
    await expect(page.locator('body')).toHaveAttribute('data-mode', 'edit');
    await expect(page.locator('#strip .tile.open')).toHaveCount(1);
    expect(await g(page, 'window.lib.map((r) => [r.hi, r.hist.length, r.edited, r.rating, r.url !== r.origUrl])')).toEqual([
      [0, 1, false, 0, true],
      [0, 1, false, 0, true],
      [0, 1, false, 0, true],
    ]);
  });

  test('navigation wraps around both ends', async ({ page }) => {
    await importPhotos(page, photos(3));
    await page.evaluate(() => (window as any).nav(-1));
    expect(await g(page, 'window.active')).toBe(2);
    await page.evaluate(() => (window as any).nav(1));
    expect(await g(page, 'window.active')).toBe(0);
    await page.click('#navNext');
    expect(await g(page, 'window.active')).toBe(1);
  });

  test('a deleted photo goes to the trash and comes back at its place', async ({ page }) => {
    await importPhotos(page, photos(4));
    const names = await g<string[]>(page, 'window.lib.map((r) => r.name)');
    await page.evaluate(() => {
      const w = window as any;
      w.toggleSel(0);
      w.toggleSel(2);
      w.toggleSel(3);
      w.select(1);
      w.delImage(1);
    });
    await expect(page.locator('#toasts')).toContainText('Đã chuyển vào Thùng rác');
    expect(await g(page, '[...window.sel].sort()')).toEqual([0, 1, 2]);
    expect(await g(page, 'window.active')).toBe(1);
    expect(await g(page, 'window.lib.length')).toBe(3);
    await page.evaluate(() => (window as any).setMode('library'));
    await page.click('#libRail [data-lib=myspace]');
    await expect(page.locator('#trashList .trash-row')).toHaveCount(1);
    await page.getByRole('button', { name: 'Khôi phục' }).click();
    await expect(page.locator('#toasts')).toContainText('Đã khôi phục ảnh');
    expect(await g(page, 'window.lib.map((r) => r.name)')).toEqual(names);
    expect(await g(page, 'window.active')).toBe(1);
    expect(await g(page, 'window.trash.length')).toBe(0);
  });

  test('deleting the only photo empties the library and returns to the library screen', async ({ page }) => {
    await importPhotos(page, photos(1));
    await page.evaluate(() => (window as any).delImage(0));
    expect(await g(page, 'window.active')).toBe(-1);
    await expect(page.locator('body')).toHaveAttribute('data-mode', 'library');
    await expect(page.locator('#tabEdit')).toHaveClass(/disabled/);
    await page.click('#tabEdit');
    await expect(page.locator('#toasts')).toContainText('Nhập ảnh trước đã');
    await expect(page.locator('#strip')).toContainText('Chưa có ảnh');
  });

  test('importing while photo 2 of 5 is open keeps its values and opens the first new photo', async ({ page }) => {
    await importPhotos(page, photos(5));
    await page.evaluate(() => (window as any).select(1));
    await page.locator('#s-smooth').evaluate((el) => ((el as HTMLInputElement).value = '40'));
    await page.evaluate(() => (window as any).setMode('library'));
    await importPhotos(page, photos(3));
    expect(await g(page, '[window.lib.length, window.active, window.mode, window.lib[1].miscVals["s-smooth"]]')).toEqual([8, 5, 'edit', '40']);
    expect(await page.locator('#s-smooth').inputValue()).toBe('0');
  });

  test('the same file imported twice gives two independent records', async ({ page }) => {
    const one = photos(1);
    await importPhotos(page, one);
    await importPhotos(page, one);
    await page.evaluate(() => (window as any).setBlob(0, new Blob(['x'], { type: 'image/png' })));
    expect(await g(page, 'window.lib.map((r) => r.hist.length)')).toEqual([2, 1]);
  });

  test('a restored photo goes back to its index, or to the end when the library got shorter', async ({ page }) => {
    await importPhotos(page, photos(5));
    await page.evaluate(() => {
      const w = window as any;
      w.lib.forEach((r: any, i: number) => (r.name = 'p' + i));
      w.delImage(1);
      w.delImage(0);
      w.delImage(0);
      w.delImage(0);
    });
    expect(await g(page, 'window.lib.map((r) => r.name)')).toEqual(['p4']);
    await page.evaluate(() => (window as any).restoreTrash(0));
    expect(await g(page, '[window.lib.map((r) => r.name), window.active]')).toEqual([['p4', 'p1'], 1]);
  });

  test('purging asks first; emptying the trash removes everything', async ({ page }) => {
    await importPhotos(page, photos(3));
    await page.evaluate(() => {
      const w = window as any;
      w.delImage(0);
      w.delImage(0);
    });
    const purge = page.evaluate(() => (window as any).purgeTrash(0));
    await expect(page.locator('.ui-modal-msg')).toHaveText('Xoá vĩnh viễn ảnh này?');
    await page.keyboard.press('Escape');
    await purge;
    expect(await g(page, 'window.trash.length')).toBe(2);
    const empty = page.evaluate(() => (window as any).emptyTrash());
    await expect(page.locator('.ui-modal-msg')).toHaveText('Xoá vĩnh viễn toàn bộ thùng rác?');
    await page.getByRole('button', { name: 'Đồng ý' }).click();
    await empty;
    await expect(page.locator('#toasts')).toContainText('Đã dọn thùng rác');
    expect(await g(page, 'window.trash.length')).toBe(0);
    await page.evaluate(() => (window as any).purgeTrash(0));
    await expect(page.locator('.ui-modal-back')).toHaveCount(0);
  });

  test('a chosen folder imports its images only', async ({ page }) => {
    await page.setInputFiles('#folderInput', photoDir);
    await expect(page.locator('#toasts')).toContainText(/Đã nhập \d+ ảnh từ thư mục/);
    const names = await g<string[]>(page, 'window.lib.map((r) => r.name)');
    expect(names.length).toBeGreaterThan(0);
    expect(names.every((n) => /\.(png|jpe?g)$/i.test(n))).toBe(true);
  });

  test('the automatic retouch runs once on opening an unedited photo whose slider asks for it', async ({ page }) => {
    await page.evaluate(() => {
      const w = window as any;
      w.__auto = [];
      w.runSkinRetouch = () => w.__auto.push(w.active);
    });
    await importPhotos(page, photos(2));
    await page.locator('#s-master').evaluate((el) => ((el as HTMLInputElement).value = '50'));
    await page.evaluate(() => (window as any).select(1));
    await page.waitForTimeout(300);
    expect(await g(page, 'window.__auto')).toEqual([]);
    await page.evaluate(() => (window as any).select(0));
    await expect.poll(() => g(page, 'window.__auto')).toEqual([0]);
    await page.evaluate(() => (window as any).select(1));
    await page.evaluate(() => (window as any).select(0));
    await page.waitForTimeout(300);
    expect(await g(page, 'window.__auto')).toEqual([0]);
  });

  test('rating the same number twice clears it', async ({ page }) => {
    await importPhotos(page, photos(1));
    await page.click('#stars .star[data-n="3"]');
    await expect(page.locator('#toasts')).toContainText('Chấm 3 sao');
    await page.click('#stars .star[data-n="3"]');
    await expect(page.locator('#toasts')).toContainText('Bỏ sao');
    expect(await g(page, 'window.lib[0].rating')).toBe(0);
  });

  test('screenshots of both modes', async ({ page }, info) => {
    await page.screenshot({ path: info.outputPath('library-empty.png') });
    await importPhotos(page, photos(6));
    await page.waitForTimeout(300);
    await page.screenshot({ path: info.outputPath('edit.png') });
    await page.evaluate(() => (window as any).setMode('library'));
    await page.waitForTimeout(300);
    await page.screenshot({ path: info.outputPath('library.png') });
  });
});
