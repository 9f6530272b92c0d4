import { expect, test, type Page } from '@playwright/test';
import { g, openStudio } from './support/studio';
import { startStub, type Stub } from './support/stub-server';

/**
 * A stand-in for the host page interface that records what the page asks of
 * it. Installed before the bridge, as the host does.
 */
async function fakeHost(page: Page, opts: { withHttp?: boolean } = {}): Promise<void> {
  await page.addInitScript((withHttp) => {
    const w = window as any;
    const log: unknown[] = (w.__hostLog = []);
    const listeners: Record<string, (e: unknown) => void> = (w.__hostListeners = {});
    w.__norvanHost = {
      core: { invoke: (cmd: string, args?: unknown) => (log.push(['invoke', cmd, args]), Promise.resolve(null)) },
      event: {
        listen: (name: string, h: (e: unknown) => void) => ((listeners[name] = h), Promise.resolve(() => undefined)),
      },
      ...(withHttp
        ? {
            http: {
              fetch: async (input: RequestInfo, init?: RequestInit) => {
                const isReq = input instanceof Request;
                const body = isReq ? await input.text() : init && typeof init.body === 'string' ? init.body : null;
                log.push(['http', isReq ? input.url : input, isReq ? input.method : init?.method, body]);
                return new Response('{}', { status: 200, headers: { 'content-type': 'application/json' } });
              },
            },
          }
        : {}),
    };
  }, opts.withHttp ?? true);
}

test.describe('host bridge inside the host', () => {
  test.beforeEach(async ({ page }) => {
    await fakeHost(page);
    await openStudio(page, 'http://127.0.0.1:8799/');
  });

  test('API paths go to the API base through the host HTTP facility; bundle files stay local', async ({ page }) => {
    await page.evaluate(async () => {
      await fetch('/retouch', { method: 'POST', body: 'a' });
      await fetch('/health');
      await fetch('/i18n/fr.json');
      await fetch(new Request('/api/me', { method: 'POST', body: 'xyz' }));
      await fetch('/zelto.css');
    });
    // The Presets panel asks for the studio presets on its own at start-up.
    const http = await g<unknown[][]>(page, "window.__hostLog.filter((e) => e[0] === 'http' && !String(e[1]).endsWith('/presets-vn'))");
    expect(http).toEqual([
      ['http', 'http://127.0.0.1:8799/retouch', 'POST', 'a'],
      ['http', 'http://127.0.0.1:8799/health', undefined, null],
      ['http', 'http://127.0.0.1:8799/i18n/fr.json', undefined, null],
      ['http', 'http://127.0.0.1:8799/api/me', 'POST', 'xyz'],
    ]);
    expect(await g(page, 'window.__norvikDesktop.cfg')).toEqual({ apiBase: 'http://127.0.0.1:8799/', isLocal: true });
  });

  test('menu language is synchronised once at load with the page language', async ({ page }) => {
    expect(await g(page, "window.__hostLog.filter((e) => e[1] === 'dat_menu_ngon_ngu')")).toEqual([['invoke', 'dat_menu_ngon_ngu', { en: true }]]);
  });

  test('dropped files from the host keep their true image type and are imported', async ({ page }) => {
    await page.evaluate(() => {
      const w = window as any;
      w.__hostListeners['norvan-files-dropped']({
        payload: [
          { name: 'a.WEBP', bytes: [1, 2, 3] },
          { name: 'b.png', bytes: [4] },
          { name: 'c.tiff', bytes: [5] },
          { name: 'd.bmp', bytes: [6] },
          { name: 'e.jpg', bytes: [7] },
        ],
      });
    });
    await expect(page.locator('#toasts')).toContainText('Đã mở 5 ảnh');
    expect(await g(page, 'window.lib.map((r) => [r.name, r.file.type, r.file.size])')).toEqual([
      ['a.WEBP', 'image/webp', 3],
      ['b.png', 'image/png', 1],
      ['c.tiff', 'image/tiff', 1],
      ['d.bmp', 'image/bmp', 1],
      ['e.jpg', 'image/jpeg', 1],
    ]);
  });

  test('update status messages', async ({ page }) => {
    await page.evaluate(() => {
      const w = window as any;
      w.__norvikUpdateStatus('downloading', { version: '0.9.1', phanTram: 42 });
      w.__norvikUpdateStatus('error', { thuCong: true });
    });
    await expect(page.locator('#toasts')).toContainText('Đang tải bản 0.9.001… 42%');
    await expect(page.locator('#toasts')).toContainText('Không kiểm tra được cập nhật — kiểm tra kết nối mạng');
    expect(await g(page, 'window.__norvikDesktop.update')).toEqual({ state: 'error', info: { thuCong: true } });
  });

  test('update check and restart call their host commands', async ({ page }) => {
    await page.evaluate(() => Promise.all([(window as any).__norvikCheckUpdate(), (window as any).__norvikRestart()]));
    const cmds = await g<string[]>(page, "window.__hostLog.filter((e) => e[0] === 'invoke').map((e) => e[1])");
    expect(cmds).toContain('kiem_tra_cap_nhat');
    expect(cmds).toContain('khoi_dong_lai');
  });
});

