// The effects runner (`ZT.applyFx`): one render at a time from a queue, each
// from the live edit's fixed base, so that every value of one effect on one
// photo lands in the same history step. Failures are told in one sentence and
// leave the history as it was.
import { engine } from '../../../engine/client';
import { S, cur } from '../../../studio/state';
import type { ImageRecord } from '../../../studio/types';
import { ZT } from '../../../studio/surface';
import { emit } from '../../../studio/hooks';
import { invalidate } from '../../../studio/invalidate';
import { toast } from '../../../studio/ui/toast';
import { busyOff, busyOn } from '../../../studio/ui/busy';
import { pushResult, refreshUrl, commitBlob } from '../../../studio/history/history';
import { flattenLayer } from '../../../studio/history/layer';
import { endOthers, registerLive, type LiveEdit } from '../../../studio/history/live-registry';
import { _miscCollectAll } from '../../../studio/settings/store';
import type { FaceContext, Region, RegionBox } from '../../../studio/face/types';
import { t } from '../../../i18n';
import { noFaceMetrics, type FxCtx, type FxRow } from './row';
import { protectNostrils } from './nostrils';

/** Regions that exist without a face. */
const FACELESS = new Set(['all', 'bodySkin', 'clothes', 'background']);

/** A row of `ZT.FX` by id (rows other modules add included). */
export function rowOf(row: FxRow | string): FxRow | undefined {
  return typeof row === 'string' ? ZT.FX.find((r) => r.id === row) : row;
}

/** The live edit of one effect on one photo: the base its values render from, and the step they share. */
interface Live {
  id: string;
  im: ImageRecord;
  base: Blob;
  step: Blob | null;
}

class FxLive implements LiveEdit {
  live: Live | null = null;
  /** Bumped when the live edit ends: a render still running for it must not land. */
  generation = 0;
  get record(): ImageRecord | null {
    return this.live?.im ?? null;
  }
  end(): void {
    this.live = null;
    this.generation++;
  }
}

const fx = new FxLive();
registerLive(fx);

/** `ZT.liveEnd`: the next render of any effect starts a new step. */
export function liveEnd(): void {
  fx.end();
}

/** The live edit for `id` on `im`, opened afresh when the effect, the photo or the step changed. */
function liveFor(id: string, im: ImageRecord): Live {
  const l = fx.live;
  const stepGone = l?.step && l.im.hist[l.im.hi] !== l.step;
  if (l && l.id === id && l.im === im && !stepGone) return l;
  endOthers(fx);
  fx.end();
  fx.live = { id, im, base: im.hist[im.hi]!, step: null };
  return fx.live;
}

let queue: Promise<void> = Promise.resolve();

/** Runs `job` after every call queued before it has settled, whatever their outcome. */
function enqueue(job: () => Promise<void>): Promise<void> {
  const next = queue.then(job, job);
  queue = next.catch(() => {});
  return queue;
}

/** The value of the row's generated slider, if it has one. */
export function sliderValue(id: string): number | null {
  const el = document.getElementById('s-zt-' + id) as HTMLInputElement | null;
  return el ? Number(el.value) : null;
}

/**
 * `ZT.applyFx`: renders the row at a slider value (−100..100) on the open photo
 * and commits it. While a slider is held the call waits for its release (one
 * per effect; the value is then read again from the row's slider).
 */
export function applyFx(row: FxRow | string, value: number): Promise<void> {
  const r = rowOf(row);
  if (!r) return Promise.resolve();
  if (ZT.dragGated?.('fx:' + r.id, () => void applyFx(r, sliderValue(r.id) ?? value))) return Promise.resolve();
  return enqueue(() => render(r, value));
}

async function decode(blob: Blob): Promise<HTMLCanvasElement> {
  const bmp = await createImageBitmap(blob);
  try {
    const c = document.createElement('canvas');
    c.width = bmp.width;
    c.height = bmp.height;
    const ctx = c.getContext('2d', { willReadFrequently: true });
    if (!ctx) throw new Error(t('fx.noCanvas'));
    ctx.drawImage(bmp, 0, 0);
    return c;
  } finally {
    bmp.close();
  }
}

async function encode(canvas: HTMLCanvasElement): Promise<Blob> {
  try {
    return await engine.png(canvas);
  } catch (e) {
    console.warn('[Norvan] engine PNG encoder unavailable', e);
    const b = await new Promise<Blob | null>((res) => canvas.toBlob(res, 'image/png'));
    if (!b) throw new Error(t('fx.noCanvas'));
    return b;
  }
}

/** The face context of the canvas's size, or null (no face, or no face code loaded). */
async function faceOf(im: ImageRecord, canvas: HTMLCanvasElement): Promise<FaceContext | null> {
  return ZT.ctxFor ? ZT.ctxFor(im, canvas.width, canvas.height) : null;
}

function ctxOf(region: Region, fc: FaceContext | null, W: number, H: number): FxCtx {
  const M = fc?.M ?? ZT.noFaceMetrics?.(W, H) ?? noFaceMetrics(W, H);
  const irises = fc && ZT.irisGeom ? ZT.irisGeom(fc.P, fc.M) : null;
  const { box } = region;
  return { box, w: box.w, h: box.h, wh: Math.max(box.w, box.h), M, P: fc?.P ?? [], fc, W, H, irises };
}

