import { expect, test, type Page } from '@playwright/test';
import { g, importPhotos, openStudio, photos } from './support/studio';
import { startStub, type Stub } from './support/stub-server';

/** Runs `call` on the open photo from inside the page and commits the result to the record captured first. */
function callOnOpen(page: Page, path: string, fields: Record<string, string> = {}): Promise<{ got: boolean }> {
  return page.evaluate(
    async ({ path, fields }) => {
      const w = window as any;
      const im = w.lib[w.active];
      const f = new FormData();
      f.append('file', im.blob, im.name);
      for (const [k, v] of Object.entries(fields)) f.append(k, v);
      const out = await w.call(path, f);
      w.commitBlob(im, out);
      return { got: !!out };
    },
    { path, fields },
  );
}

const ERR_503 = 'Máy chủ xử lý ảnh không phản hồi — các chức năng AI tạm ngưng';

test.describe('processing calls against the local server', () => {
  test.skip(!process.env.NORVAN_E2E_API, 'norvan-server is not built');

  test('a call commits one step; undo and redo move between the steps', async ({ page }) => {
    await openStudio(page);
    await importPhotos(page, photos(2));
    const before = await g<string>(page, 'window.lib[0].url');
    expect(await callOnOpen(page, '/adjust', { exposure: '40' })).toEqual({ got: true });
    expect(await g(page, '[window.lib[0].hist.length, window.lib[0].hi, window.lib[0].edited, window.labBusy]')).toEqual([2, 1, true, false]);
    await expect(page.locator('#viewImg')).not.toHaveAttribute('src', before);
    await expect(page.locator('#ov')).not.toHaveClass(/on/);
    // The result is a real image, lighter than the original.
    const lum = await page.evaluate(async () => {
      const w = window as any;
      const mean = async (b: Blob) => {
        const bmp = await createImageBitmap(b);
        const c = new OffscreenCanvas(bmp.width, bmp.height);
        const x = c.getContext('2d')!;
        x.drawImage(bmp, 0, 0);
        const d = x.getImageData(0, 0, bmp.width, bmp.height).data;
        let s = 0;
        for (let i = 0; i < d.length; i += 4) s += 0.299 * d[i]! + 0.587 * d[i + 1]! + 0.114 * d[i + 2]!;
        return s / (d.length / 4);
      };
      return [await mean(w.lib[0].hist[0]), await mean(w.lib[0].hist[1])];
    });
    expect(lum[1]).toBeGreaterThan(lum[0]! + 5);

    await page.click('#btnUndo');
    await expect(page.locator('#toasts')).toContainText('Đã hoàn tác');
    expect(await g(page, 'window.lib[0].hi')).toBe(0);
    await expect(page.locator('#btnRedo')).toBeEnabled();
    await page.evaluate(() => (window as any).redo());
    await expect(page.locator('#toasts')).toContainText('Đã làm lại');
    expect(await g(page, '[window.lib[0].hi, window.lib[0].blob === window.lib[0].hist[1]]')).toEqual([1, true]);
  });

  test('the photo is analysed once and its category asked once', async ({ page }) => {
    const seen: string[] = [];
    page.on('request', (r) => {
      if (r.method() === 'POST') seen.push(new URL(r.url()).pathname);
    });
    await openStudio(page);
    await importPhotos(page, photos(1));
    await expect.poll(() => g(page, 'window.lib[0].analysis !== null && !window.lib[0].analyzing')).toBe(true);
    // The local server has no gender model: it answers ok false, so the photo
    // falls under "all" and there is no detection to announce.
    await expect.poll(() => g(page, 'window.lib[0].gender')).toBe('all');
    await expect(page.locator('#toasts')).not.toContainText('Nhận diện: ');
    await page.evaluate(() => (window as any).renderView());
    expect(seen.filter((p) => p === '/analyze')).toHaveLength(1);
    expect(seen.filter((p) => p === '/portrait/gender')).toHaveLength(1);
  });
});

