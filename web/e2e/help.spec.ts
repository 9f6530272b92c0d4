import { expect, test, type Page } from '@playwright/test';
import { g, openStudio, toasts } from './support/studio';

/** A stand-in for the host page interface that records the commands the page invokes. */
async function fakeHost(page: Page, opts: { rejectPages?: boolean } = {}): Promise<void> {
  await page.addInitScript((rejectPages) => {
    const w = window as any;
    w.__invoked = [];
    w.__norvanHost = {
      core: {
        invoke: (cmd: string, args?: unknown) => {
          w.__invoked.push(cmd);
          if (cmd === 'mo_trang_ngoai' && rejectPages) return Promise.reject(new Error('no browser'));
          return Promise.resolve(null);
        },
      },
      event: { listen: () => Promise.resolve(() => undefined) },
    };
  }, !!opts.rejectPages);
}

async function lang(page: Page, code: 'vi' | 'en'): Promise<void> {
  await page.addInitScript((c) => localStorage.setItem('norvik_lang', c), code);
}

// The display form itself is unit-tested (web/tests/routing.test.ts); here: the page publishes it.
test('ztSoHieu is on the page for the host and the layers', async ({ page }) => {
  await openStudio(page);
  expect(await page.evaluate(() => [(window as any).ztSoHieu('0.8.4'), (window as any).ztSoHieu('1.2.3-beta')])).toEqual(['0.8.004', '1.2.3-beta']);
});

test.describe('About box', () => {
  test('shows the version the host set, opens documents as plain text, and Escape closes one layer at a time', async ({ page }) => {
    await openStudio(page);
    // The host's About script, exactly.
    await page.evaluate(
      "if(window.__norvikDesktop) window.__norvikDesktop.version='0.8.4';if(window.ztMoVeApp) window.ztMoVeApp();else if(window.__norvikDesktop) window.__norvikDesktop.notify('Norvan 0.8.004','ok')",
    );
    const about = page.locator('#ztAboutOv');
    await expect(about).toBeVisible();
    await expect(about.locator('.zt-about-version')).toHaveText('0.8.004');
    await expect(about).toContainText('By Norvan Studio™');
    await expect(about.locator('.zt-about-link')).toHaveText(['Chính sách bảo mật', 'Điều khoản dịch vụ', 'Giấy phép nguồn mở', 'Thoả Thuận Cấp Phép Cài Đặt']);

    await about.locator('.zt-about-link').first().click();
    const viewer = page.locator('#ztDocOv');
    await expect(viewer.locator('.zt-doc-title')).toHaveText('Chính sách bảo mật');
    expect(await viewer.locator('.zt-doc-body').innerText()).toMatch(/^Nội dung mục "Chính sách bảo mật" đang được cập nhật\.\n\n\S/);
    await expect(viewer.locator('.zt-doc-body *')).toHaveCount(0);

    await page.keyboard.press('Escape');
    await expect(viewer).toBeHidden();
    await expect(about).toBeVisible();
    await page.keyboard.press('Escape');
    await expect(about).toBeHidden();

    // Outside the app the update button says it cannot check; the backdrop closes the box.
    await page.evaluate(() => (window as any).ztMoVeApp());
    await about.locator('.zt-about-check').click();
    await expect(page.locator('#toasts')).toContainText('Chỉ kiểm tra được cập nhật khi chạy trong app');
    await page.mouse.click(4, 4);
    await expect(about).toBeHidden();
  });

  test('without a known version the version line is left out', async ({ page }) => {
    await openStudio(page);
    await page.evaluate(() => (window as any).ztMoVeApp());
    await expect(page.locator('#ztAboutOv .zt-about-version')).toBeHidden();
  });
});

