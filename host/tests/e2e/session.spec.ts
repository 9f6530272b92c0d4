import { expect, test, type Page } from '@playwright/test';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { Host, Xvfb, fixturePhotos } from './host-harness';
import { closeWindow } from './x11-close';

// The library survives every normal way out of the real window when the way
// out comes within a second of the last edit: sooner than the page's own
// timer (4 s) would write it.

const xvfb = new Xvfb();
let home = '';
let host: Host;
let page: Page;

const files = fixturePhotos(['chelsea.png', 'coffee-orient6.jpg']);

type Shot = { name: string; rating: number; steps: number; hash: string }[];

function library(p: Page): Promise<Shot> {
  return p.evaluate(async () => {
    const hex = async (b: Blob) => [...new Uint8Array(await crypto.subtle.digest('SHA-256', await b.arrayBuffer()))].map((n) => n.toString(16).padStart(2, '0')).join('');
    return Promise.all((window as any).lib.map(async (r: any) => ({ name: r.name, rating: r.rating, steps: r.hist.length, hash: await hex(r.blob) })));
  });
}

async function sessionReady(p: Page): Promise<void> {
  await p.waitForFunction(() => (window as any).__norvikSession?.trangThai().watching === true, null, { timeout: 30_000 });
}

/** A new edit on photo `i`: a step of flat colour and a new rating; returns the library as it must come back. */
async function edit(p: Page, i: number, colour: string, stars: number): Promise<Shot> {
  await p.evaluate(
    async ({ i, colour, stars }) => {
      const w = window as any;
      const c = new OffscreenCanvas(64, 48);
      const x = c.getContext('2d')!;
      x.fillStyle = colour;
      x.fillRect(0, 0, 64, 48);
      w.commitBlob(w.lib[i], await c.convertToBlob({ type: 'image/png' }));
      w.select(i);
      w.setRating(stars);
    },
    { i, colour, stars },
  );
  return library(p);
}

/** The library after the next start; the stored one has 2 steps at most per photo. */
async function afterStart(): Promise<Shot> {
  host = new Host();
  page = await host.start({ home, display: xvfb.display });
  await sessionReady(page);
  return library(page);
}

const steps = (s: Shot) => s.map((r) => ({ ...r, steps: Math.min(r.steps, 2) }));

/** The X window of the studio. */
function windowId(): number {
  const ids = execFileSync('xdotool', ['search', '--onlyvisible', '--name', '^Norvan$'], { env: { ...process.env, DISPLAY: xvfb.display } });
  return Number(ids.toString().trim().split('\n').pop());
}

/** Clicks the first menu of the menu bar (Norvan) and picks its last item (Quit) from the keyboard. */
function quitFromMenu(): void {
  const env = { ...process.env, DISPLAY: xvfb.display };
  execFileSync('xdotool', ['mousemove', '--window', String(windowId()), '24', '10', 'click', '1'], { env });
  execFileSync('xdotool', ['sleep', '0.3', 'key', 'Up', 'sleep', '0.1', 'key', 'Return'], { env });
}

async function exited(): Promise<number | null> {
  const end = Date.now() + 20_000;
  while (host.exitCode === null && Date.now() < end) await new Promise((r) => setTimeout(r, 100));
  return host.exitCode;
}

test.describe.configure({ mode: 'serial' });

test.beforeAll(async () => {
  await xvfb.start();
  home = fs.mkdtempSync(path.join(os.tmpdir(), 'norvan-session-home-'));
  host = new Host();
  page = await host.start({ home, display: xvfb.display });
  await sessionReady(page);
  await page.setInputFiles('#fileInput', files);
  await expect.poll(() => page.evaluate(() => (window as any).lib.length)).toBe(2);
});

test.afterAll(async () => {
  await host?.stop();
  xvfb.stop();
});

test('SIGTERM right after an edit: the edit is there at the next start', async () => {
  const want = await edit(page, 0, '#c33', 4);
  expect(await host.stop()).toBe(0);
  expect(steps(await afterStart())).toEqual(steps(want));
});

test('closing the window right after an edit: the edit is there at the next start', async () => {
  const want = await edit(page, 1, '#3c3', 2);
  await closeWindow(xvfb.display, windowId());
  expect(await exited()).toBe(0);
  await host.stop();
  expect(steps(await afterStart())).toEqual(steps(want));
});

test('quitting from the menu right after an edit: the edit is there at the next start', async () => {
  const want = await edit(page, 0, '#33c', 5);
  quitFromMenu();
  expect(await exited()).toBe(0);
  await host.stop();
  expect(steps(await afterStart())).toEqual(steps(want));
});

test('switching the language right after an edit: the reloaded page has the edit', async () => {
  const want = await edit(page, 1, '#cc3', 1);
  const reloaded = page.waitForEvent('domcontentloaded', { timeout: 20_000 });
  await page.evaluate(() => {
    setTimeout(() => (window as any).__norvikSetLang((window as any).__norvikGetLang() === 'vi' ? 'en' : 'vi'), 50);
  });
  await reloaded;
  await sessionReady(page);
  expect(steps(await library(page))).toEqual(steps(want));
});

test('restarting (khoi_dong_lai) right after an edit: the new run has the edit', async () => {
  const want = await edit(page, 0, '#3cc', 3);
  await page.evaluate(() => {
    (window as any).__beforeRestart = true;
    setTimeout(() => void (window as any).__norvanHost.core.invoke('khoi_dong_lai'), 50);
  });
  page = await host.reconnect('__beforeRestart');
  await sessionReady(page);
  expect(steps(await library(page))).toEqual(steps(want));
});
