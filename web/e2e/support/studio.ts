// Opening the studio page the way the host does (the bridge runs before any
// studio script) and the small helpers the page tests share.
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import type { Page } from '@playwright/test';
import { makePng } from './png';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..', '..');
const bridge = fs.readFileSync(path.join(root, 'build', 'web', 'desktop-bridge.js'), 'utf8');

export interface FilePayload {
  name: string;
  mimeType: string;
  buffer: Buffer;
}

/** Test photos: the committed samples when present, else generated PNGs. */
export function photos(n: number): FilePayload[] {
  const dir = path.join(root, 'fixtures', 'photos');
  const real = fs.existsSync(dir) ? fs.readdirSync(dir).filter((f) => /\.(jpe?g|png)$/i.test(f)).sort() : [];
  const out: FilePayload[] = [];
  for (let i = 0; i < n; i++) {
    if (real.length) {
      const f = real[i % real.length]!;
      out.push({ name: f, mimeType: /\.png$/i.test(f) ? 'image/png' : 'image/jpeg', buffer: fs.readFileSync(path.join(dir, f)) });
    } else {
      out.push({ name: `photo-${i + 1}.png`, mimeType: 'image/png', buffer: makePng(96, 64, i) });
    }
  }
  return out;
}

/** Opens the studio with the given API base (the local server by default). */
export async function openStudio(page: Page, apiBase = process.env.NORVAN_E2E_API || 'http://127.0.0.1:9', opts: { theme?: string } = {}): Promise<void> {
  await page.addInitScript(
    ({ base, theme }) => {
      (window as unknown as Record<string, unknown>).__NORVAN_API_BASE__ = base;
      if (theme) localStorage.setItem('norvik_theme', theme);
    },
    { base: apiBase, theme: opts.theme ?? 'dark' },
  );
  await page.addInitScript({ content: bridge });
  await page.goto(process.env.NORVAN_E2E_PAGE!);
  await page.waitForSelector('body[data-ready="1"]', { state: 'attached' });
}

export async function importPhotos(page: Page, files: FilePayload[]): Promise<void> {
  await page.setInputFiles('#fileInput', files);
}

/** Texts of the toasts shown so far (still on screen). */
export function toasts(page: Page): Promise<string[]> {
  return page.$$eval('#toasts .toast', (els) => els.map((e) => e.textContent || ''));
}

/** Evaluates an expression over the page's globals. */
export function g<T>(page: Page, expr: string): Promise<T> {
  return page.evaluate(`(${expr})`) as Promise<T>;
}

/** The open photo's history length once its current step has stayed the same for 700 ms. */
export async function stepsWhenSettled(page: Page, index = 0): Promise<number> {
  await page.waitForFunction(
    (i) =>
      new Promise<boolean>((res) => {
        const im = (window as any).lib[i];
        const a = im.hist[im.hi];
        const n = im.hist.length;
        setTimeout(() => res(im.hist[im.hi] === a && im.hist.length === n), 700);
      }),
    index,
    { timeout: 30000 },
  );
  return g<number>(page, `window.lib[${index}].hist.length`);
}
