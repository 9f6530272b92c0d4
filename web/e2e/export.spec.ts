// Export in Chromium: the dialog, ZIP archives checked by real readers
// (Info-ZIP's unzip and Python's zipfile), the white fill of JPEG, and the
// auto folders on directories of the origin-private file system (no test can
// drive the system's folder picker; the page takes such handles through its
// test seam `afUseFolder`).
import { expect, test, type Download, type Page } from '@playwright/test';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { g, importPhotos, openStudio, type FilePayload } from './support/studio';
import { makePng } from './support/png';
import { startStub } from './support/stub-server';

const photoDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..', 'fixtures', 'photos');
const jpeg: FilePayload = { name: 'coffee-orient6.jpg', mimeType: 'image/jpeg', buffer: fs.readFileSync(path.join(photoDir, 'coffee-orient6.jpg')) };
const png = (name: string, seed: number): FilePayload => ({ name, mimeType: 'image/png', buffer: makePng(48, 32, seed) });
const tmp = (): string => fs.mkdtempSync(path.join(os.tmpdir(), 'norvan-export-'));

/** A 40 x 30 PNG with an alpha channel: transparent, with one opaque red square at the top left. */
function transparentPng(): FilePayload {
  const file = path.join(tmp(), 't.png');
  execFileSync('convert', ['-size', '40x30', 'xc:none', '-fill', 'red', '-draw', 'rectangle 0,0 9,9', 'PNG32:' + file]);
  return { name: 'clear.png', mimeType: 'image/png', buffer: fs.readFileSync(file) };
}

async function saved(download: Promise<Download>): Promise<{ name: string; file: string }> {
  const d = await download;
  const file = path.join(tmp(), d.suggestedFilename());
  await d.saveAs(file);
  return { name: d.suggestedFilename(), file };
}

/** What the readers find in an archive: `unzip -t` must pass; Python lists names, CRCs and checks every entry. */
function readZip(file: string): { names: string[]; crcs: number[]; bad: string | null } {
  execFileSync('unzip', ['-tqq', file]);
  const py = 'import json,sys,zipfile\nz=zipfile.ZipFile(sys.argv[1])\nprint(json.dumps({"names":z.namelist(),"crcs":[i.CRC for i in z.infolist()],"bad":z.testzip()}))';
  return JSON.parse(execFileSync('python3', ['-c', py, file], { encoding: 'utf8' }));
}

const crcOf = (buf: Buffer): number => Number(execFileSync('python3', ['-c', 'import sys,zlib;print(zlib.crc32(sys.stdin.buffer.read()))'], { input: buf, encoding: 'utf8' }).trim());

async function idle(page: Page): Promise<void> {
  // The skin retouch that runs on opening a photo holds the busy lock until its request fails.
  await page.waitForFunction(() => !(window as any).labBusy);
}

