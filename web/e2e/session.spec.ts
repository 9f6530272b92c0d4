import { expect, test, type Page } from '@playwright/test';
import { g, importPhotos, openStudio, photos, type FilePayload } from './support/studio';
import { makePng } from './support/png';

// The session store across reloads of the page (the same browser profile,
// as the host's restart and language switch give it).

/** Counts the images the page puts into its database, and can make puts fail on demand. */
const PUT_PROBE = () => {
  const w = window as any;
  w.__blobPuts = 0;
  w.__failPut = null as null | ((v: unknown) => DOMException | null);
  const put = IDBObjectStore.prototype.put;
  IDBObjectStore.prototype.put = function (this: IDBObjectStore, value: unknown, key?: IDBValidKey) {
    const err = w.__failPut ? w.__failPut(value) : null;
    if (err) throw err;
    if (value instanceof Blob) w.__blobPuts++;
    return put.call(this, value, key);
  } as typeof put;
};

const session = (page: Page, call: string) => g<any>(page, 'window.__norvikSession.' + call);

/** A new image for the open photo: a coloured PNG made in the page, committed as a step. */
async function commitEdit(page: Page, i: number, colour: string, adj?: Record<string, number>): Promise<void> {
  await page.evaluate(
    async ({ i, colour, adj }) => {
      const w = window as any;
      const c = new OffscreenCanvas(40, 30);
      const x = c.getContext('2d')!;
      x.fillStyle = colour;
      x.fillRect(0, 0, 40, 30);
      const blob = await c.convertToBlob({ type: 'image/png' });
      if (adj) w.setBlob(i, blob, adj);
      else w.commitBlob(w.lib[i], blob);
    },
    { i, colour, adj },
  );
}

/** Names, ratings, step counts and a hash of each current image. */
function library(page: Page): Promise<{ name: string; rating: number; steps: number; hash: string }[]> {
  return page.evaluate(async () => {
    const hex = async (b: Blob) => [...new Uint8Array(await crypto.subtle.digest('SHA-256', await b.arrayBuffer()))].map((n) => n.toString(16).padStart(2, '0')).join('');
    return Promise.all((window as any).lib.map(async (r: any) => ({ name: r.name, rating: r.rating, steps: r.hist.length, hash: await hex(r.blob) })));
  });
}

async function reload(page: Page): Promise<void> {
  await page.reload();
  await page.waitForSelector('body[data-ready="1"]', { state: 'attached' });
  await expect.poll(() => session(page, 'trangThai().watching')).toBe(true);
}

