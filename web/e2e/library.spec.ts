import { expect, test } from '@playwright/test';
import { g, importPhotos, openStudio, photos } from './support/studio';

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
