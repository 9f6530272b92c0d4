// What the browser benches of the render worker share: the engine's page
// bundles, the built engine.wasm, a Chromium without the extras that add noise
// to timings, and a page at a fixed origin that serves those files from memory.
import fs from 'node:fs';
import path from 'node:path';
import * as esbuild from 'esbuild';
import { chromium } from '@playwright/test';
import { root, webOut } from '../../web/bench/devserver.mjs';

export const bundleEngine = async (entry, globalName) =>
  (
    await esbuild.build({
      entryPoints: [path.join(root, 'web', 'engine', entry)],
      bundle: true,
      format: 'iife',
      target: 'chrome102',
      write: false,
      logLevel: 'silent',
      ...(globalName ? { globalName } : {}),
    })
  ).outputFiles[0].text;

/** The built engine.wasm, or null (the caller says which bench it skips). */
export const engineWasm = () =>
  [path.join(root, 'build-wasm', 'engine.wasm'), path.join(webOut, 'engine.wasm')].find((f) => fs.existsSync(f)) ?? null;

/** The files of the client page; `withEngine` adds the engine's direct calls as NorvanEngine. */
export async function engineFiles(wasmFile, { withEngine = false } = {}) {
  return {
    '/': ['text/html', `<!doctype html><script src="client.js"></script>${withEngine ? '<script src="engine.js"></script>' : ''}`],
    '/client.js': ['text/javascript', await bundleEngine('client.ts', 'NorvanClient')],
    ...(withEngine ? { '/engine.js': ['text/javascript', await bundleEngine('index.ts', 'NorvanEngine')] } : {}),
    '/render-worker.js': ['text/javascript', await bundleEngine('render-worker.ts')],
    '/engine.wasm': ['application/wasm', fs.readFileSync(wasmFile)],
    '/photo.png': ['image/png', fs.readFileSync(path.join(root, 'fixtures', 'photos', 'astronaut.png'))],
  };
}

export const launchBenchBrowser = () =>
  chromium.launch({
    executablePath: '/usr/bin/chromium',
    args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update', '--no-first-run'],
  });

/** A new page at http://bench.test/ serving `files`, with no time limit on evaluate. */
export async function openEnginePage(browser, files) {
  const page = await browser.newPage();
  await page.context().route('http://bench.test/**', (route) => {
    const f = files[new URL(route.request().url()).pathname];
    return f ? route.fulfill({ contentType: f[0], body: f[1] }) : route.fulfill({ status: 404, body: '' });
  });
  await page.goto('http://bench.test/');
  page.setDefaultTimeout(0);
  return page;
}
