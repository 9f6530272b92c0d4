// Crop & Rotate in the real page: cuts, turns and mirrors against ImageMagick
// on the decoded photo (exact), a straightening angle against ImageMagick's
// own rotation (within a tolerance), the box and angle as a photographer
// drives them, and the non-destructive re-entry.
import { expect, test, type Page } from '@playwright/test';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { g, importPhotos, openStudio, toasts, type FilePayload } from './support/studio';
import { startStub } from './support/stub-server';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');

function fixture(name: string): FilePayload {
  return { name, mimeType: name.endsWith('.png') ? 'image/png' : 'image/jpeg', buffer: fs.readFileSync(path.join(root, 'fixtures', 'photos', name)) };
}

interface Rgba {
  w: number;
  h: number;
  data: Buffer;
}

/** The open photo's current pixels as the browser decodes them. */
async function current(page: Page): Promise<Rgba> {
  const r = await page.evaluate(async () => {
    const w = window as any;
    const im = w.lib[w.active];
    const bmp = await createImageBitmap(im.blob);
    const c = new OffscreenCanvas(bmp.width, bmp.height);
    const x = c.getContext('2d')!;
    x.drawImage(bmp, 0, 0);
    const d = x.getImageData(0, 0, bmp.width, bmp.height).data;
    let s = '';
    for (let i = 0; i < d.length; i += 0x8000) s += String.fromCharCode(...d.subarray(i, i + 0x8000));
    return { w: bmp.width, h: bmp.height, b64: btoa(s) };
  });
  return { w: r.w, h: r.h, data: Buffer.from(r.b64, 'base64') };
}

/** ImageMagick on raw RGBA: `convert -size WxH rgba:- <ops> rgba:-`. */
function magick(img: Rgba, ops: string[]): Buffer {
  return execFileSync('convert', ['-size', `${img.w}x${img.h}`, '-depth', '8', 'rgba:-', ...ops, '-depth', '8', 'rgba:-'], { input: img.data, maxBuffer: 1 << 28 });
}

async function openPhoto(page: Page, file: FilePayload, api?: string): Promise<void> {
  await openStudio(page, api);
  await importPhotos(page, [file]);
  await page.waitForFunction(() => (document.getElementById('viewImg') as HTMLImageElement).naturalWidth > 0);
}

/** Opens Crop & Rotate and waits until the box is drawn. */
async function enterCrop(page: Page): Promise<void> {
  await page.click('#editRail [data-tool="croprot"]');
  await page.waitForFunction(() => {
    const b = document.querySelector<HTMLElement>('#cropOverlay .cr-box');
    return !!b && b.offsetWidth > 0 && (document.getElementById('cr-w') as HTMLInputElement).value !== '';
  });
}

const angleText = (a: number): string => (a.toFixed(2) === '-0.00' ? '0.00' : a.toFixed(2));
const steps = (page: Page): Promise<number> => g<number>(page, 'window.lib[window.active].hist.length');
/** The current step (after an undo the step count alone does not show that a new step came). */
const step = (page: Page): Promise<number> => g<number>(page, 'window.lib[window.active].hi');

