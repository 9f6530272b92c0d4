// The light preview: while a light slider moves only a screen-size canvas is
// drawn, once per animation frame, from the layer's base through the light
// filter; temperature and tint are added by compositing on that canvas.
import type { LightParams } from '../../engine/params';
import { adjFilterFactors, adjFilterStr } from '../../engine/tone-math';
import { cur } from '../../studio/state';
import type { ImageRecord } from '../../studio/types';
import { $ } from '../../studio/ui/dom';
import { fitOverView, overlay, screenBitmap } from './pixels';
import { num } from './widgets';
import { ADJ } from './layer';

/** `_adjFilterStr` (the last two arguments are ignored). */
export function filterStr(exposure: number, contrast: number, saturation: number, vibrance: number, highlights: number, shadows: number): string {
  return adjFilterStr({ exposure, contrast, saturation, vibrance, highlights, shadows });
}

export { adjFilterFactors };

// The image the preview draws from: the layer's base, or the image a layer
// would open on. Decoded once per image at the preview size.
const ready = new WeakMap<Blob, ImageBitmap>();
const asked = new WeakSet<Blob>();

/** `_adjPrepBase`: the decoded layer base, or null while it decodes. */
export function prepBase(im: ImageRecord): ImageBitmap | null {
  const src = im._layBase ?? im.hist[im.hi];
  if (!src) return null;
  const got = ready.get(src);
  if (got) return got;
  if (!asked.has(src)) {
    asked.add(src);
    screenBitmap(src).then(
      (b) => {
        ready.set(src, b);
        if (pending) livePreviewAdjust();
      },
      () => asked.delete(src),
    );
  }
  return null;
}

const canvas = (): HTMLCanvasElement | null => overlay('vadj');

let frame = 0;
let pending = false;

/** Draws the preview for the open photo on the next animation frame (coalesced). */
export function livePreviewAdjust(): void {
  pending = true;
  if (frame) return;
  frame = requestAnimationFrame(() => {
    frame = 0;
    draw();
  });
}

function lightValues(): LightParams {
  return Object.fromEntries(ADJ.map((k) => [k, document.getElementById('s-' + k) ? num('s-' + k) : 0])) as LightParams;
}

// Adds a signed offset to one channel with clamping, by compositing: adding
// is "lighter"; subtracting is adding to the inverted image.
function offset(ctx: CanvasRenderingContext2D, w: number, h: number, rgb: [number, number, number]): void {
  const pos = rgb.map((v) => Math.max(0, Math.round(v)));
  const neg = rgb.map((v) => Math.max(0, Math.round(-v)));
  ctx.save();
  if (pos.some((v) => v > 0)) {
    ctx.globalCompositeOperation = 'lighter';
    ctx.fillStyle = `rgb(${pos.join(',')})`;
    ctx.fillRect(0, 0, w, h);
  }
  if (neg.some((v) => v > 0)) {
    ctx.globalCompositeOperation = 'difference';
    ctx.fillStyle = '#fff';
    ctx.fillRect(0, 0, w, h);
    ctx.globalCompositeOperation = 'lighter';
    ctx.fillStyle = `rgb(${neg.join(',')})`;
    ctx.fillRect(0, 0, w, h);
    ctx.globalCompositeOperation = 'difference';
    ctx.fillStyle = '#fff';
    ctx.fillRect(0, 0, w, h);
  }
  ctx.restore();
}

function draw(): void {
  pending = false;
  const im = cur();
  const img = $<HTMLImageElement>('viewImg');
  if (!im || !img || !document.getElementById('s-exposure')) return;
  const t0 = performance.now();
  const v = lightValues();
  const filter = adjFilterStr(v);
  const base = prepBase(im);
  const c = canvas();
  if (!base || !c) {
    img.style.filter = filter;
    pending = !base;
    return;
  }
  if (c.width !== base.width || c.height !== base.height) {
    c.width = base.width;
    c.height = base.height;
  }
  const ctx = c.getContext('2d')!;
  ctx.clearRect(0, 0, c.width, c.height);
  ctx.filter = filter;
  ctx.drawImage(base, 0, 0, c.width, c.height);
  ctx.filter = 'none';
  const tp = v.temperature ?? 0;
  const tn = v.tint ?? 0;
  if (tp || tn) offset(ctx, c.width, c.height, [0.306 * tp, -0.306 * tn, -0.306 * tp]);
  img.style.filter = '';
  fitOverView(c);
  c.hidden = false;
  document.dispatchEvent(new CustomEvent('norvan:lightpreview', { detail: { ms: performance.now() - t0, width: c.width, height: c.height } }));
}

/** `clearPreview`: hides the preview canvas and removes any filter from the view image. */
export function clearPreview(): void {
  pending = false;
  if (frame) cancelAnimationFrame(frame);
  frame = 0;
  const c = $('vadj');
  if (c) c.hidden = true;
  const img = $<HTMLImageElement>('viewImg');
  if (img) img.style.filter = '';
}