test.describe('processing calls against a scripted server', () => {
  let stub: Stub;
  test.beforeEach(async ({ page }) => {
    stub = await startStub(process.env.NORVAN_E2E_ORIGIN!);
    await openStudio(page, stub.url);
    await importPhotos(page, photos(2));
  });
  test.afterEach(async () => {
    await stub.close();
  });

  test('a 503 on a pure transform is sent three times and shown once', async ({ page }) => {
    stub.on('/retouch', () => ({ status: 503 }));
    expect(await callOnOpen(page, '/retouch')).toEqual({ got: false });
    expect(stub.hits.get('/retouch')).toBe(3);
    await expect(page.locator('#toasts .toast', { hasText: ERR_503 })).toHaveCount(1);
    expect(await g(page, '[window.lib[0].hist.length, window.labBusy]')).toEqual([1, false]);
  });

  test('a lost connection: a pure transform is tried three times, then the network message once', async ({ page }) => {
    stub.on('/adjust', () => ({ drop: true }));
    // Chromium itself may retry a request whose reused connection was closed, so count the page's attempts.
    await page.evaluate(() => {
      const w = window as any;
      const f = window.fetch;
      w.__attempts = 0;
      window.fetch = (input: RequestInfo | URL, init?: RequestInit) => (input === '/adjust' && w.__attempts++, f(input, init));
    });
    expect(await callOnOpen(page, '/adjust')).toEqual({ got: false });
    expect(await g(page, 'window.__attempts')).toBe(3);
    await expect(page.locator('#toasts .toast', { hasText: 'Không kết nối được máy chủ xử lý ảnh — kiểm tra mạng' })).toHaveCount(1);
  });

  test('a 503 that recovers on the third attempt gives the image and no message', async ({ page }) => {
    stub.on('/retouch', (n) => (n < 3 ? { status: 503 } : {}));
    expect(await callOnOpen(page, '/retouch')).toEqual({ got: true });
    expect(stub.hits.get('/retouch')).toBe(3);
    await expect(page.locator('#toasts .toast', { hasText: ERR_503 })).toHaveCount(0);
  });

  test('a 422 is shown at once and never resent; a 503 on other paths is not resent', async ({ page }) => {
    stub.on('/retouch', () => ({ status: 422, json: { error: 'Không tìm thấy khuôn mặt' } }));
    stub.on('/remove-bg', () => ({ status: 503 }));
    await callOnOpen(page, '/retouch');
    expect(stub.hits.get('/retouch')).toBe(1);
    await expect(page.locator('#toasts')).toContainText('Không tìm thấy khuôn mặt');
    await callOnOpen(page, '/remove-bg');
    expect(stub.hits.get('/remove-bg')).toBe(1);
  });

  test('the overlay shows, the cancel button appears after 3 s, cancelling changes nothing', async ({ page }) => {
    stub.on('/retouch', () => ({ delayMs: 20000 }));
    const pending = callOnOpen(page, '/retouch');
    await expect(page.locator('#ov')).toHaveClass(/on/);
    expect(await g(page, 'window.labBusy')).toBe(true);
    expect(await callOnOpen(page, '/adjust')).toEqual({ got: false });
    await expect(page.locator('#toasts')).toContainText('Đang xử lý tác vụ khác - đợi xong đã');
    await page.evaluate(() => (window as any).undo()); // refused while busy: nothing to check but no throw
    await expect(page.locator('#ovCancel')).toBeHidden();
    await expect(page.locator('#ovCancel')).toBeVisible({ timeout: 5000 });
    await page.click('#ovCancel');
    expect(await pending).toEqual({ got: false });
    await expect(page.locator('#toasts')).toContainText('Đã hủy');
    await expect(page.locator('#ov')).not.toHaveClass(/on/);
    expect(await g(page, '[window.lib[0].hist.length, window.labBusy]')).toEqual([1, false]);
  });

  test('a result arriving after switching photos lands in the photo that was sent', async ({ page }) => {
    stub.on('/adjust', () => ({ delayMs: 800 }));
    const pending = callOnOpen(page, '/adjust');
    await expect(page.locator('#ov')).toHaveClass(/on/);
    await page.evaluate(() => (window as any).select(1));
    await pending;
    expect(await g(page, '[window.active, window.lib[0].hist.length, window.lib[1].hist.length]')).toEqual([1, 2, 1]);
  });

  test('a result for a photo deleted meanwhile is dropped', async ({ page }) => {
    stub.on('/adjust', () => ({ delayMs: 800 }));
    const pending = callOnOpen(page, '/adjust');
    await expect(page.locator('#ov')).toHaveClass(/on/);
    await page.evaluate(() => (window as any).delImage(0));
    await pending;
    expect(await g(page, '[window.lib.length, window.lib[0].hist.length, window.trash[0].hist.length]')).toEqual([1, 1, 1]);
  });

  test('automatic-edit chain: a 422 on an optional step passes the sent image on', async ({ page }) => {
    stub.on('/blemish-remove', () => ({ status: 422, json: { error: 'không có khuyết điểm' } }));
    const same = await page.evaluate(async () => {
      const w = window as any;
      const im = w.lib[w.active];
      const f = new FormData();
      f.append('file', im.blob, im.name);
      const out = await w.call('/blemish-remove', f, null, null, 'Tự động chỉnh sửa: xoá khuyết điểm');
      return !!out && out.size === im.blob.size && (await out.arrayBuffer()).byteLength === (await im.blob.arrayBuffer()).byteLength;
    });
    expect(same).toBe(true);
    await expect(page.locator('#toasts')).toContainText('Bỏ qua bước xoá khuyết điểm — không có khuyết điểm');
  });

  test('diffusion requested but the fallback engine answered: warning', async ({ page }) => {
    stub.on('/retouch', () => ({ headers: { 'X-Retouch-Engine': 'gan:v2' } }));
    await callOnOpen(page, '/retouch', { mode: 'diffusion' });
    expect(await g(page, 'window._lastEngine')).toBe('gan:v2');
    await expect(page.locator('#toasts')).toContainText('KHÔNG chạy model Diffusion AI');
  });

  test('history: 26 pushes keep 25 entries; jump, reset and the History panel', async ({ page }) => {
    await page.evaluate(async () => {
      const w = window as any;
      for (let k = 1; k <= 26; k++) w.setBlob(0, new Blob([String(k)], { type: 'image/png' }));
    });
    expect(await g(page, '[window.lib[0].hist.length, window.lib[0].hi, window.lib[0].hist[0] === window.lib[0].file]')).toEqual([25, 24, true]);
    await page.click('#dockBar [data-dock=history]');
    await expect(page.locator('#histList .hist-row')).toHaveCount(25);
    await page.locator('#histList .hist-row').nth(3).click();
    await expect(page.locator('#toasts')).toContainText('Nhảy tới bước 3');
    expect(await g(page, 'window.lib[0].hi')).toBe(3);
    // A jump closes the history box; reopened, it shows the new step.
    await expect(page.locator('#dock-history')).toBeHidden();
    await page.click('#dockBar [data-dock=history]');
    await expect(page.locator('#histList .hist-row.on')).toHaveText('Bước 3');
    await page.click('#histClear');
    await expect(page.locator('#toasts')).toContainText('Đã về ảnh gốc');
    expect(await g(page, '[window.lib[0].hi, window.lib[0].hist.length]')).toEqual([0, 25]);
    await page.evaluate(() => (window as any).select(1));
    await page.click('#histClear');
    await expect(page.locator('#toasts')).toContainText('Chưa có bước nào để xoá');
  });

  test('committing a server result ends the param layer of the photo', async ({ page }) => {
    await page.evaluate(() => {
      const w = window as any;
      w.__layerResets = 0;
      w.ZT.on('layerReset', () => w.__layerResets++);
      Object.assign(w.lib[0], { adjVals: { exp: 20 }, _layOn: true, _layBase: w.lib[0].blob });
    });
    await callOnOpen(page, '/adjust');
    expect(await g(page, '[window.lib[0].adjVals, window.lib[0]._layOn, window.lib[0]._layBase, window.__layerResets, window.lib[0].hist.length]')).toEqual([null, false, null, 1, 2]);
  });

  test('a canvas committed with a label becomes a labelled PNG step', async ({ page }) => {
    await page.evaluate(async () => {
      const w = window as any;
      const c = document.createElement('canvas');
      c.width = 8;
      c.height = 6;
      c.getContext('2d')!.fillRect(0, 0, 8, 6);
      await w.ZT.ztCommit(w.lib[0], c, 'Cắt ảnh');
    });
    await expect(page.locator('#toasts')).toContainText('Cắt ảnh ✓');
    expect(await g(page, '[window.lib[0].hist.length, window.lib[0].blob.type, window.lib[0]._tenBuoc[1]]')).toEqual([2, 'image/png', 'Cắt ảnh']);
    await page.click('#dockBar [data-dock=history]');
    await expect(page.locator('#histList .hist-row').nth(1)).toHaveText('"Cắt ảnh"');
    await page.evaluate(() => (window as any).resetImg());
    await expect(page.locator('#toasts')).toContainText('Đã về ảnh gốc');
    expect(await g(page, '[window.lib[0].hi, window.lib[0].hist.length, window.lib[0].edited]')).toEqual([0, 2, false]);
  });
});