/** Builds the row's region; null when it is missing or refused. */
async function regionOf(name: string, fc: FaceContext | null, canvas: HTMLCanvasElement): Promise<Region | null> {
  const fn = ZT.REGION[name];
  if (!fn) return null;
  const W = canvas.width, H = canvas.height;
  const reg = await fn(fc?.P ?? [], fc?.M ?? ZT.noFaceMetrics?.(W, H) ?? noFaceMetrics(W, H), W, H, canvas);
  if (!reg || reg.box.w < 1 || reg.box.h < 1) return null;
  return reg;
}

/** Runs a row on the region's box of the canvas, in place. */
async function runOnBox(row: FxRow, v: number, reg: Region, fc: FaceContext | null, canvas: HTMLCanvasElement): Promise<void> {
  const g = canvas.getContext('2d', { willReadFrequently: true })!;
  const { box } = reg;
  const img = g.getImageData(box.x, box.y, box.w, box.h);
  let mask: Float32Array | null = reg.w.length === box.w * box.h ? reg.w : null;
  const c = ctxOf(reg, fc, canvas.width, canvas.height);
  if (row.id === 'coarsewr' && mask) mask = protectNostrils(mask, c);
  await row.run(img.data, box.w, box.h, mask, v, fc, box, c);
  g.putImageData(img, box.x, box.y);
}

async function render(row: FxRow, value: number): Promise<void> {
  const im = cur();
  if (!im) {
    toast(t('photo.chooseFirst'), 'err');
    return;
  }
  const v = value / 100;
  const live = liveFor(row.id, im);
  const gen = fx.generation;
  busyOn(t('fx.applying', { label: row.lb }));
  try {
    let blob: Blob;
    if (Math.abs(v) > 0.001) {
      const canvas = await decode(live.base);
      if (!(await prepare(row, im))) return;
      const fc = await faceOf(im, canvas);
      if (!fc && needsFace(row)) {
        toast(t('fx.needFace', { label: row.lb }), 'err');
        return;
      }
      const reg = await regionOf(row.region, fc, canvas);
      if (!reg) {
        toast(t('fx.noRegion', { label: row.lb, region: row.region }), 'err');
        return;
      }
      await runOnBox(row, v, reg, fc, canvas);
      blob = await encode(canvas);
    } else {
      // Back at zero: the step shows the base again. Before any step exists
      // there is nothing to take back.
      if (!live.step) return;
      blob = live.base;
    }
    if (gen !== fx.generation || fx.live !== live || !S.lib.includes(im)) return;
    commitLive(live, blob);
  } catch (e) {
    toast(t('fx.error', { msg: e instanceof Error ? e.message : String(e) }), 'err');
  } finally {
    busyOff();
  }
}

function needsFace(row: FxRow): boolean {
  return !row.noFace && !FACELESS.has(row.region);
}

/** The subject alpha for rows that need it; false (told) when it cannot be had. */
async function prepare(row: FxRow, im: ImageRecord): Promise<boolean> {
  if (!row.needAlpha) return true;
  if (!ZT.subjectAlpha) {
    toast(t('fx.noCutout'), 'err');
    return false;
  }
  busyOn(t('fx.cutting'));
  try {
    await ZT.subjectAlpha(im);
  } finally {
    busyOn(t('fx.applying', { label: row.lb }));
  }
  return true;
}

// The first render of a live edit appends its step; later ones replace it in
// place, with the control values of the latest render.
function commitLive(live: Live, blob: Blob): void {
  const im = live.im;
  if (live.step && im.hist[im.hi] === live.step) {
    im.hist[im.hi] = blob;
    try {
      im.miscHist[im.hi] = _miscCollectAll();
    } catch (e) {
      console.warn('[Norvan] settings snapshot failed', e);
    }
    refreshUrl(im);
  } else {
    // The result holds the param layer's look already; keeping the layer would apply it twice.
    flattenLayer(im);
    pushResult(im, blob);
  }
  live.step = blob;
  const open = S.lib[S.active] === im;
  invalidate({ strip: true, view: open, history: true });
  if (open) emit('photoShown', im);
}

/** One step of `ZT.runSteps`: a region and what to run on its box. */
export interface FxStep {
  region: string;
  run(px: Uint8ClampedArray, w: number, h: number, mask: Float32Array | null, v: number, fc: FaceContext | null, box: RegionBox, c?: FxCtx): Promise<void>;
  /** The value handed to `run` (default 1). */
  v?: number;
}

/**
 * `ZT.runSteps`: runs several regions' steps on the current image and commits
 * them as one new step (features that combine regions).
 */
export function runSteps(im: ImageRecord, steps: readonly FxStep[], label?: string): Promise<void> {
  return enqueue(async () => {
    try {
      const canvas = await decode(im.hist[im.hi]!);
      const fc = await faceOf(im, canvas);
      if (!fc && steps.some((s) => s.region !== 'all' && s.region !== 'bodySkin')) {
        toast(t('fx.noFaceSteps'), 'err');
        return;
      }
      for (const s of steps) {
        const reg = await regionOf(s.region, fc, canvas);
        if (reg) await runOnBox({ id: '', lb: '', en: '', region: s.region, run: s.run }, s.v ?? 1, reg, fc, canvas);
      }
      const blob = await encode(canvas);
      if (!S.lib.includes(im)) return;
      commitBlob(im, blob);
      if (label && im.hist[im.hi] === blob) {
        if (!im._tenBuoc) im._tenBuoc = im.hist.map(() => undefined);
        im._tenBuoc[im.hi] = label;
        toast(label + ' ✓', 'ok');
      }
    } catch (e) {
      toast(t('fx.stepsError', { msg: e instanceof Error ? e.message : String(e) }), 'err');
    }
  });
}