test.describe('agreement dialog', () => {
  test('only Đồng ý stores the agreement; Escape and the backdrop do not close it', async ({ page }) => {
    await openStudio(page);
    await page.evaluate('window.ztMoThoaThuan && window.ztMoThoaThuan()');
    const dialog = page.locator('#ztThoaThuanOv');
    await expect(dialog).toContainText('Cập nhật Thoả thuận cấp phép của chúng tôi');
    await page.keyboard.press('Escape');
    await page.mouse.click(4, 4);
    await expect(dialog).toBeVisible();
    await dialog.getByRole('button', { name: 'Huỷ' }).click();
    await expect(dialog).toBeHidden();
    expect(await g(page, "localStorage.getItem('norvik_eula_daDongY')")).toBeNull();

    await page.evaluate(() => (window as any).ztMoThoaThuan());
    await dialog.getByRole('button', { name: 'Đồng ý' }).click();
    await expect(dialog).toBeHidden();
    expect(await g(page, "localStorage.getItem('norvik_eula_daDongY')")).toBe('1');
    await expect(page.locator('#toasts')).toContainText('Đã ghi nhận đồng ý Thoả thuận cấp phép');
  });
});

test.describe('update banner', () => {
  for (const [code, texts] of [
    ['en', ['New version 0.9.001', 'Downloading…', 'Downloading 0.9.001', 'Version 0.9.001 is ready', 'Restart now']],
    ['vi', ['Đã có bản mới 0.9.001', 'Đang tải về…', 'Đang tải bản 0.9.001', 'Bản 0.9.001 đã tải xong', 'Khởi động lại']],
  ] as const) {
    test(`follows the statuses in order (${code}) and keeps the bridge's messages`, async ({ page }) => {
      await lang(page, code);
      await openStudio(page);
      const banner = page.locator('#ztCnDai');
      const status = (state: string, info: object): Promise<void> => page.evaluate(([s, i]) => (window as any).__norvikUpdateStatus(s, i), [state, info] as const);

      await status('available', { version: '0.9.1' });
      await expect(banner.locator('.zt-banner-title')).toHaveText(texts[0]);
      await expect(banner.locator('.zt-banner-sub')).toHaveText(texts[1]);
      expect(await toasts(page)).toContain('Có bản cập nhật 0.9.001 — đang tải…');
      for (const p of [10, 55, 100]) {
        await status('downloading', { version: '0.9.1', phanTram: p });
        await expect(banner.locator('.zt-banner-title')).toHaveText(texts[2]);
        await expect(banner.locator('.zt-banner-sub')).toHaveText(p + '%');
      }
      await expect(page.locator('#ztCnDai')).toHaveCount(1);
      await status('ready', { version: '0.9.1' });
      await expect(banner.locator('.zt-banner-title')).toHaveText(texts[3]);
      await page.evaluate(() => ((window as any).__norvikRestart = () => ((window as any).__restarted = true)));
      await banner.getByRole('button', { name: texts[4] }).click();
      expect(await g(page, 'window.__restarted')).toBe(true);
      await status('error', { thuCong: true });
      await expect(banner).toHaveCount(0);

      await status('available', { version: '0.9.1' });
      await banner.locator('.zt-x').click();
      await expect(banner).toHaveCount(0);
    });
  }

  test('the page asks the host for one update check about 4 s after load', async ({ page }) => {
    // Paused from the start: a slow load on a busy machine must not spend the page's 4 s.
    await page.clock.install({ time: new Date('2026-01-01T00:00:00Z') });
    await page.clock.pauseAt(new Date('2026-01-01T00:00:01Z'));
    await fakeHost(page);
    await openStudio(page);
    const checks = (): Promise<number> => g(page, "window.__invoked.filter((c) => c === 'kiem_tra_cap_nhat').length");
    await page.clock.runFor(3500);
    expect(await checks()).toBe(0);
    await page.clock.runFor(1500);
    expect(await checks()).toBe(1);
    await page.clock.runFor(60000);
    expect(await checks()).toBe(1);
  });

  test('outside the app the page asks for no check (it would only say it cannot)', async ({ page }) => {
    await page.clock.install();
    await openStudio(page);
    await page.clock.runFor(30000);
    expect(await toasts(page)).not.toContain('Chỉ kiểm tra được cập nhật khi chạy trong app');
  });
});

