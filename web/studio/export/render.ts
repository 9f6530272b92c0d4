// Rendering a photo for export: decode at full size, fill white for JPEG (so
// transparency turns white), draw, stamp, encode. PNG goes through the
// engine's lossless encoder in the render worker; JPEG through the canvas.
import { engine } from '../../engine/client';
import { t } from '../../i18n';
import { stampLayout } from './stamp';

export const RENDER_LIMIT_MS = 25_000;
const JPEG_QUALITY = 0.92;
/** The engine's and the canvas's practical limit: 2^28 pixels (1 GiB of RGBA). */
const MAX_PIXELS = 2 ** 28;

export type Format = 'png' | 'jpg';

type Ctx = OffscreenCanvasRenderingContext2D;

function drawStamp(ctx: Ctx, width: number, height: number): void {
  const { fs, pad, lineWidth } = stampLayout(width, height);
  ctx.save();
  ctx.font = `bold ${fs}px system-ui, -apple-system, "Segoe UI", Arial, sans-serif`;
  ctx.textBaseline = 'alphabetic';
  ctx.globalAlpha = 0.62;
  const x = width - ctx.measureText('norvan').width - pad;
  const y = height - pad;
  ctx.lineWidth = lineWidth;
  ctx.strokeStyle = 'rgba(0,0,0,0.4)';
  ctx.strokeText('norvan', x, y);
  ctx.fillStyle = '#fff';
  ctx.fillText('norvan', x, y);
  ctx.restore();
}

/** Rejects with the limit's message when `work` takes longer than `ms`. */
export function withinLimit<T>(work: Promise<T>, ms = RENDER_LIMIT_MS): Promise<T> {
  let timer = 0;
  const late = new Promise<never>((_, reject) => {
    timer = window.setTimeout(() => reject(new Error(t('export.tooSlow', { s: Math.round(ms / 1000) }))), ms);
  });
  return Promise.race([work, late]).finally(() => window.clearTimeout(timer));
}

async function decode(blob: Blob): Promise<ImageBitmap> {
  let bmp: ImageBitmap;
  try {
    bmp = await createImageBitmap(blob);
  } catch {
    throw new Error(t('export.badImage'));
  }
  if (!bmp.width || !bmp.height || bmp.width * bmp.height > MAX_PIXELS) {
    bmp.close();
    throw new Error(t('export.badImage'));
  }
  return bmp;
}

function canvas(width: number, height: number): [OffscreenCanvas, Ctx] {
  const c = new OffscreenCanvas(width, height);
  const ctx = c.getContext('2d');
  if (!ctx) throw new Error(t('export.noCanvas'));
  return [c, ctx];
}

async function encode(c: OffscreenCanvas, fmt: Format): Promise<Blob> {
  if (fmt === 'jpg') return c.convertToBlob({ type: 'image/jpeg', quality: JPEG_QUALITY });
  try {
    return await engine.png(c);
  } catch (e) {
    // Without the engine the file is still made, by the canvas's slower encoder.
    console.warn('[Norvan] engine PNG encoder unavailable', e);
    return c.convertToBlob({ type: 'image/png' });
  }
}

/** The photo as a PNG or JPEG file at full size, stamped when asked. */
export async function renderPhoto(blob: Blob, fmt: Format, stamp: boolean): Promise<Blob> {
  if (fmt === 'png' && !stamp) {
    // Nothing to draw: the worker decodes and encodes, and the pixels never cross to the page.
    try {
      return await engine.png(blob);
    } catch (e) {
      console.warn('[Norvan] engine PNG export failed, drawing in the page', e);
    }
  }
  const bmp = await decode(blob);
  try {
    const [c, ctx] = canvas(bmp.width, bmp.height);
    if (fmt === 'jpg') {
      ctx.fillStyle = '#fff';
      ctx.fillRect(0, 0, c.width, c.height);
    }
    ctx.drawImage(bmp, 0, 0);
    if (stamp) drawStamp(ctx, c.width, c.height);
    return await encode(c, fmt);
  } finally {
    bmp.close();
  }
}

/** A square marketplace JPEG: white, the photo fitted (to `fill` of the fit) and centred. */
export async function renderSquare(blob: Blob, size: number, fill: number): Promise<Blob> {
  const bmp = await decode(blob);
  try {
    const [c, ctx] = canvas(size, size);
    ctx.fillStyle = '#fff';
    ctx.fillRect(0, 0, size, size);
    const k = Math.min(size / bmp.width, size / bmp.height) * fill;
    const w = bmp.width * k;
    const h = bmp.height * k;
    ctx.imageSmoothingQuality = 'high';
    ctx.drawImage(bmp, (size - w) / 2, (size - h) / 2, w, h);
    return await encode(c, 'jpg');
  } finally {
    bmp.close();
  }
}
