import { expect, test } from '@playwright/test';
import { g, importPhotos, openStudio, photos } from './support/studio';

test.describe('workspace frame', () => {
  test.beforeEach(async ({ page }) => {
    await openStudio(page);
  });

  for (const [asked, shown] of [
    ['crop', 'croprot'],
    ['light', 'color'],
    ['portrait', 'retouch'],
    ['autofolder', 'autoie'],
    ['masking', 'masking'],
  ] as const) {
    test(`setTool('${asked}') shows the ${shown} panel`, async ({ page }) => {
      await importPhotos(page, photos(1));
      await page.evaluate((t) => (window as any).setTool(t), asked);
      await expect(page.locator('#sub-' + shown)).toBeVisible();
      await expect(page.locator('.subpanel:visible')).toHaveCount(1);
      expect(await g(page, '[window.curTool, document.body.dataset.tool]')).toEqual([shown, shown]);
      await expect(page.locator('#cropOverlay')).toBeVisible({ visible: shown === 'croprot' });
    });
  }

  test('the portrait panel groups are ordered by their titles when the tool opens', async ({ page }) => {
    await importPhotos(page, photos(1));
    await page.evaluate(() => {
      const html = ['Tóc', 'Khác', 'Da', 'Mắt', 'Preset'].map((t) => `<details class="pt-grp"><summary>${t}</summary></details>`).join('');
      document.getElementById('ptStack')!.insertAdjacentHTML('beforeend', html);
      (window as any).setTool('retouch');
    });
    expect(await page.$$eval('#ptStack .pt-grp summary', (els) => els.map((e) => e.textContent))).toEqual(['Preset', 'Da', 'Mắt', 'Khác', 'Tóc']);
  });

  test('header actions whose tool is not loaded say so', async ({ page }) => {
    await page.click('[data-act=search]');
    await expect(page.locator('#toasts')).toContainText('Chưa nạp được hộp tìm kiếm');
    await page.click('#hdr [data-act=healing]');
    await expect(page.locator('#toasts')).toContainText('Chưa nạp được Healing Tool');
    await page.evaluate(() => document.getElementById('fileInput')!.remove());
    await page.locator('#hdr [data-menu=menuImport]').first().click();
    await page.click('#menuImport [data-act=importImage]');
    await expect(page.locator('#toasts')).toContainText('Không thấy ô chọn tệp');
  });

  test('every tool of the rail has its panel', async ({ page }) => {
    const keys = await page.$$eval('#editRail [data-tool]', (els) => els.map((e) => (e as HTMLElement).dataset.tool));
    expect(keys).toEqual(['ai', 'color', 'masking', 'retouch', 'bgadj', 'clothadj', 'petadj', 'croprot', 'tether2', 'autoie']);
    for (const k of keys) await expect(page.locator('#sub-' + k)).toHaveCount(1);
  });

  test('with no image open every reset entry is disabled; with one they are enabled', async ({ page }) => {
    await page.locator('[data-menu=menuReset]').first().click();
    await expect(page.locator('#menuReset')).toBeVisible();
    await expect(page.locator('#menuReset button:enabled')).toHaveCount(0);
    await page.keyboard.press('Escape');
    await expect(page.locator('#menuReset')).toBeHidden();
    await importPhotos(page, photos(1));
    await page.locator('[data-menu=menuReset]').first().click();
    await expect(page.locator('#menuReset button:enabled')).toHaveCount(3);
    // A second click on the same button closes the menu; so does a press anywhere else.
    await page.locator('[data-menu=menuReset]').first().click();
    await expect(page.locator('#menuReset')).toBeHidden();
    // Clicking the button that just closed it does not reopen it at once.
    await page.locator('[data-menu=menuReset]').first().click();
    await expect(page.locator('#menuReset')).toBeHidden();
    await page.waitForTimeout(450);
    await page.locator('[data-menu=menuReset]').first().click();
    await expect(page.locator('#menuReset')).toBeVisible();
    await page.mouse.click(700, 500);
    await expect(page.locator('#menuReset')).toBeHidden();
  });

  test('the import menu opens the file picker; a header menu stays inside the window', async ({ page }) => {
    // The "+" itself opens the two-item import menu, like its arrow.
    await page.locator('#hdr [data-menu=menuImport]').first().click();
    const box = await page.locator('#menuImport').boundingBox();
    expect(box!.y).toBe(48 + 4);
    expect(box!.x).toBeGreaterThanOrEqual(8);
    const chooser = page.waitForEvent('filechooser');
    await page.locator('#menuImport [data-act=importImage]').click();
    expect((await chooser).isMultiple()).toBe(true);
    await expect(page.locator('#menuImport')).toBeHidden();
  });

  test('a dock panel resizes from its corner, stops at 210×160 and remembers its size', async ({ page }) => {
    await importPhotos(page, photos(1));
    await page.click('#dockBar [data-dock=history]');
    const panel = page.locator('#dock-history');
    expect(await panel.evaluate((p) => [(p as HTMLElement).offsetWidth, (p as HTMLElement).offsetHeight])).toEqual([268, 380]);
    const grip = await panel.locator('[data-grip=rb]').boundingBox();
    await page.mouse.move(grip!.x + 5, grip!.y + 5);
    await page.mouse.down();
    await page.mouse.move(grip!.x - 400, grip!.y - 400, { steps: 4 });
    await page.mouse.up();
    expect(await panel.evaluate((p) => [(p as HTMLElement).offsetWidth, (p as HTMLElement).offsetHeight])).toEqual([210, 160]);
    expect(JSON.parse((await g<string>(page, "localStorage.getItem('norvan_dock_co_history')"))!)).toEqual({ w: 210, h: 160 });
    await page.click('#dockBar [data-dock=history]');
    await expect(panel).toBeHidden();
    await page.click('#dockBar [data-dock=history]');
    expect(await panel.evaluate((p) => [(p as HTMLElement).offsetWidth, (p as HTMLElement).offsetHeight])).toEqual([210, 160]);
  });

  test('files dropped on the page are imported; a drop while a dialog is open is ignored', async ({ page }) => {
    const drop = () =>
      page.evaluate(() => {
        const dt = new DataTransfer();
        dt.items.add(new File([new Uint8Array([1])], 'drop.jpg', { type: 'image/jpeg' }));
        dt.items.add(new File(['x'], 'notes.txt', { type: 'text/plain' }));
        document.getElementById('viewer')!.dispatchEvent(new DragEvent('drop', { dataTransfer: dt, bubbles: true, cancelable: true }));
      });
    await drop();
    await expect.poll(() => g(page, 'window.lib.map((r) => r.name)')).toEqual(['drop.jpg']);
    const answer = page.evaluate(() => (window as any).uiConfirm('Xoá?'));
    await drop();
    await page.keyboard.press('Escape');
    expect(await answer).toBe(false);
    expect(await g(page, 'window.lib.length')).toBe(1);
  });

  test('the "i" key opens the picker, but not while typing', async ({ page }) => {
    await page.evaluate(() => {
      const w = window as any;
      w.__picked = [];
      const click = HTMLInputElement.prototype.click;
      HTMLInputElement.prototype.click = function (this: HTMLInputElement) {
        w.__picked.push(this.id);
        return click.call(this);
      };
    });
    await page.keyboard.press('i');
    expect(await g(page, 'window.__picked')).toEqual(['fileInput']);
    const answer = page.evaluate(() => (window as any).uiPrompt('Tên?', 'a'));
    await expect(page.locator('.ui-modal-input')).toBeFocused();
    await page.keyboard.type('bic');
    await page.keyboard.press('Enter');
    expect(await answer).toBe('abic');
    expect(await g(page, 'window.__picked')).toEqual(['fileInput']);
  });

  test('the wheel zooms the viewer, the hand drags it, opening another photo fits it again', async ({ page }) => {
    await importPhotos(page, photos(2));
    const frame = page.locator('#stage .frame');
    await page.mouse.move(700, 400);
    await page.mouse.wheel(0, -600);
    await expect(frame).toHaveAttribute('style', /scale\(/);
    const before = await frame.getAttribute('style');
    await page.mouse.down();
    await page.mouse.move(650, 380, { steps: 3 });
    await page.mouse.up();
    expect(await frame.getAttribute('style')).not.toBe(before);
    await page.evaluate(() => (window as any).nav(1));
    expect(await frame.evaluate((f) => (f as HTMLElement).style.transform)).toBe('');
  });

  test('selection bar and batch targets', async ({ page }) => {
    await importPhotos(page, photos(4));
    await page.locator('#strip .tile').nth(2).hover();
    await page.locator('#strip .tile .t-selbox').nth(2).click();
    await page.locator('#strip .tile').nth(0).click({ modifiers: ['Control'] });
    await expect(page.locator('#selBar .sel-count')).toHaveText('Đã chọn 2/4');
    expect(await g(page, 'window.batchTargets()')).toEqual([0, 2]);
    await page.click('[data-sel=clear]');
    expect(await g(page, 'window.batchTargets()')).toEqual([0, 1, 2, 3]);
    expect(await g(page, 'window.active')).toBe(0);
  });
});