test.describe('export', () => {
  test.beforeEach(async ({ page }) => {
    await openStudio(page);
  });

  test('three photos as one ZIP from the dialog: unzip -t and Python read the expected names and CRCs', async ({ page }) => {
    const files = [png('Cô dâu.png', 1), jpeg, png('a.png', 3)];
    await importPhotos(page, files);
    await idle(page);
    await page.click('[data-act="export"]');
    await expect(page.locator('#exportModal')).toBeVisible();
    await page.check('#xdZipAll');
    const download = page.waitForEvent('download');
    await page.click('#exportModal [data-x="go"]');
    const zip = await saved(download);
    expect(zip.name).toBe('norvan_export.zip');
    await expect(page.locator('#toasts')).toContainText('Đã xuất 3 ảnh (ZIP)');
    const read = readZip(zip.file);
    expect(read.names).toEqual(['Cô dâu_1.png', 'coffee-orient6_2.jpg', 'a_3.png']);
    expect(read.bad).toBeNull();
    expect(read.crcs).toEqual(files.map((f) => crcOf(f.buffer)));
    expect(await g(page, 'window.lib.map((r) => !!r.__daXuat)')).toEqual([true, true, true]);
  });

  test('a view filtered to 3 of 10 photos gives 3 entries named by their library places; an unreadable one is skipped and counted', async ({ page }) => {
    await importPhotos(page, Array.from({ length: 10 }, (_, i) => png(`p${i}.png`, i)));
    await idle(page);
    await page.evaluate(() => {
      const w = window as any;
      for (const i of [1, 4, 7]) w.lib[i]._cols = ['bride'];
      // Photo 7's current image is not an image at all: it can be neither copied nor re-encoded.
      w.lib[7].blob = new Blob(['not an image'], { type: 'image/webp' });
      w.colFilter = 'bride';
    });
    const download = page.waitForEvent('download');
    await page.evaluate(() => (window as any).exportZip());
    const read = readZip((await saved(download)).file);
    expect(read.names).toEqual(['p1_2.png', 'p4_5.png']);
    await expect(page.locator('#toasts')).toContainText('Đã xuất 2 ảnh (ZIP) — bỏ qua 1 ảnh lỗi');
  });

  test('an unedited PNG leaves byte for byte; JPEG turns transparency white; both are in the queue after a restart', async ({ page }) => {
    const clear = transparentPng();
    await importPhotos(page, [clear]);
    await idle(page);
    await page.keyboard.press('e');
    await expect(page.locator('#exportModal')).toBeVisible();
    let download = page.waitForEvent('download');
    await page.click('#exportModal [data-x="go"]');
    const asPng = await saved(download);
    expect(asPng.name).toBe('pervia_clear.png');
    expect(fs.readFileSync(asPng.file).equals(clear.buffer)).toBe(true);

    await page.keyboard.press('e');
    await page.click('#exportModal [data-fmt="jpg"]');
    download = page.waitForEvent('download');
    await page.click('#exportModal [data-x="go"]');
    const asJpg = await saved(download);
    expect(asJpg.name).toBe('pervia_clear.jpg');
    const pixel = (x: number, y: number): number[] =>
      execFileSync('convert', [asJpg.file, '-format', `%[fx:int(255*p{${x},${y}}.r)],%[fx:int(255*p{${x},${y}}.g)],%[fx:int(255*p{${x},${y}}.b)]`, 'info:'], { encoding: 'utf8' }).split(',').map(Number);
    for (const c of pixel(30, 20)) expect(c).toBeGreaterThanOrEqual(250);
    const red = pixel(4, 4);
    expect(red[0]).toBeGreaterThan(200);
    expect(red[1]).toBeLessThan(60);

    await page.reload();
    await page.waitForSelector('body[data-ready="1"]', { state: 'attached' });
    await page.evaluate(() => (window as any).openExportQueue());
    await page.click('#exportQueue [data-tab="done"]');
    await expect(page.locator('#exportQueue .xq-row.xong')).toHaveCount(2);
    await expect(page.locator('#exportQueue .xq-row').first()).toContainText('JPG');
    await page.keyboard.press('Escape');
    await expect(page.locator('#exportQueue')).toHaveCount(0);
  });

  test('a photo that cannot be decoded (zero bytes, truncated) fails with a message and a failed job, and nothing is handed over', async ({ page }) => {
    const good = makePng(48, 32, 4);
    await importPhotos(page, [
      { name: 'empty.jpg', mimeType: 'image/jpeg', buffer: Buffer.alloc(0) },
      { name: 'cut.png', mimeType: 'image/png', buffer: good.subarray(0, 60) },
    ]);
    await idle(page);
    let downloads = 0;
    page.on('download', () => downloads++);
    for (const i of [0, 1]) {
      await page.evaluate((i) => (window as any).select(i), i);
      await page.keyboard.press('e');
      await page.click('#exportModal [data-fmt="jpg"]');
      await page.click('#exportModal [data-x="go"]');
      await expect(page.locator('#toasts')).toContainText('Không xuất được ảnh này — ảnh lỗi');
    }
    await page.evaluate(() => (window as any).openExportQueue());
    await page.click('#exportQueue [data-tab="done"]');
    await expect(page.locator('#exportQueue .xq-row.loi')).toHaveCount(2);
    await expect(page.locator('#exportQueue .xq-row.loi').first()).toContainText('JPG · ảnh lỗi');
    expect(downloads).toBe(0);
    expect(await g(page, 'window.lib.map((r) => r.hist.length)')).toEqual([1, 1]);
  });

  test('the watched folder imports what is copied into it; the output folder receives edited_*.png once per change', async ({ page }) => {
    await page.clock.install();
    await importPhotos(page, [png('a.jpg', 1), png('a.png', 2)]);
    await idle(page);
    const one = [...makePng(20, 10, 5)];
    const two = [...makePng(22, 12, 6)];
    await page.evaluate(async ({ one }) => {
      const root = await navigator.storage.getDirectory();
      for await (const name of (root as any).keys()) await root.removeEntry(name, { recursive: true });
      const inDir = await root.getDirectoryHandle('in', { create: true });
      const put = async (dir: FileSystemDirectoryHandle, name: string, bytes: number[]) => {
        const w = await (await dir.getFileHandle(name, { create: true })).createWritable();
        await w.write(new Uint8Array(bytes));
        await w.close();
      };
      await put(inDir, 'w1.png', one);
      await put(await inDir.getDirectoryHandle('sub', { create: true }), 'deep.png', one);
      localStorage.setItem('norvan_autoie_v1', JSON.stringify({ sub: false, wait: 1, integrity: true, preview: 'Keep Current Image', fmt: { JPEG: true, RAW: false, TIFF: false, PNG: true } }));
      const w = window as any;
      await w.afUseFolder('in', inDir);
      await w.afUseFolder('out', await root.getDirectoryHandle('out', { create: true }));
      w.__put = put;
      w.__in = inDir;
    }, { one });
    await page.evaluate(() => (window as any).setTool('autoie'));
    await page.click('#sub-autoie [data-ai="start"]');
    await expect.poll(() => g<string[]>(page, 'window.lib.map((r) => r.name)')).toEqual(['a.jpg', 'a.png', 'w1.png']);
    // A new photo under a name already imported is imported too.
    await page.evaluate(({ two }) => (window as any).__put((window as any).__in, 'w1.png', two), { two });
    await expect.poll(() => g<number>(page, 'window.lib.length')).toBe(4);
    await page.click('#sub-autoie [data-ai="start"]');

    // Both a.jpg and a.png are edited: neither replaces the other's file.
    await page.evaluate(async () => {
      const w = window as any;
      w.commitBlob(w.lib[0], w.lib[1].file);
      w.commitBlob(w.lib[1], w.lib[0].file);
    });
    await page.fill('#sub-autoie [data-ai="every"]', '1');
    await page.press('#sub-autoie [data-ai="every"]', 'Tab');
    await expect(page.locator('#toasts')).toContainText('Auto Export sẽ chạy mỗi 1 phút');
    await page.click('#sub-autoie [data-ai="card"]');
    await expect(page.locator('#sub-autoie [data-ai="card"]')).toHaveClass(/on/);
    await page.clock.runFor(60_000);
    const listOut = (): Promise<string[]> =>
      page.evaluate(async () => {
        const out = await (await navigator.storage.getDirectory()).getDirectoryHandle('out');
        const names: string[] = [];
        for await (const n of (out as any).keys()) names.push(n);
        return names.sort();
      });
    await expect.poll(listOut).toEqual(['edited_a.png', 'edited_a_2.png']);
    expect(await g(page, 'window.lib.map((r) => !!r._aeXong)')).toEqual([true, true, false, false]);
    // A later edit of a written photo clears its mark: the next run writes it again.
    await page.evaluate(() => (window as any).commitBlob((window as any).lib[0], (window as any).lib[2].file));
    expect(await g(page, 'window.lib.map((r) => !!r._aeXong)')).toEqual([false, true, false, false]);
    await page.clock.runFor(60_000);
    await expect(page.locator('#toasts')).toContainText('Auto Export lần 2: đã lưu 1 ảnh vào Thư mục Xuất');
    const written = await page.evaluate(async () => {
      const out = await (await navigator.storage.getDirectory()).getDirectoryHandle('out');
      return [...new Uint8Array(await (await (await out.getFileHandle('edited_a.png')).getFile()).arrayBuffer())];
    });
    expect(Buffer.from(written).equals(makePng(20, 10, 5))).toBe(true);

    // Both folders come back after a restart.
    await page.reload();
    await page.waitForSelector('body[data-ready="1"]', { state: 'attached' });
    await page.evaluate(() => (window as any).setTool('autoie'));
    await expect(page.locator('#sub-autoie .ai-folder-name')).toHaveText('in');
    await expect(page.locator('#sub-autoie [data-ai="start"]')).toBeEnabled();
  });
});

