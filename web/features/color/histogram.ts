// The histograms of the viewer (`drawHistogram`) and of the colour panel
// (`drawCmHisto`): counted by the engine on a 360-pixel-wide copy of the
// current image, drawn as additive red, green and blue areas.
import type { MeasureOperators } from '../../engine/client';
import { measureSmall } from './pixels';
import { cur } from '../../studio/state';
import { $ } from '../../studio/ui/dom';

type Hist = MeasureOperators['panelHistogram'][1];
const counted = new WeakMap<Blob, Promise<Hist>>();
let chain: Promise<unknown> = Promise.resolve();

/** The image's histograms (one count per image, queued so the shared base key is never raced). */
export function histogramOf(blob: Blob): Promise<Hist> {
  let p = counted.get(blob);
  if (!p) {
    p = chain.then(async () => measureSmall('histo', blob, Math.min(360, (await sizeOf(blob)).width), 'panelHistogram', null));
    chain = p.catch(() => undefined);
    counted.set(blob, p);
    p.catch(() => counted.delete(blob));
  }
  return p;
}

const COLOURS: [keyof Hist, string][] = [
  ['r', '255,59,48'],
  ['g', '52,199,89'],
  ['b', '10,132,255'],
];

/** Paints the three channels on a canvas sized to its CSS box. */
export function paintHistogram(c: HTMLCanvasElement, hist: Hist): void {
  const ratio = window.devicePixelRatio || 1;
  const w = Math.max(1, Math.round((c.clientWidth || c.width) * ratio));
  const hh = Math.max(1, Math.round((c.clientHeight || c.height) * ratio));
  if (c.width !== w || c.height !== hh) {
    c.width = w;
    c.height = hh;
  }
  const ctx = c.getContext('2d')!;
  ctx.globalCompositeOperation = 'source-over';
  ctx.fillStyle = '#0A0A0A';
  ctx.fillRect(0, 0, w, hh);
  ctx.globalCompositeOperation = 'lighter';
  const x = (i: number): number => (i / 255) * w;
  const y = (v: number): number => hh - Math.min(1, Math.max(0, v)) * (hh - 2);
  for (const [key, rgb] of COLOURS) {
    const a = hist[key] as Float64Array;
    const path = new Path2D();
    path.moveTo(x(0), y(a[0] ?? 0));
    for (let i = 1; i < 256; i++) {
      const mx = (x(i - 1) + x(i)) / 2;
      const my = (y(a[i - 1] ?? 0) + y(a[i] ?? 0)) / 2;
      path.quadraticCurveTo(x(i - 1), y(a[i - 1] ?? 0), mx, my);
    }
    path.lineTo(x(255), y(a[255] ?? 0));
    const area = new Path2D(path);
    area.lineTo(w, hh);
    area.lineTo(0, hh);
    area.closePath();
    ctx.fillStyle = `rgba(${rgb},0.34)`;
    ctx.fill(area);
    ctx.save();
    ctx.shadowColor = `rgba(${rgb},0.8)`;
    ctx.shadowBlur = 2.5 * ratio;
    ctx.strokeStyle = `rgba(${rgb},0.8)`;
    ctx.lineWidth = 1.15 * ratio;
    ctx.stroke(path);
    ctx.restore();
  }
  ctx.globalCompositeOperation = 'source-over';
}

/** The viewer's histogram (`drawHistogram`). */
export async function drawHistogram(): Promise<void> {
  const im = cur();
  const c = $<HTMLCanvasElement>('histo');
  if (!im || !c) return;
  const blob = im.blob;
  try {
    const hist = await histogramOf(blob);
    if (cur() === im && im.blob === blob) {
      paintHistogram(c, hist);
      c.dataset.drawn = String(Date.now());
    }
  } catch (e) {
    console.warn('[Norvan] histogram failed', e);
  }
}

/** The colour panel's histogram with the format, size and file-size boxes (`drawCmHisto`). */
export async function drawCmHisto(): Promise<void> {
  const im = cur();
  const c = $<HTMLCanvasElement>('cmHisto');
  if (!im || !c) return;
  const blob = im.blob;
  try {
    const [hist, bmp] = await Promise.all([histogramOf(blob), sizeOf(blob)]);
    if (cur() !== im || im.blob !== blob) return;
    paintHistogram(c, hist);
    c.dataset.drawn = String(Date.now());
    const sub = (blob.type.split('/')[1] ?? '').toUpperCase();
    const set = (id: string, text: string): void => {
      const el = $(id);
      if (el) el.textContent = text;
    };
    set('cmFmt', sub || 'IMG');
    set('cmDim', `${bmp.width}×${bmp.height}`);
    set('cmSize', (blob.size / 1048576).toFixed(1) + ' MB');
  } catch (e) {
    console.warn('[Norvan] colour histogram failed', e);
  }
}

const sizes = new WeakMap<Blob, Promise<{ width: number; height: number }>>();
function sizeOf(blob: Blob): Promise<{ width: number; height: number }> {
  let p = sizes.get(blob);
  if (!p) {
    p = createImageBitmap(blob).then((b) => {
      const s = { width: b.width, height: b.height };
      b.close();
      return s;
    });
    sizes.set(blob, p);
  }
  return p;
}