test.describe('bad files', () => {
  test.skip(!process.env.NORVAN_E2E_API, 'norvan-server is not built');

  test('zero-byte and truncated photos stay in the library, the viewer says so and the server error is shown', async ({ page }) => {
    await openStudio(page);
    const good = photos(1)[0]!;
    await importPhotos(page, [
      { name: 'empty.jpg', mimeType: 'image/jpeg', buffer: Buffer.alloc(0) },
      { name: 'cut.png', mimeType: 'image/png', buffer: good.buffer.subarray(0, 200) },
      good,
    ]);
    expect(await g(page, 'window.lib.length')).toBe(3);
    await expect(page.locator('#viewBroken')).toBeVisible();
    for (const [i, reason] of [
      [0, /empty/],
      [1, /corrupt|truncated/],
    ] as const) {
      await page.evaluate((i) => (window as any).select(i), i);
      expect(await callOnOpen(page, '/adjust', { exposure: '10' })).toEqual({ got: false });
      // The server's own reason reaches the user, not a bare status.
      await expect(page.locator('#toasts .toast.err').last()).toHaveText(reason);
      expect(await g(page, `window.lib[${i}].hist.length`)).toBe(1);
    }
    await page.evaluate(() => (window as any).select(2));
    await expect(page.locator('#viewBroken')).toBeHidden();
    expect(await callOnOpen(page, '/adjust', { exposure: '10' })).toEqual({ got: true });
  });
});