test('the overlay cancel stops the archive and never a processing call; no archive starts while a call runs', async ({ page }) => {
  const stub = await startStub(process.env.NORVAN_E2E_ORIGIN!);
  try {
    stub.on('/slow', () => ({ delayMs: 1500 }));
    await openStudio(page, stub.url);
    await importPhotos(page, [png('a.png', 1), png('b.png', 2)]);
    await idle(page);
    // A call running: the archive does not start.
    expect(await page.evaluate(async () => {
      const w = window as any;
      const running = w.call('/slow', new FormData());
      await w.exportZip();
      return (await running) instanceof Blob;
    })).toBe(true);
    await expect(page.locator('#toasts')).toContainText('Đang có thao tác khác chạy — đợi xong rồi xuất ZIP');

    // The archive holds at its first photo (the page's timers are paused) while a call starts under the same overlay.
    let downloads = 0;
    page.on('download', () => downloads++);
    await page.clock.install();
    await page.clock.pauseAt(Date.now() + 60_000);
    await page.evaluate(() => {
      const w = window as any;
      w.__zip = w.exportZip();
      w.__call = w.call('/slow', new FormData());
    });
    await page.click('#ovCancel');
    await page.clock.resume();
    expect(await page.evaluate(async () => {
      const w = window as any;
      await w.__zip;
      return (await w.__call) instanceof Blob;
    })).toBe(true);
    await expect(page.locator('#toasts')).toContainText('Đã hủy xuất ZIP');
    await expect(page.locator('#ov')).not.toHaveClass(/on/);
    expect(downloads).toBe(0);
  } finally {
    await stub.close();
  }
});