test.describe('session store', () => {
  test.beforeEach(async ({ page }) => {
    await page.addInitScript(PUT_PROBE);
    await openStudio(page);
  });

  test('an edited library comes back after a reload: photos, current images, values, open photo, undo to the original only', async ({ page }) => {
    await importPhotos(page, photos(3));
    await page.evaluate(() => (window as any).select(1));
    await commitEdit(page, 1, '#c33');
    await commitEdit(page, 1, '#3c3');
    await page.evaluate(() => (window as any).setRating(4));
    // A panel slider of this test's own (a real one would start its render): its value travels in the photo's settings.
    await page.evaluate(() => document.getElementById('sub-retouch')!.insertAdjacentHTML('beforeend', '<input type="range" id="s-probe" min="0" max="100" value="0">'));
    await page.locator('#s-probe').evaluate((el: HTMLInputElement) => {
      el.value = '40';
      el.dispatchEvent(new Event('input', { bubbles: true }));
    });
    const before = await library(page);
    const original = await g<number>(page, 'window.lib[1].hist[0].size');
    expect(await session(page, 'ghiNgay()')).toBe(true);

    await reload(page);
    await expect(page.locator('#toasts')).toContainText('Đã khôi phục 3 ảnh từ phiên trước');
    expect((await library(page)).map((r) => ({ ...r, steps: 0 }))).toEqual(before.map((r) => ({ ...r, steps: 0 })));
    expect(await g(page, 'window.lib.map((r) => [r.hist.length, r.hi, r.edited])')).toEqual([
      [1, 0, false],
      [2, 1, true],
      [1, 0, false],
    ]);
    expect(await g(page, '[window.active, window.mode, window.lib[1].hist[0].size, window.lib[1].url !== window.lib[1].origUrl]')).toEqual([1, 'edit', original, true]);
    // The panel is built after the restore here: the late re-sync fills it.
    await page.evaluate(() => document.getElementById('sub-retouch')!.insertAdjacentHTML('beforeend', '<input type="range" id="s-probe" min="0" max="100" value="0">'));
    await expect.poll(() => page.locator('#s-probe').inputValue(), { timeout: 5000 }).toBe('40');
    await page.evaluate(() => (window as any).undo());
    await page.evaluate(() => (window as any).undo());
    expect(await g(page, '[window.lib[1].hi, window.lib[1].blob === window.lib[1].hist[0]]')).toEqual([0, true]);
  });

  test.describe('the param layer after a restore', () => {
    for (const c of [
      { why: 'a light layer on the original keeps its values and the original as its base', retouch: false, want: { adj: { exp: 20 }, on: true, baseIsOriginal: true } },
      { why: 'a light layer over a retouch is kept flat, so the retouch stays in its base', retouch: true, want: { adj: null, on: false, baseIsOriginal: false } },
    ]) {
      test(c.why, async ({ page }) => {
        await importPhotos(page, photos(1));
        if (c.retouch) await commitEdit(page, 0, '#888');
        await commitEdit(page, 0, '#aaa', { exp: 20 });
        await session(page, 'ghiNgay()');
        const current = (await library(page))[0]!.hash;
        await reload(page);
        expect(await g(page, '({ adj: window.lib[0].adjVals, on: window.lib[0]._layOn, baseIsOriginal: window.lib[0]._layBase === window.lib[0].hist[0] })')).toEqual(c.want);
        expect((await library(page))[0]!.hash).toBe(current);
        if (c.retouch) expect(await g(page, 'window.lib[0]._layBase === window.lib[0].blob')).toBe(true);
      });
    }
  });

  test('deleting every photo deletes the stored session', async ({ page }) => {
    await importPhotos(page, photos(2));
    await session(page, 'ghiNgay()');
    await page.evaluate(() => [1, 0].forEach((i) => (window as any).delImage(i)));
    expect(await session(page, 'ghiNgay()')).toBe(true);
    expect(await session(page, 'doc()')).toBeNull();
    await reload(page);
    expect(await g(page, 'window.lib.length')).toBe(0);
    expect(await session(page, 'trangThai().images')).toBe(0);
  });

  test('photos dropped while the read runs are not mixed in; the held session survives emptying and restarting, and restores by hand', async ({ page }) => {
    await importPhotos(page, photos(2));
    await session(page, 'ghiNgay()');
    // The next start reads slowly, and a photo arrives meanwhile.
    await page.addInitScript(() => {
      const d = Object.getOwnPropertyDescriptor(IDBRequest.prototype, 'onsuccess')!;
      Object.defineProperty(IDBOpenDBRequest.prototype, 'onsuccess', {
        configurable: true,
        get() {
          return d.get!.call(this);
        },
        set(fn: (ev: Event) => void) {
          d.set!.call(this, (ev: Event) => setTimeout(() => fn.call(this, ev), 1500));
        },
      });
    });
    await page.reload();
    await page.waitForSelector('body[data-ready="1"]', { state: 'attached' });
    const fresh: FilePayload = { name: 'fresh.png', mimeType: 'image/png', buffer: makePng(48, 32, 7) };
    await importPhotos(page, [fresh]);
    await expect(page.locator('#toasts')).toContainText('Có phiên trước (2 ảnh) chưa khôi phục');
    expect(await g(page, 'window.lib.map((r) => r.name)')).toEqual(['fresh.png']);
    expect(await session(page, 'khoiPhucTay()')).toBe(false);
    await expect(page.locator('#toasts')).toContainText('Phải đóng hết ảnh đang mở rồi mới khôi phục được');

    // Following the advice: empty the library (its write deletes "current"), even restart.
    await session(page, 'ghiNgay()');
    await page.evaluate(() => (window as any).delImage(0));
    expect(await session(page, 'ghiNgay()')).toBe(true);
    await reload(page);
    expect(await g(page, 'window.lib.length')).toBe(0);
    expect(await session(page, 'trangThai().held')).toBe(true);
    expect(await session(page, 'khoiPhucTay()')).toBe(true);
    expect(await g(page, 'window.lib.length')).toBe(2);
    await expect(page.locator('#toasts')).toContainText('Đã khôi phục 2 ảnh từ phiên trước');
    expect(await session(page, 'trangThai().held')).toBe(false);
    await reload(page);
    expect(await g(page, 'window.lib.length')).toBe(2);
    expect(await session(page, 'khoiPhucTay()')).toBe(false);
    await expect(page.locator('#toasts')).toContainText('Không có bản cất nào đang chờ');
  });

  test('a quota failure halves the budget and says so, down to the floor, then writing stops', async ({ page }) => {
    await importPhotos(page, photos(1));
    await page.evaluate(() => ((window as any).__failPut = () => new DOMException('The quota has been exceeded.', 'QuotaExceededError')));
    for (const mb of [768, 384, 192, 128]) {
      expect(await session(page, 'luu()')).toBe(false);
      await expect(page.locator('#toasts')).toContainText('Hết chỗ lưu phiên — từ giờ chỉ giữ ảnh trong ' + mb + ' MB đầu; các ảnh sau chỉ giữ số đã chỉnh');
      expect(await session(page, 'trangThai().budgetMB')).toBe(mb);
    }
    expect(await session(page, 'luu()')).toBe(false);
    await expect(page.locator('#toasts')).toContainText('App đã NGỪNG tự lưu');
    expect(await session(page, 'trangThai().stopped')).toBe(true);
  });

  test('a write after one edit stores only the new image, and an image no longer shown is removed', async ({ page }) => {
    await importPhotos(page, photos(3));
    await session(page, 'luu()');
    expect(await g(page, 'window.__blobPuts')).toBe(3);
    await commitEdit(page, 0, '#c33');
    await page.evaluate(() => ((window as any).__blobPuts = 0));
    await session(page, 'luu()');
    expect(await g(page, '[window.__blobPuts, window.__norvikSession.trangThai().images]')).toEqual([1, 4]);
    await page.evaluate(() => (window as any).undo());
    await session(page, 'luu()');
    expect(await g(page, '[window.__blobPuts, window.__norvikSession.trangThai().images]')).toEqual([1, 3]);
  });

  test('an image the database refuses is stored without pixels, once said, and the others are written', async ({ page }) => {
    const files = photos(2);
    files[1] = { ...files[1]!, name: 'gone.jpg' };
    await importPhotos(page, files);
    await page.evaluate(() => ((window as any).__failPut = (v: unknown) => (v instanceof File && v.name === 'gone.jpg' ? new DOMException('The file could not be read.', 'NotReadableError') : null)));
    expect(await session(page, 'luu()')).toBe(true);
    await expect(page.locator('#toasts')).toContainText('1 ảnh không đọc được tệp nữa');
    expect(await g(page, '(async () => (await window.__norvikSession.doc()).anh.map((e) => [e.name, e.thieuAnh, !!e.goc]))()')).toEqual([
      [files[0]!.name, false, true],
      ['gone.jpg', true, false],
    ]);
    await reload(page);
    await expect(page.locator('#toasts')).toContainText('Đã khôi phục 1 ảnh; 1 ảnh không còn điểm ảnh');
  });

  test('a language switch right after an edit reloads only once the edit is written', async ({ page }) => {
    await importPhotos(page, photos(2));
    await commitEdit(page, 1, '#c3c');
    const before = await library(page);
    const reloaded = page.waitForEvent('domcontentloaded');
    await page.evaluate(() => (window as any).__norvikSetLang((window as any).__norvikGetLang() === 'vi' ? 'en' : 'vi'));
    await reloaded;
    await expect.poll(() => session(page, 'trangThai().watching')).toBe(true);
    expect((await library(page)).map((r) => r.hash)).toEqual(before.map((r) => r.hash));
  });

  test('the timer writes a change by itself', async ({ page }) => {
    await importPhotos(page, photos(1));
    await page.evaluate(() => (window as any).setRating(3));
    await expect.poll(() => g(page, '(async () => (await window.__norvikSession.doc())?.anh[0].rating)()'), { timeout: 10000 }).toBe(3);
  });
});
