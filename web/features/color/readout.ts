// The pixel readout under the panel's histogram: R, G, B and L*a*b* of the
// pixel under the pointer, from what the user sees (the light preview when
// it is shown, else a copy of the view image).
import { labReadout } from '../../engine/tone-math';
import { $ } from '../../studio/ui/dom';

const MAX_COPY = 4096;
let copy: { url: string; ctx: CanvasRenderingContext2D; w: number; h: number } | null = null;
let copying = '';
let frame = 0;
let last: PointerEvent | null = null;

function boxes(v: [number, number, number, number, number, number] | null): void {
  const names = ['R', 'G', 'B', 'L', 'a', 'b'];
  names.forEach((n, i) => {
    const el = document.getElementById('rd-' + i);
    if (el) el.textContent = n + ' ' + (v ? String(v[i]) : '-');
  });
}

function ensureCopy(img: HTMLImageElement): void {
  if (!img.complete || !img.naturalWidth || copy?.url === img.src || copying === img.src) return;
  copying = img.src;
  const k = Math.min(1, MAX_COPY / Math.max(img.naturalWidth, img.naturalHeight));
  const w = Math.max(1, Math.round(img.naturalWidth * k));
  const h = Math.max(1, Math.round(img.naturalHeight * k));
  const c = document.createElement('canvas');
  c.width = w;
  c.height = h;
  const ctx = c.getContext('2d', { willReadFrequently: true })!;
  ctx.drawImage(img, 0, 0, w, h);
  copy = { url: img.src, ctx, w, h };
  copying = '';
}

function sample(): void {
  frame = 0;
  const e = last;
  const img = $<HTMLImageElement>('viewImg');
  if (!e || !img) return boxes(null);
  const r = img.getBoundingClientRect();
  const fx = (e.clientX - r.left) / r.width;
  const fy = (e.clientY - r.top) / r.height;
  if (!r.width || fx < 0 || fy < 0 || fx >= 1 || fy >= 1) return boxes(null);
  const pre = $<HTMLCanvasElement>('vadj');
  let px: Uint8ClampedArray | null = null;
  if (pre && !pre.hidden && pre.width) {
    px = pre.getContext('2d')!.getImageData(Math.floor(fx * pre.width), Math.floor(fy * pre.height), 1, 1).data;
  } else {
    ensureCopy(img);
    if (copy && copy.url === img.src) px = copy.ctx.getImageData(Math.floor(fx * copy.w), Math.floor(fy * copy.h), 1, 1).data;
  }
  if (!px) return boxes(null);
  const lab = labReadout(px[0]!, px[1]!, px[2]!);
  boxes([px[0]!, px[1]!, px[2]!, lab.l, lab.a, lab.b]);
}

export function installReadout(): void {
  document.addEventListener(
    'pointermove',
    (e) => {
      last = e;
      if (!frame) frame = requestAnimationFrame(sample);
    },
    { capture: true, passive: true },
  );
  const clear = (): void => {
    last = null;
    boxes(null);
  };
  document.addEventListener('pointerleave', clear, true);
  document.addEventListener('pointercancel', clear, true);
  window.addEventListener('blur', (e) => e.target === window && clear());
  boxes(null);
}
