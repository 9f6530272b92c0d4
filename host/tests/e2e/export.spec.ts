import { expect, test, type Page } from '@playwright/test';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { Host, Xvfb, fixturePhotos } from './host-harness';

// Exports from the real window: the Export dialog's file and a ZIP archive
// land in the Downloads folder with no dialog, byte for byte what the page
// made, and a second export of the same name keeps the first file.

const xvfb = new Xvfb();
let home = '';
let host: Host;
let page: Page;

const files = fixturePhotos(['chelsea.png', 'coffee-orient6.jpg']);

test.describe.configure({ mode: 'serial' });

test.beforeAll(async () => {
  await xvfb.start();
  home = fs.mkdtempSync(path.join(os.tmpdir(), 'norvan-export-home-'));
  host = new Host();
  // No processing server: the retouch on opening fails at once and frees the lock.
  page = await host.start({ home, display: xvfb.display, apiBase: 'http://127.0.0.1:9' });
  await page.waitForFunction(() => document.body.dataset.ready === '1');
  await page.setInputFiles('#fileInput', files);
  await page.waitForFunction(() => (window as any).lib.length === 2 && !(window as any).labBusy);
});

test.afterAll(async () => {
  await host?.stop();
  xvfb.stop();
});

// A real mouse click in the middle of the element (the host's Chromium is older than
// some of Playwright's element checks).
async function press(selector: string): Promise<void> {
  await page.waitForFunction((sel) => !!document.querySelector(sel), selector);
  const r = await page.evaluate((sel) => {
    const b = document.querySelector(sel)!.getBoundingClientRect();
    return { x: b.left + b.width / 2, y: b.top + b.height / 2 };
  }, selector);
  await page.mouse.click(r.x, r.y);
}

const downloads = (): string => path.join(home, 'Downloads');
const fileThere = (name: string) => () => {
  const f = path.join(downloads(), name);
  return fs.existsSync(f) ? fs.statSync(f).size : 0;
};

test('the header Export button and its dialog save the photo in Downloads without asking', async () => {
  await press('[data-act="export"]');
  await press('#exportModal [data-x="go"]');
  await expect.poll(fileThere('pervia_chelsea.png'), { timeout: 15_000 }).toBe(files[0]!.buffer.length);
  // An unedited PNG leaves as it came.
  expect(fs.readFileSync(path.join(downloads(), 'pervia_chelsea.png')).equals(files[0]!.buffer)).toBe(true);
  await press('[data-act="export"]');
  await press('#exportModal [data-x="go"]');
  await expect.poll(fileThere('pervia_chelsea (1).png'), { timeout: 15_000 }).toBe(files[0]!.buffer.length);
});

test('a ZIP of the view lands in Downloads and passes unzip -t', async () => {
  await page.evaluate(() => (window as any).exportZip());
  const zip = path.join(downloads(), 'norvan_export.zip');
  await expect.poll(fileThere('norvan_export.zip'), { timeout: 30_000 }).toBeGreaterThan(0);
  // The size settles once the download finished writing.
  await expect.poll(() => {
    try {
      execFileSync('unzip', ['-tqq', zip]);
      return true;
    } catch {
      return false;
    }
  }, { timeout: 15_000 }).toBe(true);
  expect(execFileSync('unzip', ['-Z1', zip], { encoding: 'utf8' }).trim().split('\n')).toEqual(['chelsea_1.png', 'coffee-orient6_2.jpg']);
});
