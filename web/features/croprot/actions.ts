// What Crop & Rotate does to pixels: the cut, turns and flips (engine
// operators in the render worker), the non-destructive re-entry, and the
// canvas expansion on the processing server. Each makes one history step or
// none: a failure tells the user and leaves the history as it was.
import { engine, type FrameParams } from '../../engine/client';
import { S, cur } from '../../studio/state';
import type { ImageRecord } from '../../studio/types';
import { ZT } from '../../studio/surface';
import { commitBlob } from '../../studio/history/history';
import { call } from '../../studio/history/call';
import { busyOff, busyOn } from '../../studio/ui/busy';
import { toast } from '../../studio/ui/toast';
import { t } from '../../i18n';
import { clampBox, composeAt, composeRect, defaultBox, MIN_SIDE, wrapAngle, type Box } from './geometry';
import { crop, rememberSize, sizeOf } from './state';

/** The non-destructive crop kept on an image record. */
interface CropMemory {
  _cropFull?: Blob | null;
  _cropRect?: Box | null;
  _cropShown?: boolean;
  _cropCut?: Blob | null;
}
const memo = (im: ImageRecord): CropMemory => im as unknown as CropMemory;

/** Forgets the full image a record was cropped from: its frame changed (turn, flip, expand, rotated cut). */
export function forgetCrop(im: ImageRecord): void {
  const m = memo(im);
  m._cropFull = null;
  m._cropRect = null;
  m._cropShown = false;
  m._cropCut = null;
}

/** Commits a blob as a labelled step (its toast is the label and " ✓"); false when the record went away. */
function commitLabelled(im: ImageRecord, blob: Blob, label?: string): boolean {
  commitBlob(im, blob);
  if (im.hist[im.hi] !== blob) return false;
  if (label) {
    if (!im._tenBuoc) im._tenBuoc = im.hist.map(() => undefined);
    im._tenBuoc[im.hi] = label;
    toast(label + ' ✓', 'ok');
  }
  return true;
}

function failed(e: unknown): void {
  toast(t('crop.error', { msg: e instanceof Error ? e.message : String(e) }), 'err');
}

/** Runs a frame change of the open photo under the busy overlay; the result becomes one step. */
// One frame change at a time: a second one would start from the photo the first is replacing.
let running = false;

async function reframeStep(frame: FrameParams, label: string, busy: string): Promise<{ im: ImageRecord; width: number; height: number; changed: boolean } | null> {
  const im = cur();
  if (!im) {
    toast(t('photo.chooseFirst'), 'err');
    return null;
  }
  if (running) return null;
  running = true;
  const src = im.blob;
  busyOn(busy);
  try {
    const [w0, h0] = await sizeOf(src);
    const r = await engine.reframe(src, frame);
    rememberSize(r.blob, r.width, r.height);
    if (!commitLabelled(im, r.blob, label)) return null;
    ZT.dropCache?.(im);
    return { im, width: r.width, height: r.height, changed: r.width !== w0 || r.height !== h0 || !!frame.angle || !!frame.quarters || !!frame.flipH || !!frame.flipV };
  } catch (e) {
    failed(e);
    return null;
  } finally {
    running = false;
    busyOff();
  }
}

/** Turns the open photo by ±90° onto a canvas with swapped sides. */
export async function turn(deg: number): Promise<boolean> {
  const d = deg < 0 ? -90 : 90;
  const label = t('crop.turnLabel', { deg: d });
  const r = await reframeStep({ quarters: d > 0 ? 1 : 3 }, label, label + '…');
  if (r) forgetCrop(r.im);
  return !!r;
}

/** Mirrors the open photo: 'h' left to right, 'v' top to bottom. */
export async function flip(dir: 'h' | 'v'): Promise<boolean> {
  const label = t(dir === 'v' ? 'crop.flipV' : 'crop.flipH');
  const r = await reframeStep(dir === 'v' ? { flipV: true } : { flipH: true }, label, label + '…');
  if (r) forgetCrop(r.im);
  return !!r;
}

/**
 * Cuts the box out of the open photo, straightened by the true angle (whole
 * quarter turns are exact turns with the sides swapped, the rest rotates
 * about the centre). True when the image really changed.
 */
