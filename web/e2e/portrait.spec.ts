import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { expect, test, type Page } from '@playwright/test';
import { g, importPhotos, openStudio, type FilePayload } from './support/studio';
import { makePng } from './support/png';

// Portrait operations against the real norvan-server, on the astronaut
// portrait and the coffee photo (no face) of fixtures/photos.
const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
const fixture = (name: string): FilePayload => ({ name, mimeType: 'image/png', buffer: fs.readFileSync(path.join(root, 'fixtures', 'photos', name)) });

async function openPortrait(page: Page, name: string): Promise<void> {
  await openStudio(page);
  await importPhotos(page, [fixture(name)]);
  await page.waitForFunction(() => (document.getElementById('viewImg') as HTMLImageElement).naturalWidth > 0);
  await page.click('#editRail [data-tool="retouch"]');
  await page.waitForSelector('#pt-blemish', { state: 'attached' });
}

/** Moves a slider like a drag: input on every position, change on release. */
async function drag(page: Page, id: string, values: number[], release = true): Promise<void> {
  await page.evaluate(
    ({ id, values, release }) => {
      const el = document.getElementById(id) as HTMLInputElement;
      for (const v of values) {
        el.value = String(v);
        el.dispatchEvent(new Event('input', { bubbles: true }));
        if (release) el.dispatchEvent(new Event('change', { bubbles: true }));
      }
    },
    { id, values, release },
  );
}

/** Requests to one server path seen by the page. */
function countRequests(page: Page, suffix: string): { n: number } {
  const seen = { n: 0 };
  page.on('request', (r) => {
    if (new URL(r.url()).pathname === suffix) seen.n++;
  });
  return seen;
}

const sameBlob = (page: Page, a: string, b: string): Promise<boolean> =>
  page.evaluate(
    async ([a, b]) => {
      const w = window as any;
      const x = new Uint8Array(await (eval(a) as Blob).arrayBuffer());
      const y = new Uint8Array(await (eval(b) as Blob).arrayBuffer());
      return x.length === y.length && x.every((v, i) => v === y[i]);
    },
    [a, b],
  );

test.describe('portrait operations on the processing server', () => {
  test.skip(!process.env.NORVAN_E2E_API, 'norvan-server is not built');

  test('a live /retouch drag makes one step; back to 0 shows the base again without a request', async ({ page }) => {
    await openPortrait(page, 'astronaut.png');
    const retouch = countRequests(page, '/retouch');
    await drag(page, 'pt-blemish', [10, 25, 40, 55, 70]);
    await expect.poll(() => g(page, '[window.lib[0].hist.length, window.lib[0]._pliveOn, window.labBusy]')).toEqual([2, true, false]);
    // The drag was still within 240 ms: one request for its last position.
    expect(retouch.n).toBe(1);
    expect(await g(page, "document.getElementById('s-blemish').value")).toBe('70');
    expect(await sameBlob(page, 'w.lib[0].hist[1]', 'w.lib[0].hist[0]')).toBe(false);

    // A second drag replaces the step, rendered from the same base.
    await drag(page, 'pt-blemish', [30]);
    await expect.poll(() => retouch.n).toBe(2);
    await expect.poll(() => g(page, 'window.labBusy')).toBe(false);
    expect(await g(page, '[window.lib[0].hist.length, window.lib[0]._pbase === window.lib[0].hist[0]]')).toEqual([2, true]);

    await drag(page, 'pt-blemish', [0]);
    await page.waitForTimeout(400);
    expect(retouch.n).toBe(2);
    expect(await g(page, '[window.lib[0].hist.length, window.lib[0].hist[1] === window.lib[0].hist[0]]')).toEqual([2, true]);
  });

  test('a failed face-group step keeps its input', async ({ page }) => {
    await openPortrait(page, 'astronaut.png');
    // Teeth whitening fails, eye brightening succeeds: the chain's result is
    // eye brightening of the base alone.
    await page.route('**/teeth-whiten', (r) => r.fulfill({ status: 500, contentType: 'application/json', body: '{"error":"boom"}' }));
    await drag(page, 'pf-teeth', [60], false);
    await drag(page, 'pf-eye', [80], false);
    await expect.poll(() => g(page, '[window.lib[0].hist.length, window.lib[0]._pfxOn]'), { timeout: 15000 }).toEqual([2, true]);
    const direct = await page.evaluate(async () => {
      const w = window as any;
      const f = new FormData();
      f.append('file', w.lib[0].hist[0], 'image.png');
      f.append('amount', '0.80');
      return w._cfetch('/eye-enhance', f).then(async (b: Blob) => Array.from(new Uint8Array(await b.arrayBuffer())).join(','));
    });
    const made = await page.evaluate(async () => Array.from(new Uint8Array(await (window as any).lib[0].hist[1].arrayBuffer())).join(','));
    expect(made === direct).toBe(true);
  });

  test('on a photo without a face every face-group step is refused and nothing is committed', async ({ page }) => {
    await openPortrait(page, 'coffee.png');
    const steps = countRequests(page, '/eye-enhance');
    await drag(page, 'pf-eye', [50], false);
    await expect.poll(() => steps.n, { timeout: 10000 }).toBe(1);
    await page.waitForTimeout(500);
    expect(await g(page, '[window.lib[0].hist.length, window.lib[0].hi, !!window.lib[0]._pfxOn]')).toEqual([1, 0, false]);
  });

  test('face detail restoration pressed three times leaves one step with the same pixels', async ({ page }) => {
    await openPortrait(page, 'astronaut.png');
    const sizes: number[] = [];
    for (let k = 0; k < 3; k++) {
      await page.click('#btnFaceDetail');
      await expect.poll(() => g(page, '[window.lib[0].hist.length, window.labBusy]')).toEqual([2, false]);
      sizes.push(await g<number>(page, 'window.lib[0].hist[1].size'));
      if (k) expect(await sameBlob(page, 'w.lib[0].hist[1]', 'w.__first')).toBe(true);
      else await page.evaluate(() => ((window as any).__first = (window as any).lib[0].hist[1]));
    }
    expect(await g(page, 'window.lib[0].hist.length')).toBe(2);
  });

  test('server results keep the sent texture where the tone held; a result of another size is committed as it came', async ({ page }) => {
    await openPortrait(page, 'astronaut.png');
    await page.click('#btnFaceDetail');
    await expect.poll(() => g(page, '[window.lib[0].hist.length, window.labBusy]')).toEqual([2, false]);
    // What the server sent back, against what was committed.
    const raw = await page.evaluate(async () => {
      const w = window as any;
      const f = new FormData();
      f.append('file', w.lib[0].hist[0], 'image.png');
      const b: Blob = await w._cfetch('/face-enhance', f);
      return Array.from(new Uint8Array(await b.arrayBuffer())).join(',');
    });
    const committed = await page.evaluate(async () => Array.from(new Uint8Array(await (window as any).lib[0].hist[1].arrayBuffer())).join(','));
    expect(committed === raw).toBe(false);

    const other = makePng(40, 30, 3);
    await page.route('**/face-enhance', (r) => r.fulfill({ status: 200, contentType: 'image/png', body: other }));
    await page.click('#btnFaceDetail');
    await expect.poll(() => g(page, 'window.lib[0].hist[1].size')).toBe(other.length);
    expect(await g(page, 'window.lib[0].hist.length')).toBe(2);
  });
});
