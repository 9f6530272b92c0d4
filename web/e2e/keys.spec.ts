import { expect, test, type Page } from '@playwright/test';
import { g, importPhotos, openStudio, photos } from './support/studio';

const active = (page: Page): Promise<number> => g(page, 'window.active');
const names = (page: Page): Promise<string[]> => g(page, 'window.lib.map((r) => r.name)');

/** Three photos, the second one open, the focus on the page itself. */
async function threePhotos(page: Page): Promise<void> {
  await openStudio(page);
  await importPhotos(page, photos(3).map((p, i) => ({ ...p, name: `shot-${i + 1}.png` })));
  await page.evaluate(() => (window as any).select(1));
  await page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());
}

test.describe('photo keys', () => {
  test.beforeEach(async ({ page }) => threePhotos(page));

  test('Right and Left step one photo per press and wrap at both ends', async ({ page }) => {
    await page.keyboard.press('ArrowRight');
    expect(await active(page)).toBe(2);
    await page.keyboard.press('ArrowRight');
    expect(await active(page)).toBe(0);
    await page.keyboard.press('ArrowLeft');
    expect(await active(page)).toBe(2);
    // With a modifier the key is not ours.
    await page.keyboard.press('Alt+ArrowLeft');
    await page.keyboard.press('Control+ArrowLeft');
    expect(await active(page)).toBe(2);
  });

  test('arrows on a focused slider move the slider, not the photo', async ({ page }) => {
    // A panel slider as the editing panels build them.
    await page.evaluate(() => {
      const r = Object.assign(document.createElement('input'), { type: 'range', id: 's-probe', min: '-100', max: '100', value: '0' });
      document.getElementById('panelBody')!.prepend(r);
    });
    const slider = page.locator('#s-probe');
    const before = Number(await slider.inputValue());
    await slider.focus();
    await page.keyboard.press('ArrowRight');
    await page.keyboard.press('ArrowRight');
    expect(Number(await slider.inputValue())).toBeGreaterThan(before);
    expect(await active(page)).toBe(1);
  });

  test('Backspace asks about the open photo and deletes that photo only on yes', async ({ page }) => {
    await page.keyboard.press('Backspace');
    await expect(page.locator('.ui-modal-msg')).toHaveText('Xoá ảnh "shot-2.png" khỏi danh sách?');
    // While it asks, the arrows do not move to another photo.
    await page.keyboard.press('ArrowRight');
    expect(await active(page)).toBe(1);
    await page.click('.ui-modal-btns .btn:not(.primary)');
    expect(await names(page)).toEqual(['shot-1.png', 'shot-2.png', 'shot-3.png']);

    await page.keyboard.press('Backspace');
    await page.click('.ui-modal-btns .btn.primary');
    expect(await names(page)).toEqual(['shot-1.png', 'shot-3.png']);
    expect(await g(page, 'window.trash.map((r) => r.name)')).toEqual(['shot-2.png']);
  });

  test('the photo keys stand aside for the About box, the keyboard help and text fields', async ({ page }) => {
    await page.evaluate(() => (window as any).ztMoVeApp());
    for (const key of ['ArrowRight', 'ArrowLeft', 'Backspace', '3']) await page.keyboard.press(key);
    await expect(page.locator('.ui-modal-back')).toHaveCount(0);
    expect(await active(page)).toBe(1);
    expect(await g(page, 'window.lib[1].rating')).toBe(0);
    await page.keyboard.press('Escape');
    await expect(page.locator('#ztAboutOv')).toBeHidden();

    await page.keyboard.press('Shift+Slash');
    await expect(page.locator('#kbHelp')).toBeVisible();
    await page.keyboard.press('ArrowRight');
    expect(await active(page)).toBe(1);
    await page.keyboard.press('Escape');
    await expect(page.locator('#kbHelp')).toBeHidden();

    // Typing in a text field: the digit is typed, nothing is rated, Backspace edits the text.
    await page.evaluate(() => {
      const input = document.createElement('input');
      input.id = 'probe';
      document.getElementById('panel')!.prepend(input);
    });
    await page.click('#probe');
    await page.keyboard.type('3');
    await page.keyboard.press('ArrowLeft');
    await page.keyboard.press('Backspace');
    await page.keyboard.type('45');
    expect(await page.inputValue('#probe')).toBe('453');
    expect(await g(page, 'window.lib[1].rating')).toBe(0);
    expect(await active(page)).toBe(1);
    await expect(page.locator('.ui-modal-back')).toHaveCount(0);
  });

  test('nothing happens without an open photo', async ({ page }) => {
    await page.evaluate(() => ((window as any).active = -1));
    await page.keyboard.press('ArrowRight');
    await page.keyboard.press('Backspace');
    expect(await active(page)).toBe(-1);
    await expect(page.locator('.ui-modal-back')).toHaveCount(0);
  });
});