test.describe('Help menu', () => {
  test('the ? button opens the rows above it; each row does its job and closes the menu', async ({ page }) => {
    await lang(page, 'en');
    await fakeHost(page, { rejectPages: true });
    await openStudio(page);
    const btn = page.locator('#ztTgNut');
    const vp = page.viewportSize()!;
    const b = (await btn.boundingBox())!;
    expect([vp.width - b.x - b.width, vp.height - b.y - b.height, b.width, b.height]).toEqual([15, 14, 32, 32]);
    await expect(btn).toHaveAttribute('title', 'Help');

    await btn.click();
    const menu = page.locator('#ztTgMenu');
    await expect(menu.locator('button > span')).toHaveText([
      'Customer Service',
      "What's new",
      "Beginner's Guide",
      'Provide Feedback',
      'Help Center',
      'Keyboard Shortcuts',
      'Network diagnosis',
      'Proxy Settings',
    ]);
    const m = (await menu.boundingBox())!;
    expect(Math.round(m.x + m.width)).toBe(Math.round(b.x + b.width));
    expect(Math.round(m.y + m.height)).toBe(Math.round(b.y - 8));
    await btn.click();
    await expect(menu).toHaveCount(0);

    await btn.click();
    await menu.getByText('Proxy Settings').click();
    await expect(menu).toHaveCount(0);
    await expect(page.locator('#toasts')).toContainText('Proxy Settings — this page is not wired up yet');

    await btn.click();
    await menu.getByText('Help Center').click();
    await expect(page.locator('#toasts')).toContainText('Could not open the page: no browser');
    expect(await g(page, 'window.__invoked')).toContain('mo_trang_ngoai');

    await btn.click();
    await menu.getByText('Keyboard Shortcuts').click();
    await expect(page.locator('#kbHelp')).toBeVisible();
    await page.keyboard.press('Escape');

    await btn.click();
    await page.keyboard.press('Escape');
    await expect(menu).toHaveCount(0);
    await btn.click();
    await page.mouse.click(300, 300);
    await expect(menu).toHaveCount(0);
    await btn.click();
    await page.setViewportSize({ width: 1200, height: 800 });
    await expect(menu).toHaveCount(0);
  });

  test('outside the app a row opens its page of the web site in a new window', async ({ page }) => {
    await page.context().route('https://norvan.studio/**', (r) => r.fulfill({ contentType: 'text/html', body: 'site' }));
    await openStudio(page);
    await page.click('#ztTgNut');
    const [popup] = await Promise.all([page.waitForEvent('popup'), page.locator('#ztTgMenu button').nth(4).click()]);
    expect(popup.url()).toMatch(/^https:\/\/norvan\.studio\/help\/?$/);
    await popup.close();
  });

  test('the connection test names the API base and the outcome', async ({ page }) => {
    const api = process.env.NORVAN_E2E_API!;
    await lang(page, 'vi');
    await openStudio(page, api);
    await page.click('#ztTgNut');
    await page.locator('#ztTgMenu').getByText('Kiểm tra mạng').click();
    await expect(page.locator('#toasts')).toContainText('Đang kiểm tra kết nối…');
    await expect(page.locator('#toasts')).toContainText(new RegExp(`Đã nối tới ${api.replace(/\./g, '\\.')} — \\d+ ms`));
  });

  test('an unreachable server is reported with its base', async ({ page }) => {
    await lang(page, 'en');
    await openStudio(page, 'http://127.0.0.1:9');
    await page.click('#ztTgNut');
    await page.locator('#ztTgMenu').getByText('Network diagnosis').click();
    await expect(page.locator('#toasts')).toContainText('Cannot reach http://127.0.0.1:9: ');
  });
});
