import { expect, test } from '@playwright/test';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { Host, Xvfb, root } from './host-harness';

// The face-landmark model in the real window: its runtime loads from the
// private scheme (where fetch() is not served), runs on WebGL with the GPU
// block list ignored, and finds the face of a real portrait
// (fixtures/photos/astronaut.png, public domain; see fixtures/photos/ORIGIN.md).
test('the face model loads from the embedded assets and finds the portrait\'s face', async () => {
  test.setTimeout(240_000);
  const xvfb = new Xvfb();
  const host = new Host();
  await xvfb.start();
  try {
    const page = await host.start({
      home: fs.mkdtempSync(path.join(os.tmpdir(), 'norvan-home-')),
      display: xvfb.display,
      env: { QTWEBENGINE_CHROMIUM_FLAGS: '--ignore-gpu-blocklist' },
    });
    const bytes = fs.readFileSync(path.join(root, 'fixtures', 'photos', 'astronaut.png')).toString('base64');
    const m = await page.evaluate(async (b64) => {
      const W = window as any;
      const data = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
      await W.addImages([new File([data], 'astronaut.png', { type: 'image/png' })]);
      const mesh = await W.ZT.ensureFaceMesh(W.lib[0]);
      const shown = await W.ZT.showFaceOverlay('lips');
      return { found: mesh.found, error: mesh.error, source: mesh.source, n: mesh.points.length, nose: mesh.points[1], faces: mesh.faces, shown, origin: location.protocol };
    }, bytes);
    expect(m.origin).toBe('norvan:');
    expect(m.found, m.error).toBe(true);
    expect([m.source, m.n, m.faces, m.shown]).toEqual(['local', 478, 1, true]);
    // The nose tip of the astronaut lies near (224, 130) of the 512 x 512 photo.
    expect(Math.hypot(m.nose[0] - 224, m.nose[1] - 130)).toBeLessThan(12);
    await page.screenshot({ path: path.join(root, 'build', 'e2e-results', 'host-face-overlay.png') });
  } finally {
    await host.stop();
    xvfb.stop();
  }
});