test.describe('studio keys', () => {
  test.beforeEach(async ({ page }) => threePhotos(page));

  test('digits rate the open photo and 0 clears it', async ({ page }) => {
    for (const [key, rating] of [
      ['3', 3],
      ['5', 5],
      ['0', 0],
      ['1', 1],
    ] as const) {
      await page.keyboard.press(key);
      expect(await g(page, 'window.lib[1].rating'), `after ${key}`).toBe(rating);
    }
    await expect(page.locator('#stars .star.on')).toHaveCount(1);
  });

  test('holding backslash or Space shows the photo as shot until release', async ({ page }) => {
    for (const key of ['Backslash', 'Space']) {
      await page.keyboard.down(key);
      expect(await g(page, 'document.body.classList.contains("comparing")'), key).toBe(true);
      await page.keyboard.up(key);
      expect(await g(page, 'document.body.classList.contains("comparing")'), key).toBe(false);
    }
  });

  test('a key whose feature is not loaded passes through; a loaded one is called', async ({ page }) => {
    const calls = await page.evaluate(() => {
      const seen: string[] = [];
      document.addEventListener('keydown', (e) => seen.push('page:' + e.key));
      (window as any).__seen = seen;
      return seen.length;
    });
    expect(calls).toBe(0);
    await page.keyboard.press('p');
    // A later feature provides the hook: from then on the layer takes the key.
    await page.evaluate(() => ((window as any).ztFlag = (f: string) => (window as any).__seen.push('flag:' + f)));
    await page.keyboard.press('p');
    await page.keyboard.press('x');
    expect(await g(page, 'window.__seen')).toEqual(['page:p', 'flag:pick', 'flag:reject']);
  });

  test('Ctrl+Y redoes; ? and Ctrl+/ toggle the keyboard help', async ({ page }) => {
    await page.evaluate(async () => {
      const w = window as any;
      const c = document.createElement('canvas');
      c.width = 8;
      c.height = 8;
      w.ZT.ztCommit(w.lib[w.active], c, 'probe');
    });
    await expect.poll(() => g(page, 'window.lib[window.active].hi')).toBe(1);
    await page.evaluate(() => (window as any).undo());
    expect(await g(page, 'window.lib[window.active].hi')).toBe(0);
    await page.keyboard.press('Control+y');
    expect(await g(page, 'window.lib[window.active].hi')).toBe(1);

    await page.keyboard.press('Control+Slash');
    await expect(page.locator('#kbHelp')).toBeVisible();
    await expect(page.locator('#kbHelp')).toContainText('Ctrl+Alt+0');
    await page.keyboard.press('Shift+Slash');
    await expect(page.locator('#kbHelp')).toBeHidden();
    // The native menu's script.
    await page.evaluate('window.toggleKbHelp && window.toggleKbHelp()');
    await expect(page.locator('#kbHelp')).toBeVisible();
    await page.mouse.click(5, 5);
    await expect(page.locator('#kbHelp')).toBeHidden();
  });
});
