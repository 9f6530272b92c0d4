import { expect, test } from '@playwright/test';
import { importPhotos, openStudio, photos } from './support/studio';

// Chrome labels follow the base language the user chose; messages of the
// studio core are Vietnamese in both until their translation tables exist.
for (const c of [
  { lang: 'vi', menu: ['Nhập ảnh', 'Nhập thư mục'], reset: 'Đặt lại hiệu ứng màu', title: 'Chỉnh màu' },
  { lang: 'en', menu: ['Import Image', 'Import Folder'], reset: 'Reset All Color Effects', title: 'Color Adjustments' },
]) {
  test(`base language ${c.lang}: menus and the panel title in it, core messages in Vietnamese`, async ({ page }) => {
    await page.addInitScript((code) => localStorage.setItem('norvik_lang', code), c.lang);
    await openStudio(page);
    expect(await page.$$eval('#menuImport [data-i18n]', (els) => els.map((e) => e.textContent))).toEqual(c.menu);
    await expect(page.locator('#menuReset [data-i18n="menu.resetColor"]')).toHaveText(c.reset);
    await importPhotos(page, photos(1));
    await expect(page.locator('#toasts')).toContainText('Đã nhập 1 ảnh');
    await page.evaluate(() => (window as any).setTool('color'));
    await expect(page.locator('#panelTitle')).toHaveText(c.title);
    // Tooltips stay English: the translation layers find them by that text.
    await expect(page.locator('#editRail [data-tool="color"]')).toHaveAttribute('title', 'Color Adjustments (E)');
    await expect(page.locator('.dock-panel#dock-history .dock-head span').first()).toHaveText('History');
  });
}