export async function cutBox(): Promise<boolean | null> {
  const im = cur();
  if (!im) {
    toast(t('photo.chooseFirst'), 'err');
    return null;
  }
  const b = crop.box;
  if (b.w < MIN_SIDE || b.h < MIN_SIDE) {
    toast(t('crop.tooSmall'), 'err');
    return null;
  }
  const m = memo(im);
  const from = im.blob;
  // What the slider shows is what is cut: a rest it shows as 0.00 is none.
  let rest = wrapAngle(crop.angle);
  if (Math.abs(rest) < 0.005) rest = 0;
  const quarters = ((Math.round((crop.angle - rest) / 90) % 4) + 4) % 4;
  const r = await reframeStep({ quarters, angle: rest, x: b.x, y: b.y, w: b.w, h: b.h }, t('crop.cutLabel'), t('crop.cutBusy'));
  if (!r) return null;
  if (quarters || rest) {
    // A straightened cut is a new picture: there is no full image to put it back into.
    forgetCrop(im);
  } else {
    const shown = !!m._cropShown;
    if (!m._cropFull || shown) m._cropFull = from;
    m._cropRect = shown || !m._cropRect ? { ...b } : composeRect(m._cropRect, b);
    m._cropShown = false;
    m._cropCut = null;
  }
  return r.changed;
}

async function bitmap(b: Blob): Promise<ImageBitmap> {
  return createImageBitmap(b);
}

/**
 * Entering the tool on a photo that was cropped before: the full image comes
 * back with the current (cut, perhaps edited) image in its rectangle, as one
 * step, and the box where the cut was. When the current image no longer fits
 * that rectangle (an undo past the crop, a turn, an expand) the memory is
 * dropped instead: pasting it would shrink, stretch or mirror the photo.
 */
export async function showFull(im: ImageRecord): Promise<Box | null> {
  const m = memo(im);
  if (!m._cropFull || !m._cropRect || m._cropShown) return null;
  const full = m._cropFull;
  const rect = m._cropRect;
  const cutBlob = im.blob;
  try {
    const [fw, fh] = await sizeOf(full);
    const [cw, ch] = await sizeOf(cutBlob);
    const at = fw && cw ? composeAt(rect, fw, fh, cw, ch) : null;
    if (!at) {
      forgetCrop(im);
      return null;
    }
    const [a, b] = await Promise.all([bitmap(full), bitmap(cutBlob)]);
    const c = new OffscreenCanvas(fw, fh);
    const g = c.getContext('2d');
    if (!g) throw new Error('no 2D canvas');
    g.drawImage(a, 0, 0);
    g.clearRect(at.x, at.y, cw, ch);
    g.drawImage(b, at.x, at.y);
    a.close();
    b.close();
    const png = await engine.png(c);
    if (cur() !== im || im.blob !== cutBlob) return null;
    rememberSize(png, fw, fh);
    if (!commitLabelled(im, png)) return null;
    m._cropCut = cutBlob;
    m._cropShown = true;
    const box = clampBox(rect);
    return box.w < MIN_SIDE || box.h < MIN_SIDE ? defaultBox() : box;
  } catch (e) {
    failed(e);
    return null;
  }
}

/** Leaving the tool without cutting again: the cut image comes back as a step. */
export function leaveFull(im: ImageRecord | null): void {
  if (!im) return;
  const m = memo(im);
  if (!m._cropShown) return;
  m._cropShown = false;
  const back = m._cropCut;
  m._cropCut = null;
  if (back && im.blob !== back && S.lib.includes(im)) commitLabelled(im, back);
}

/** Widens the canvas on the processing server (a classical border fill there). */
export async function expand(): Promise<boolean> {
  const im = cur();
  if (!im) {
    toast(t('photo.chooseFirst'), 'err');
    return false;
  }
  const form = new FormData();
  form.append('file', im.blob, 'image.png');
  form.append('factor', '1.40');
  const out = await call('/expand', form, null, null, t('crop.expandBusy'));
  if (!out) return false;
  commitBlob(im, out);
  if (im.hist[im.hi] !== out) return false;
  forgetCrop(im);
  ZT.dropCache?.(im);
  toast(t('crop.expanded'), 'ok');
  return true;
}