test.describe('host bridge without the host', () => {
  let stub: Stub;
  test.beforeEach(async ({ page }) => {
    stub = await startStub(process.env.NORVAN_E2E_ORIGIN!);
    await openStudio(page, stub.url + '/');
  });
  test.afterEach(async () => stub.close());

  test('API paths go straight to the API base with the page fetch', async ({ page }) => {
    const status = await page.evaluate(async () => (await fetch('/health')).status);
    expect(status).toBe(200);
    expect(stub.hits.get('/health')).toBe(1);
    expect(await g(page, 'window.__norvikDesktop.cfg.isLocal')).toBe(true);
  });

  test('an HTML answer to an unredirected root path is reported', async ({ page }) => {
    const errors: string[] = [];
    page.on('console', (m) => m.type() === 'error' && errors.push(m.text()));
    const type = await page.evaluate(async () => (await fetch('/studio.html?x=1')).headers.get('content-type'));
    expect(type).toMatch(/^text\/html/i);
    await expect(page.locator('#toasts')).toContainText('Lỗi nội bộ: lời gọi /studio.html không tới được máy chủ');
    expect(errors.some((e) => e.includes('"/studio.html" khong duoc chuyen huong sang backend'))).toBe(true);
  });

  test('XMLHttpRequest.open is redirected the same way', async ({ page }) => {
    const status = await page.evaluate(
      () =>
        new Promise<number>((res) => {
          const x = new XMLHttpRequest();
          x.open('GET', '/capabilities');
          x.onloadend = () => res(x.status);
          x.send();
        }),
    );
    expect(status).toBe(200);
    expect(stub.hits.get('/capabilities')).toBe(1);
  });

  test('host-only commands say so outside the app', async ({ page }) => {
    await page.evaluate(() => (window as any).__norvikCheckUpdate());
    await expect(page.locator('#toasts')).toContainText('Chỉ kiểm tra được cập nhật khi chạy trong app');
    await page.evaluate(() => (window as any).__norvikRestart());
    await expect(page.locator('#toasts')).toContainText('Chỉ khởi động lại được khi chạy trong app');
  });

  test('language: French from English posts a message; Vietnamese from French reloads', async ({ page }) => {
    await page.evaluate(() => {
      const w = window as any;
      w.__msgs = [];
      window.addEventListener('message', (e) => w.__msgs.push(e.data));
      w.__marker = 1;
      w.__norvikSetLang('fr');
    });
    await expect.poll(() => g(page, 'window.__msgs')).toEqual([{ type: 'norvan-lang', lang: 'fr' }]);
    expect(await g(page, '[window.__marker, window.SITE_LOCALE, window.__FORCE_LANG, localStorage.pervia_lang]')).toEqual([1, 'fr', 'fr', 'en']);
    await Promise.all([page.waitForEvent('load'), page.evaluate(() => (window as any).__norvikSetLang('vi'))]);
    await page.waitForSelector('body[data-ready="1"]', { state: 'attached' });
    expect(await g(page, '[window.__marker, window.__FORCE_LANG, localStorage.pervia_lang, window.__norvikGetLang()]')).toEqual([undefined, 'vi', 'vi', 'vi']);
  });

  test('theme: the stored choice is applied once the studio can; "system" follows the media query', async ({ page }) => {
    expect(await g(page, 'document.documentElement.dataset.theme')).toBe('dark');
    await page.emulateMedia({ colorScheme: 'light' });
    await page.evaluate(() => (window as any).__norvikSetTheme('system'));
    expect(await g(page, '[document.documentElement.dataset.theme, window.__norvikGetTheme()]')).toEqual(['light', 'system']);
    await page.emulateMedia({ colorScheme: 'dark' });
    await expect.poll(() => g(page, 'document.documentElement.dataset.theme')).toBe('dark');
    await page.evaluate(() => (window as any).__norvikSetTheme('purple'));
    expect(await g(page, 'window.__norvikGetTheme()')).toBe('system');
  });

  test('Ctrl+S opens the export even from a text input; the context menu stays only on text fields', async ({ page }) => {
    await page.evaluate(() => {
      const w = window as any;
      w.__exports = 0;
      w.confirmExport = () => w.__exports++;
      document.body.insertAdjacentHTML('beforeend', '<input id="tx" type="text">');
    });
    await page.focus('#tx');
    await page.keyboard.press('Control+s');
    expect(await g(page, 'window.__exports')).toBe(1);
    const prevented = await page.evaluate(() => {
      const fire = (el: Element) => !el.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true }));
      return [fire(document.getElementById('tx')!), fire(document.getElementById('strip')!)];
    });
    expect(prevented).toEqual([false, true]);
  });

  test('the bridge runs once', async ({ page }) => {
    const same = await page.evaluate(async () => {
      const before = window.fetch;
      const src = await (await fetch('/desktop-bridge.js')).text();
      new Function(src)();
      return window.fetch === before;
    });
    expect(same).toBe(true);
  });
});
