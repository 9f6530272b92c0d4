// A debug view over the viewer: the landmarks of the open photo and one
// region's weights, so a person can see that regions sit where they should.
// It uses the viewer's face-mesh canvas, which the viewer hides on every
// photo change.
import { cur } from '../state';
import { ZT } from '../surface';
import { $, show } from '../ui/dom';
import { ctxFor } from './context';
import { ensureFaceMesh } from './mesh';
import { noFaceMetrics } from './metrics';
import type { Region } from './types';

const PIXEL_REGIONS = new Set(['bodySkin', 'hands', 'clothes']);

async function workingCanvas(blob: Blob): Promise<OffscreenCanvas> {
  const bmp = await createImageBitmap(blob);
  const c = new OffscreenCanvas(bmp.width, bmp.height);
  c.getContext('2d')!.drawImage(bmp, 0, 0);
  bmp.close();
  return c;
}

/** The region's weights as a translucent tint, sampled at the overlay's resolution. */
function tint(g: CanvasRenderingContext2D, r: Region, k: number): void {
  const x0 = Math.floor(r.box.x * k);
  const y0 = Math.floor(r.box.y * k);
  const w = Math.max(1, Math.round(r.box.w * k));
  const h = Math.max(1, Math.round(r.box.h * k));
  const img = g.createImageData(w, h);
  for (let j = 0; j < h; j++) {
    const sy = Math.min(r.box.h - 1, Math.floor(j / k));
    for (let i = 0; i < w; i++) {
      const sx = Math.min(r.box.w - 1, Math.floor(i / k));
      const v = r.w[sy * r.box.w + sx]!;
      const o = (j * w + i) * 4;
      img.data[o] = 255;
      img.data[o + 1] = 40;
      img.data[o + 2] = 200;
      img.data[o + 3] = Math.round(v * 150);
    }
  }
  g.putImageData(img, x0, y0);
  g.strokeStyle = 'rgba(255, 200, 0, 0.9)';
  g.lineWidth = 1;
  g.strokeRect(x0 + 0.5, y0 + 0.5, w - 1, h - 1);
}

/**
 * Shows the landmarks of the open photo and, when named, one region's
 * weights over the viewer; resolves to false when there is nothing to show.
 */
export async function showFaceOverlay(region?: string | null): Promise<boolean> {
  const im = cur();
  const img = $<HTMLImageElement>('viewImg');
  const canvas = $<HTMLCanvasElement>('meshOverlay');
  if (!im || !img || !canvas) return false;
  const mesh = await ensureFaceMesh(im, true);
  const W = img.naturalWidth;
  const H = img.naturalHeight;
  if (!W || !H || cur() !== im) return false;
  const dw = img.offsetWidth;
  const dh = img.offsetHeight;
  const k = Math.min(1, (dw * (window.devicePixelRatio || 1)) / W);
  canvas.width = Math.max(1, Math.round(W * k));
  canvas.height = Math.max(1, Math.round(H * k));
  Object.assign(canvas.style, { position: 'absolute', left: img.offsetLeft + 'px', top: img.offsetTop + 'px', width: dw + 'px', height: dh + 'px', pointerEvents: 'none', gridArea: 'auto' });
  const g = canvas.getContext('2d')!;
  g.clearRect(0, 0, canvas.width, canvas.height);
  const fn = region ? ZT.REGION[region] : undefined;
  if (fn) {
    const ctx = await ctxFor(im, W, H);
    const pixels = PIXEL_REGIONS.has(region!) ? await workingCanvas(im.blob) : null;
    const r = await fn(ctx?.P ?? [], ctx?.M ?? noFaceMetrics(W, H), W, H, pixels);
    if (r) tint(g, r, k);
  }
  if (mesh.found) {
    const kx = (W / mesh.w) * k;
    const ky = (H / mesh.h) * k;
    const dot = Math.max(1, Math.min(3, canvas.width / 400));
    mesh.points.forEach(([x, y], i) => {
      g.fillStyle = i >= 468 ? 'rgba(0, 230, 255, 0.95)' : 'rgba(120, 255, 90, 0.9)';
      g.fillRect(x * kx - dot / 2, y * ky - dot / 2, dot, dot);
    });
  }
  show(canvas, true);
  canvas.dataset.region = region ?? '';
  canvas.dataset.points = String(mesh.found ? mesh.points.length : 0);
  return mesh.found || !!fn;
}

export function hideFaceOverlay(): void {
  show($('meshOverlay'), false);
}