test.describe('crop and rotate', () => {
  test('quarter turn, mirror and cut give ImageMagick\'s pixels on the decoded photo', async ({ page }) => {
    // The JPEG carries EXIF orientation 6: the decoded (upright) photo is what is turned and cut.
    for (const name of ['coffee.png', 'coffee-orient6.jpg']) {
      await openPhoto(page, fixture(name));
      const orig = await current(page);
      expect([orig.w, orig.h]).toEqual([600, 400]);
      await enterCrop(page);
      await page.click('#cr-right');
      await expect.poll(() => steps(page)).toBe(2);
      const turned = await current(page);
      expect([turned.w, turned.h]).toEqual([400, 600]);
      expect(turned.data.equals(magick(orig, ['-rotate', '90'])), `${name}: turn`).toBe(true);

      await page.click('#cr-fliph');
      await expect.poll(() => steps(page)).toBe(3);
      const mirrored = await current(page);
      expect(mirrored.data.equals(magick(turned, ['-flop'])), `${name}: mirror`).toBe(true);

      await page.evaluate(() => (window as any).ZT.crRestore({ x: 0.1, y: 0.2, w: 0.5, h: 0.6 }));
      await expect(page.locator('#cr-w')).toHaveValue('200');
      await page.click('#cr-ok');
      await expect.poll(() => steps(page)).toBe(4);
      const cut = await current(page);
      expect([cut.w, cut.h]).toEqual([200, 360]);
      expect(cut.data.equals(magick(mirrored, ['-crop', '200x360+40+120', '+repage'])), `${name}: cut`).toBe(true);
      const labels = await g<string[]>(page, 'window.lib[window.active]._tenBuoc');
      expect(labels.slice(1)).toEqual(['Xoay 90°', 'Lật ngang', 'Cắt ảnh']);
    }
  });

  test('a straightened crop agrees with ImageMagick\'s rotation inside and is transparent in the corners', async ({ page }) => {
    await openPhoto(page, fixture('chelsea.png'));
    const orig = await current(page);
    await enterCrop(page);
    // Straighten by dragging the slider, then keep the whole frame.
    const s = await page.locator('#cr-angle').boundingBox();
    await page.mouse.move(s!.x + s!.width / 2, s!.y + s!.height / 2);
    await page.mouse.down();
    await page.mouse.move(s!.x + s!.width / 2 + s!.width / 9, s!.y + s!.height / 2, { steps: 6 });
    await page.mouse.up();
    const angle = await g<number>(page, 'window.ztCrAngle.value');
    expect(angle).toBeGreaterThan(9);
    expect(angle).toBeLessThan(11);
    await page.evaluate(() => (window as any).ZT.crRestore({ x: 0, y: 0, w: 1, h: 1 }));
    await page.click('#cr-ok');
    await expect.poll(() => steps(page)).toBe(2);
    const out = await current(page);
    expect([out.w, out.h]).toEqual([orig.w, orig.h]);
    const ref = magick(orig, ['-background', 'none', '-virtual-pixel', 'transparent', '-interpolate', 'bilinear', '-filter', 'point', '-distort', 'SRT', String(angle)]);
    let worst = 0;
    let compared = 0;
    for (let i = 0; i < out.data.length; i += 4) {
      // Away from the edge of the turned picture (both fully opaque, and so are their neighbours' rows).
      if (out.data[i + 3] !== 255 || ref[i + 3] !== 255) continue;
      const x = (i / 4) % out.w;
      const y = Math.floor(i / 4 / out.w);
      if (x < 3 || y < 3 || x >= out.w - 3 || y >= out.h - 3) continue;
      compared++;
      for (let c = 0; c < 3; c++) worst = Math.max(worst, Math.abs(out.data[i + c]! - ref[i + c]!));
    }
    expect(compared).toBeGreaterThan(out.w * out.h * 0.6);
    expect(worst).toBeLessThanOrEqual(3);
    expect(out.data[3], 'top-left corner').toBe(0);
    expect(out.data[out.data.length - 1], 'bottom-right corner').toBe(0);
  });

  test('4:3 on 6000x4000 with the default box is 5013x3760, centred, and the cut has that size', async ({ page }) => {
    await openStudio(page);
    await page.evaluate(async () => {
      const c = document.createElement('canvas');
      c.width = 6000;
      c.height = 4000;
      const x = c.getContext('2d')!;
      x.fillStyle = '#6a7f95';
      x.fillRect(0, 0, 6000, 4000);
      const blob = await new Promise<Blob>((r) => c.toBlob((b) => r(b!), 'image/jpeg', 0.6));
      await (window as any).addImages([new File([blob], 'big.jpg', { type: 'image/jpeg' })]);
    });
    await page.waitForFunction(() => (document.getElementById('viewImg') as HTMLImageElement).naturalWidth === 6000);
    await enterCrop(page);
    await page.selectOption('#cr-ratio', '4:3');
    await expect(page.locator('#cr-w')).toHaveValue('5013');
    await expect(page.locator('#cr-h')).toHaveValue('3760');
    const geo = await page.evaluate(() => {
      const b = document.querySelector('#cropOverlay .cr-box')!.getBoundingClientRect();
      const i = document.getElementById('viewImg')!.getBoundingClientRect();
      return { box: b.x + b.width / 2 - (i.x + i.width / 2), boxY: b.y + b.height / 2 - (i.y + i.height / 2) };
    });
    expect(Math.abs(geo.box)).toBeLessThan(1);
    expect(Math.abs(geo.boxY)).toBeLessThan(1);
    await page.click('#cr-ok');
    await expect.poll(() => steps(page), { timeout: 30000 }).toBe(2);
    await page.waitForFunction(() => (document.getElementById('viewImg') as HTMLImageElement).naturalWidth === 5013);
    expect(await g<number>(page, 'document.getElementById("viewImg").naturalHeight')).toBe(3760);
  });

  test('rotating outside the box: two full turns end at 720 shown as 0.00, and a quarter drag keeps every pixel', async ({ page }) => {
    await openPhoto(page, fixture('coffee.png'));
    await enterCrop(page);
    const st = (await page.locator('#stage').boundingBox())!;
    const ov = (await page.locator('#cropOverlay').boundingBox())!;
    const cx = st.x + st.width / 2;
    const cy = st.y + st.height / 2;
    const r = Math.min(ov.width, ov.height) / 2 - 20;
    // Start straight above the centre, outside the box, and go round clockwise twice.
    await page.mouse.move(cx, cy - r);
    await page.mouse.down();
    for (let i = 1; i <= 96; i++) {
      const a = -Math.PI / 2 + (i / 48) * 2 * Math.PI;
      await page.mouse.move(cx + r * Math.cos(a), cy + r * Math.sin(a));
    }
    await page.mouse.up();
    expect(await g<number>(page, 'window.ztCrAngle.value')).toBeCloseTo(720, 6);
    await expect(page.locator('#v-cr-angle')).toHaveText('0.00');
    expect(await page.locator('#viewImg').evaluate((e) => (e as HTMLElement).style.transform)).toContain('rotate(720deg)');

    // A quarter more: the frame is 400 x 600 and nothing of the photo is cut away.
    await page.mouse.move(cx, cy - r);
    await page.mouse.down();
    for (let i = 1; i <= 12; i++) await page.mouse.move(cx + r * Math.sin((i / 12) * (Math.PI / 2)), cy - r * Math.cos((i / 12) * (Math.PI / 2)));
    await page.mouse.up();
    expect(await g<number>(page, 'window.ztCrAngle.value')).toBeCloseTo(810, 6);
    await page.evaluate(() => (window as any).ZT.crRestore({ x: 0, y: 0, w: 1, h: 1 }));
    await expect(page.locator('#cr-w')).toHaveValue('400');
    await expect(page.locator('#cr-h')).toHaveValue('600');
    const orig = await (async () => {
      await page.evaluate(() => (window as any).jumpHistory(0));
      return current(page);
    })();
    await page.click('#cr-ok');
    await expect.poll(() => steps(page)).toBe(2);
    const out = await current(page);
    expect(out.data.equals(magick(orig, ['-rotate', '90']))).toBe(true);
  });

  test('the angle slider continues past its ends and a keyboard step adds to the true angle', async ({ page }) => {
    await openPhoto(page, fixture('coffee.png'));
    await enterCrop(page);
    const s = (await page.locator('#cr-angle').boundingBox())!;
    await page.mouse.move(s.x + s.width / 2, s.y + s.height / 2);
    await page.mouse.down();
    // 46 degrees to the right: beyond the slider's end at 45.
    await page.mouse.move(s.x + s.width / 2 + (s.width * 46) / 90, s.y + s.height / 2, { steps: 8 });
    await page.mouse.up();
    expect(await g<number>(page, 'window.ztCrAngle.value')).toBeCloseTo(46, 1);
    await expect(page.locator('#v-cr-angle')).toHaveText(/^-44\.0\d$/);
    await page.focus('#cr-angle');
    await page.keyboard.press('ArrowLeft');
    expect(await g<number>(page, 'window.ztCrAngle.value')).toBeCloseTo(45.9, 1);
    await page.evaluate(() => (window as any).crResetRot());
    await expect(page.locator('#v-cr-angle')).toHaveText('0.00');
    expect(await page.locator('#viewImg').evaluate((e) => (e as HTMLElement).style.transform)).toBe('');
  });

  test('re-entry shows the full photo with the edit in the box; leaving returns the edited cut byte for byte', async ({ page }) => {
    await openPhoto(page, fixture('coffee.png'));
    await enterCrop(page);
    await page.evaluate(() => (window as any).ZT.crRestore({ x: 0.25, y: 0.1, w: 0.5, h: 0.5 }));
    await page.click('#cr-ok');
    await expect.poll(() => steps(page)).toBe(2);
    // Another tool edits the cut photo (here: a colour change committed as a step).
    await page.click('#editRail [data-tool="color"]');
    const edited = await page.evaluate(async () => {
      const w = window as any;
      const im = w.lib[w.active];
      const bmp = await createImageBitmap(im.blob);
      const c = document.createElement('canvas');
      c.width = bmp.width;
      c.height = bmp.height;
      const x = c.getContext('2d')!;
      x.filter = 'invert(1)';
      x.drawImage(bmp, 0, 0);
      await w.ZT.ztCommit(im, c, 'edit');
      return im.hist.length;
    });
    expect(edited).toBe(3);
    const editedCut = await current(page);
    const editedBlob = await g<number>(page, 'window.lib[window.active].blob.size');

    await enterCrop(page);
    await expect.poll(() => steps(page)).toBe(4);
    const full = await current(page);
    expect([full.w, full.h]).toEqual([600, 400]);
    // The edited cut sits exactly where it was cut from.
    for (let y = 0; y < editedCut.h; y++) {
      const a = full.data.subarray(((40 + y) * 600 + 150) * 4, ((40 + y) * 600 + 150 + editedCut.w) * 4);
      const b = editedCut.data.subarray(y * editedCut.w * 4, (y + 1) * editedCut.w * 4);
      if (!a.equals(b)) throw new Error(`row ${y} of the composed photo differs`);
    }
    await expect(page.locator('#cr-w')).toHaveValue('300');
    await page.click('#editRail [data-tool="color"]');
    await expect.poll(() => steps(page)).toBe(5);
    expect(await g<number>(page, 'window.lib[window.active].blob.size')).toBe(editedBlob);
    expect((await current(page)).data.equals(editedCut.data)).toBe(true);

    // Re-entering and cutting the same box again gives the same pixels.
    await enterCrop(page);
    await expect.poll(() => steps(page)).toBe(6);
    await page.click('#cr-ok');
    await expect.poll(() => steps(page)).toBe(7);
    expect((await current(page)).data.equals(editedCut.data)).toBe(true);
  });

  test('after an undo past the crop or a turn, re-entry pastes nothing', async ({ page }) => {
    await openPhoto(page, fixture('coffee.png'));
    await enterCrop(page);
    await page.evaluate(() => (window as any).ZT.crRestore({ x: 0.1, y: 0.1, w: 0.5, h: 0.5 }));
    await page.click('#cr-ok');
    await expect.poll(() => steps(page)).toBe(2);
    await page.evaluate(() => (window as any).undo());
    await enterCrop(page);
    await page.waitForTimeout(300);
    expect(await steps(page)).toBe(2);
    expect((await current(page)).w).toBe(600);

    // Cut again, turn: the memory of the full photo is gone with the frame it belonged to.
    await page.evaluate(() => (window as any).ZT.crRestore({ x: 0.1, y: 0.1, w: 0.5, h: 0.5 }));
    await page.click('#cr-ok');
    await expect.poll(() => step(page)).toBe(1);
    // The crop took the user back to the colour panel; the photo is turned from there (as the host's menu can).
    await page.evaluate(() => (window as any).crRot(-90));
    await expect.poll(() => steps(page)).toBe(3);
    await enterCrop(page);
    await page.waitForTimeout(300);
    expect(await steps(page)).toBe(3);
    expect([(await current(page)).w, (await current(page)).h]).toEqual([200, 300]);
  });

  test('turns and flips drop the landmark cache of the photo', async ({ page }) => {
    await openPhoto(page, fixture('astronaut.png'));
    await page.evaluate(() => {
      const w = window as any;
      w.__drops = 0;
      w.ZT.dropCache = () => w.__drops++;
    });
    await enterCrop(page);
    await page.click('#cr-left');
    await expect.poll(() => steps(page)).toBe(2);
    await page.click('#cr-flipv');
    await expect.poll(() => steps(page)).toBe(3);
    expect(await g<number>(page, 'window.__drops')).toBe(2);
  });

  test('subject locate waits for the subject cut-out and frames it once there; crop presets are saved, used and deleted', async ({ page }) => {
    await openPhoto(page, fixture('coffee.png'));
    await enterCrop(page);
    await page.click('#cr-subloc');
    await expect.poll(() => toasts(page)).toContain('Chưa tách được chủ thể: tính năng tách nền chưa có');
    await expect(page.locator('#cr-subloc')).not.toBeChecked();
    // The background feature's alpha: a 200 x 100 subject at (300, 150) of the 600 x 400 photo.
    await page.evaluate(() => {
      (window as any).ZT.subjectAlpha = async (_im: unknown, w: number, h: number) => {
        const a = new Uint8Array(w * h);
        for (let y = 150; y <= 250; y++) for (let x = 300; x <= 500; x++) a[y * w + x] = 255;
        return a;
      };
    });
    await page.click('#cr-subloc');
    await expect.poll(() => toasts(page)).toContain('Đã đặt khung quanh chủ thể');
    // Grown by a tenth of 201 x 101 on each side.
    await expect(page.locator('#cr-w')).toHaveValue('241');
    await expect(page.locator('#cr-h')).toHaveValue('121');

    await page.evaluate(() => (window as any).ZT.crRestore({ x: 0, y: 0, w: 0.5, h: 0.5 }));
    await page.click('#cr-preset');
    await expect.poll(() => toasts(page)).toContain('Đã lưu preset cắt 3:2');
    await page.click('#cr-preset');
    await expect.poll(() => toasts(page)).toContain('Preset 3:2 đã có');
    expect(await page.evaluate(() => JSON.parse(localStorage.getItem('zelto_crop_presets')!))).toEqual([{ name: '3:2', r: 1.5 }]);
    await page.evaluate(() => (window as any).ZT.crRestore({ x: 0.1, y: 0.1, w: 0.5, h: 0.8 }));
    await page.click('.cr-chip[data-name="3:2"]');
    await expect(page.locator('#cr-w')).toHaveValue('300');
    await expect(page.locator('#cr-h')).toHaveValue('200');
    await page.click('.cr-chip[data-name="3:2"]', { button: 'right' });
    await expect(page.locator('#cr-presets')).toHaveText('chưa có preset nào');
  });

  test('eye alignment straightens by the face found in the page', async ({ page }) => {
    test.setTimeout(120000);
    await openPhoto(page, fixture('astronaut.png'));
    await enterCrop(page);
    await page.click('#cr-alignh');
    await expect.poll(() => toasts(page), { timeout: 90000 }).toContainEqual(expect.stringMatching(/^Căn ngang theo đường mắt: -?\d+\.\d\d°$/));
    const shown = (await toasts(page)).find((m) => m.startsWith('Căn ngang'))!;
    const angle = await g<number>(page, 'window.ztCrAngle.value');
    expect(shown).toContain(angle.toFixed(2));
    // The portrait's eyes are nearly level: a small correction.
    expect(Math.abs(angle)).toBeLessThan(10);
    await expect(page.locator('#v-cr-angle')).toHaveText(angleText(angle));
  });

  test('a photo that no longer decodes: turn and cut say so in one line and the history stays', async ({ page }) => {
    await openPhoto(page, fixture('coffee.png'));
    // A truncated PNG as the current step (as a broken file from elsewhere would be).
    await page.evaluate(async () => {
      const w = window as any;
      const im = w.lib[w.active];
      const half = (await im.blob.arrayBuffer()).slice(0, 4000);
      w.commitBlob(im, new Blob([half], { type: 'image/png' }));
    });
    expect(await steps(page)).toBe(2);
    await enterCrop(page).catch(() => {});
    await page.evaluate(() => (window as any).crRot(90));
    await page.evaluate(() => (window as any).applyCropBox());
    const errs = (await toasts(page)).filter((m) => m.startsWith('Lỗi: '));
    expect(errs.length).toBeGreaterThanOrEqual(2);
    expect(await steps(page)).toBe(2);
    await expect(page.locator('#ov')).not.toHaveClass(/on|show/);
  });

  test('expand: the server\'s reply becomes a step; a missing /expand tells the user and changes nothing', async ({ page }) => {
    const stub = await startStub(process.env.NORVAN_E2E_ORIGIN!);
    try {
      stub.on('/expand', (n) => (n === 1 ? { status: 404, json: { error: 'Not Found' } } : {}));
      await openPhoto(page, fixture('coffee.png'), stub.url);
      await enterCrop(page);
      await page.click('.cr-tabs [data-v="expand"]');
      await page.click('#cr-expand');
      await expect.poll(() => toasts(page)).toContainEqual(expect.stringContaining('Not Found'));
      expect(await steps(page)).toBe(1);
      await page.click('#cr-expand');
      await expect.poll(() => steps(page)).toBe(2);
      await expect.poll(() => toasts(page)).toContain('Đã mở rộng khung ảnh');
      await expect(page.locator('#cr-w')).toHaveValue(String(Math.round(32 * 0.94)));
    } finally {
      await stub.close();
    }
  });
});
