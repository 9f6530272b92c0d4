import { expect, test, type Page } from '@playwright/test';
import { g, importPhotos, openStudio, photos } from './support/studio';
import { makePng } from './support/png';
import { recordForms } from './support/forms';
import { startStub, type Stub } from './support/stub-server';

const small = (n: number) => Array.from({ length: n }, (_, i) => ({ name: `p${i + 1}.png`, mimeType: 'image/png', buffer: makePng(12, 8, i) }));

async function selectPhotos(page: Page, idx: number[]): Promise<void> {
  await page.evaluate((idx) => {
    const w = window as any;
    w.clearSel();
    for (const i of idx) w.toggleSel(i);
  }, idx);
}

test.describe('sync and the batch bar against a scripted server', () => {
  let stub: Stub;
  test.beforeEach(async () => {
    stub = await startStub(new URL(process.env.NORVAN_E2E_PAGE!).origin);
  });
  test.afterEach(async () => {
    await stub.close();
  });

  test('sync over three selected photos sends two /adjust with the eight light values; the open photo keeps its image', async ({ page }) => {
    const forms = recordForms(page, stub.url);
    await openStudio(page, stub.url);
    await importPhotos(page, small(4));
    await page.evaluate(() => (window as any).select(1));
    // One selected photo: the banner, nothing sent.
    await selectPhotos(page, [1]);
    await page.click('#btnSync');
    await expect(page.locator('#syncBanner')).toContainText('select multiple images');
    await selectPhotos(page, [0, 1, 2]);
    await page.evaluate(() => {
      const el = document.getElementById('s-exposure') as HTMLInputElement;
      el.value = '25';
      el.dispatchEvent(new Event('change', { bubbles: true }));
    });
    await expect.poll(() => g<number>(page, 'window.lib[1].hist.length')).toBe(2);
    const openImage = await g<string>(page, 'window.lib[1].url');
    forms.length = 0;
    await page.click('#btnSync');
    await expect(page.locator('.ui-modal-msg')).toHaveText('Đang áp cài đặt cho ảnh đã chọn (2 ảnh)?');
    await page.click('.ui-modal .btn.primary');
    await expect(page.locator('#toasts')).toContainText('Đã xử lý 2 ảnh');
    const adjust = forms.filter((f) => f.path === '/adjust');
    expect(adjust).toHaveLength(2);
    for (const f of adjust) expect(f.fields).toEqual({ file: '<file>', exposure: '25', contrast: '0', highlights: '0', shadows: '0', temperature: '0', tint: '0', saturation: '0', vibrance: '0' });
    expect(await g(page, '[window.lib[0].hist.length, window.lib[1].hist.length, window.lib[2].hist.length, window.lib[3].hist.length]')).toEqual([2, 2, 2, 1]);
    expect(await g<string>(page, 'window.lib[1].url')).toBe(openImage);
    expect(await g<string>(page, "document.getElementById('s-exposure').value")).toBe('0');
  });

  test('a curve alone is not sent as zeros: Sync says what it could not carry', async ({ page }) => {
    const forms = recordForms(page, stub.url);
    await openStudio(page, stub.url);
    await importPhotos(page, small(3));
    await selectPhotos(page, [0, 1, 2]);
    await page.evaluate(() => {
      const w = window as any;
      const layer = w._collectLayer();
      w._applyLayerToUI({ ...layer, _curve: { rgb: [0, 80, 140, 200, 255], r: [0, 64, 128, 191, 255], g: [0, 64, 128, 191, 255], b: [0, 64, 128, 191, 255] } });
    });
    forms.length = 0;
    await page.click('#btnSync');
    await expect(page.locator('#toasts')).toContainText('Đường cong và Levels chưa đồng bộ được');
    expect(forms.filter((f) => f.path === '/adjust')).toHaveLength(0);
  });

  test('a 503 on one photo is counted and marked on its tile; the others are done', async ({ page }) => {
    await openStudio(page, stub.url);
    await importPhotos(page, small(5));
    stub.on('/retouch', (n) => (n === 3 ? { status: 503, json: { error: 'busy' } } : {}));
    // The open photo shows a value of its own; the other photos' new steps must not take it.
    await page.evaluate(() => ((document.getElementById('cb-con') as HTMLInputElement).value = '40'));
    await page.evaluate(() => (window as any).setMode('library'));
    await page.click('#btnBatchRun');
    await expect(page.locator('#toasts')).toContainText('làm mịn da: 4 ảnh xong, 1 ảnh lỗi');
    expect(await g(page, 'window.lib.map((im) => im.status)')).toEqual([null, null, 'error', null, null]);
    expect(await g(page, 'window.lib.map((im) => im.hist.length)')).toEqual([2, 2, 1, 2, 2]);
    await expect(page.locator('#strip .tile.err')).toHaveCount(1);
    const open = await g<number>(page, 'window.active');
    const con = await g<(string | null)[]>(page, "window.lib.map((im) => (im.miscHist[1] ?? {})['cb-con'] ?? null)");
    expect(con[open]).toBe('40');
    expect(con.filter((v, i) => i !== open && v === '40')).toEqual([]);
  });

  test('cancel during the fourth of 200 photos: four done, none left queued', async ({ page }) => {
    test.setTimeout(120000);
    await openStudio(page, stub.url);
    await importPhotos(page, small(200));
    stub.on('/retouch', (n) => (n === 4 ? { delayMs: 1500 } : {}));
    await page.evaluate(() => (window as any).setMode('library'));
    await page.click('#btnBatchRun');
    await expect.poll(() => stub.hits.get('/retouch') ?? 0).toBe(4);
    await expect(page.locator('#btnBatchRun')).toHaveText('Huỷ');
    await page.click('#btnBatchRun');
    await expect(page.locator('#btnBatchRun')).toHaveText('Đang dừng…');
    await expect(page.locator('#toasts')).toContainText('Đã dừng: 4 ảnh xong, 196 ảnh chưa chạy');
    expect(stub.hits.get('/retouch')).toBe(4);
    expect(await g<number>(page, "window.lib.filter((im) => im.status === 'queued').length")).toBe(0);
    expect(await g<number>(page, 'window.lib.filter((im) => im.hist.length === 2).length')).toBe(4);
    await expect(page.locator('#btnBatchRun')).toHaveText('Chạy trên cả bộ');
    await expect(page.locator('#btnBatchRun')).toBeEnabled();
  });

  test('colour matching leaves out photo 0 and sends its imported file as the reference, even after a delete', async ({ page }) => {
    const forms = recordForms(page, stub.url);
    await openStudio(page, stub.url);
    await importPhotos(page, small(4));
    stub.on('/color-match', (n) => (n === 1 ? { delayMs: 800 } : {}));
    await page.evaluate(() => (window as any).setMode('library'));
    await page.click('#batchBar [data-bop=colormatch]');
    forms.length = 0;
    await page.click('#btnBatchRun');
    // Photo 3 leaves the library while photo 1 is being processed.
    await expect.poll(() => stub.hits.get('/color-match') ?? 0).toBe(1);
    await page.evaluate(() => (window as any).delImage(3));
    await expect(page.locator('#toasts')).toContainText('Đã đồng bộ màu theo ảnh đầu 2 ảnh');
    const sent = forms.filter((f) => f.path === '/color-match');
    expect(sent).toHaveLength(2);
    for (const f of sent) expect(f.fields).toEqual({ file: '<file>', ref: '<file>' });
    expect(await g(page, 'window.lib.map((im) => im.hist.length)')).toEqual([1, 2, 2]);
  });

  test('copy and paste carry the light values onto the selected photos', async ({ page }) => {
    await openStudio(page, stub.url);
    await importPhotos(page, small(3));
    await page.evaluate(() => (window as any).ztPasteSettings());
    await expect(page.locator('#toasts')).toContainText('Chưa sao chép thiết lập nào (Ctrl+C)');
    await page.evaluate(() => (window as any).select(0));
    await page.evaluate(() => ((document.getElementById('s-contrast') as HTMLInputElement).value = '35'));
    await page.evaluate(() => (window as any).ztCopySettings());
    await expect(page.locator('#toasts')).toContainText('Đã sao chép thiết lập của ảnh này');
    await selectPhotos(page, [2, 1]);
    await page.evaluate(() => (window as any).ztPasteSettings());
    await expect(page.locator('#toasts')).toContainText('Đã dán thiết lập cho 2 ảnh');
    expect(await g(page, '[window.active, window.lib[1].adjVals?.contrast, window.lib[2].adjVals?.contrast, window.lib[1].hist.length, window.lib[2].hist.length]')).toEqual([0, 35, 35, 2, 2]);
  });
});

test.describe('batch runs against the local server', () => {
  test.skip(!process.env.NORVAN_E2E_API, 'norvan-server is not built');

  test('"Nâng nét" doubles every photo, one request each', async ({ page }) => {
    await openStudio(page);
    await importPhotos(page, photos(2));
    await page.evaluate(() => (window as any).setMode('library'));
    await page.click('#batchBar [data-bop=upscale]');
    await page.click('#btnBatchRun');
    await expect(page.locator('#toasts')).toContainText('Đã nâng nét 2 ảnh', { timeout: 30000 });
    const sizes = await page.evaluate(async () => {
      const w = window as any;
      const out = [];
      for (const im of w.lib) {
        const a = await createImageBitmap(im.hist[0]);
        const b = await createImageBitmap(im.hist[1]);
        out.push([b.width / a.width, b.height / a.height]);
      }
      return out;
    });
    expect(sizes).toEqual([
      [2, 2],
      [2, 2],
    ]);
  });
});