test('the auto-import preset runs each scan\'s photos through /retouch then /adjust; a server that fails stops it with its message', async ({ page }) => {
  const stub = await startStub(process.env.NORVAN_E2E_ORIGIN!);
  try {
    await openStudio(page, stub.url);
    await importPhotos(page, [png('open.png', 1)]);
    await idle(page);
    const photo = [...makePng(24, 16, 3)];
    await page.evaluate(async ({ photo }) => {
      const root = await navigator.storage.getDirectory();
      for await (const name of (root as any).keys()) await root.removeEntry(name, { recursive: true });
      const inDir = await root.getDirectoryHandle('in', { create: true });
      const w = (await (await inDir.getFileHandle('p1.png', { create: true })).createWritable());
      await w.write(new Uint8Array(photo));
      await w.close();
      localStorage.setItem('norvan_autoie_v1', JSON.stringify({ sub: false, wait: 1, integrity: true, preview: 'Keep Current Image', fmt: { JPEG: true, RAW: false, TIFF: false, PNG: true } }));
      await (window as any).afUseFolder('in', inDir);
      (window as any).__in = inDir;
    }, { photo });
    await page.evaluate(() => (window as any).setTool('autoie'));
    // The studio presets fill the drop-down ("Kỷ yếu": skin 0.70 / 0.20, then temperature 6, tint 3, contrast 10).
    await expect(page.locator('#sub-autoie [data-ai="preset"] option[value="ky_yeu"]')).toHaveText('Kỷ yếu');
    await page.selectOption('#sub-autoie [data-ai="preset"]', 'ky_yeu');
    await page.click('#sub-autoie [data-ai="start"]');
    await expect(page.locator('#toasts')).toContainText('Đã áp preset «Kỷ yếu» cho 1 ảnh vừa nhập');
    expect([stub.hits.get('/retouch'), stub.hits.get('/adjust')]).toEqual([1, 1]);
    expect(await g(page, 'window.lib.map((r) => r.hist.length)')).toEqual([1, 3]);

    // The next photo meets a server that does not answer: the run stops, the photo keeps its import.
    stub.on('/retouch', () => ({ status: 503, json: { error: 'busy' } }));
    const next = [...makePng(24, 16, 4)];
    await page.evaluate(async ({ next }) => {
      const w = await (await (window as any).__in.getFileHandle('p2.png', { create: true })).createWritable();
      await w.write(new Uint8Array(next));
      await w.close();
    }, { next });
    await expect(page.locator('#toasts')).toContainText('Auto Import preset «Kỷ yếu» chưa áp được — máy chủ AI không phản hồi');
    expect(await g(page, 'window.lib.map((r) => r.hist.length)')).toEqual([1, 3, 1]);
    expect(stub.hits.get('/adjust')).toBe(1);
    await page.click('#sub-autoie [data-ai="start"]');
  } finally {
    await stub.close();
  }
});
