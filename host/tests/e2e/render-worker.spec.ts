import { expect, test } from '@playwright/test';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { Host, Xvfb } from './host-harness';

// The render workers load from the private scheme (script and engine.wasm) in
// the real window, and the page's commit path encodes with them.
test('the render worker runs in the host window and ztCommit encodes with it', async () => {
  const xvfb = new Xvfb();
  const host = new Host();
  await xvfb.start();
  try {
    const page = await host.start({ home: fs.mkdtempSync(path.join(os.tmpdir(), 'norvan-home-')), display: xvfb.display });
    const warnings: string[] = [];
    page.on('console', (m) => m.type() === 'warning' && warnings.push(m.text()));
    const r = await page.evaluate(async () => {
      // A worker of our own, spoken to as the page's engine speaks to its workers.
      const w = new Worker(new URL('render-worker.js', document.baseURI));
      const ask = (m: Record<string, unknown>, transfer: Transferable[] = []) =>
        new Promise<{ ok: boolean; value?: any; error?: string }>((resolve) => {
          w.onmessage = (ev) => resolve(ev.data);
          w.onerror = (ev) => resolve({ ok: false, error: `worker error: ${ev.message || 'not loaded'}` });
          w.postMessage(m, transfer);
        });
      const init = await ask({ t: 'init', id: 1, wasm: new URL('engine.wasm', document.baseURI).href });
      const px = new Uint8ClampedArray(4 * 4 * 4).fill(100);
      const run = await ask({ t: 'run', id: 2, op: 'lightBake', src: { rgba: px.buffer, width: 4, height: 4 }, params: { exposure: 50 } }, [px.buffer]);
      w.terminate();
      // The page's own commit path on a record made from a canvas.
      const c = document.createElement('canvas');
      c.width = 40;
      c.height = 30;
      c.getContext('2d')!.fillRect(0, 0, 40, 30);
      const file = await new Promise<Blob>((res) => c.toBlob((b) => res(b!), 'image/png'));
      const W = window as any;
      W.addImages([new File([file], 'a.png', { type: 'image/png' })]);
      await W.ZT.ztCommit(W.lib[0], c, 'Cắt ảnh');
      return { origin: location.protocol, init: init.ok || init.error, run: run.ok ? new Uint8Array(run.value.rgba)[0] : run.error, steps: W.lib[0].hist.length, type: W.lib[0].blob.type };
    });
    expect(r.origin).toBe('norvan:');
    expect(r.init).toBe(true);
    expect(r.run).toBeGreaterThan(100);
    expect([r.steps, r.type]).toEqual([2, 'image/png']);
    expect(warnings.filter((t) => /engine/i.test(t))).toEqual([]);
  } finally {
    await host.stop();
    xvfb.stop();
  }
});
