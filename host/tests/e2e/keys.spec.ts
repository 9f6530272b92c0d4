import { expect, test, type Page } from '@playwright/test';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { Host, Xvfb, root } from './host-harness';

// Real key presses (XTEST through xdotool) in the real window, state read over
// the debugging port: the keys reach the page's handlers with the focus where
// a user leaves it, and the native menu registers none of them.

const xvfb = new Xvfb();
let home = '';
let host: Host;
let page: Page;

const photoDir = path.join(root, 'fixtures', 'photos');
const files = ['chelsea.png', 'coffee.png', 'astronaut.png'].map((name) => ({ name, mimeType: 'image/png', buffer: fs.readFileSync(path.join(photoDir, name)) }));

function xdo(...args: string[]): void {
  execFileSync('xdotool', args, { env: { ...process.env, DISPLAY: xvfb.display } });
}

function windowId(): string {
  const ids = execFileSync('xdotool', ['search', '--onlyvisible', '--name', '^Norvan$'], { env: { ...process.env, DISPLAY: xvfb.display } });
  return ids.toString().trim().split('\n').pop()!;
}

/** Presses keys with nothing in between but the window's own event handling. */
function press(...keys: string[]): void {
  xdo('key', '--delay', '80', ...keys);
}

const state = (): Promise<{ active: number; names: string[]; ratings: number[]; asking: string | null }> =>
  page.evaluate(() => {
    const w = window as any;
    return {
      active: w.active,
      names: w.lib.map((r: any) => r.name),
      ratings: w.lib.map((r: any) => r.rating),
      asking: document.querySelector('.ui-modal-msg')?.textContent ?? null,
    };
  });

test.describe.configure({ mode: 'serial' });

test.beforeAll(async () => {
  await xvfb.start();
  home = fs.mkdtempSync(path.join(os.tmpdir(), 'norvan-keys-home-'));
  host = new Host();
  page = await host.start({ home, display: xvfb.display });
  await page.waitForFunction(() => document.body.dataset.ready === '1');
  await page.setInputFiles('#fileInput', files);
  await expect.poll(async () => (await state()).names.length).toBe(3);
  await page.evaluate(() => (window as any).select(1));
  // Focus the window and the page the way a user does: a click on the viewer's empty margin.
  const id = windowId();
  xdo('windowfocus', '--sync', id);
  xdo('mousemove', '--window', id, '300', '140', 'click', '1');
});

test.afterAll(async () => {
  await host?.stop();
  xvfb.stop();
});

test('Right steps once per press and wraps; Left goes back', async () => {
  press('Right');
  await expect.poll(async () => (await state()).active).toBe(2);
  press('Right');
  await expect.poll(async () => (await state()).active).toBe(0);
  press('Left', 'Left');
  await expect.poll(async () => (await state()).active).toBe(1);
});

test('digits rate the open photo', async () => {
  press('3');
  await expect.poll(async () => (await state()).ratings).toEqual([0, 3, 0]);
  press('0');
  await expect.poll(async () => (await state()).ratings).toEqual([0, 0, 0]);
});

test('arrows on a focused slider move the slider, not the photo', async () => {
  await page.evaluate(() => {
    const r = Object.assign(document.createElement('input'), { type: 'range', id: 's-probe', min: '0', max: '100', value: '50' });
    document.getElementById('panelBody')!.prepend(r);
    r.focus();
  });
  press('Right', 'Right');
  await expect.poll(() => page.evaluate(() => (document.getElementById('s-probe') as HTMLInputElement).value)).toBe('52');
  expect((await state()).active).toBe(1);
  await page.evaluate(() => (document.activeElement as HTMLElement).blur());
});

test('Backspace asks about the open photo; No keeps it, Yes deletes that photo', async () => {
  press('BackSpace');
  await expect.poll(async () => (await state()).asking).toBe('Xoá ảnh "coffee.png" khỏi danh sách?');
  press('Escape');
  await expect.poll(async () => (await state()).asking).toBeNull();
  expect((await state()).names).toEqual(['chelsea.png', 'coffee.png', 'astronaut.png']);
  press('BackSpace');
  await expect.poll(async () => (await state()).asking).not.toBeNull();
  press('Return');
  await expect.poll(async () => (await state()).names).toEqual(['chelsea.png', 'astronaut.png']);
});

test('menu accelerators act once: keyboard help, zoom to 100 %, zoom out, fit', async () => {
  const zlevel = (): Promise<string | null> => page.evaluate(() => document.getElementById('zlevel')?.textContent ?? null);
  const kbHelp = (): Promise<boolean> => page.evaluate(() => !!document.getElementById('kbHelp') && !document.getElementById('kbHelp')!.hidden);
  // Both the menu and the page know Ctrl+/: a double delivery would toggle the panel twice.
  press('ctrl+slash');
  await expect.poll(kbHelp).toBe(true);
  press('Escape');
  await expect.poll(kbHelp).toBe(false);
  const trueScale = (): Promise<number> =>
    page.evaluate(() => {
      const img = document.getElementById('viewImg') as HTMLImageElement;
      return Math.round(((img.getBoundingClientRect().width * devicePixelRatio) / img.naturalWidth) * 1000) / 1000;
    });
  press('ctrl+minus');
  await expect.poll(zlevel).toBe('80%');
  press('ctrl+alt+0');
  await expect.poll(trueScale).toBe(1);
  const atActual = await zlevel();
  press('ctrl+minus');
  await expect.poll(zlevel).not.toBe(atActual);
  press('ctrl+alt+1');
  await expect.poll(zlevel).toBe('100%');
});
