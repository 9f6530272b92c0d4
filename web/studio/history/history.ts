// Committing results to a record's history and moving through it.
import { P } from '../page';
import { S, cur } from '../state';
import type { ImageRecord } from '../types';
import { toast } from '../ui/toast';
import { ZT } from '../ui/zt';
import { finishLive, finishLiveOn } from './live';
import { flattenLayer, restoreLayerControls } from './layer';
import { jumpTarget, pushStep, stepAfter } from './stack';

/** Re-derives `blob`, `url` and `edited` from `hist` and `hi`. */
export function refreshUrl(im: ImageRecord): void {
  if (im.url && im.url !== im.origUrl) URL.revokeObjectURL(im.url);
  im.blob = im.hist[im.hi]!;
  im.url = URL.createObjectURL(im.blob);
  im.edited = im.hi > 0;
}

function snapshotNow(): Record<string, unknown> | null {
  try {
    return P._miscCollectAll();
  } catch (e) {
    console.warn('[Norvan] settings snapshot failed', e);
    return null;
  }
}

/** Pushes `blob` as a new step of the record at index `i`. */
export function setBlob(i: number, blob: Blob, adj?: Record<string, unknown> | null): void {
  const im = S.lib[i];
  if (!im || !blob) return;
  pushStep(im, blob, adj ?? null, snapshotNow());
  refreshUrl(im);
  // Callers that push directly (batch runs, layers) still see the strip, viewer and list follow.
  P.renderStrip();
  if (i === S.active) P.renderView();
  scheduleHistoryRedraw();
}

/** Stores a result in the record that asked for it; dropped if the record was deleted meanwhile. */
export function commitBlob(im: ImageRecord, blob: Blob | null): void {
  const i = S.lib.indexOf(im);
  if (i < 0 || !blob) return;
  // A live edit would otherwise replace this new step in place on the next slider move.
  finishLiveOn(im);
  flattenLayer(im);
  P.setBlob(i, blob);
  if (i === S.active) {
    if (typeof P.refreshLab === 'function') P.refreshLab();
    if (S.curTool === 'color' && typeof P.drawHistogram === 'function') P.drawHistogram();
  }
}

export function setActiveBlob(blob: Blob | null): void {
  const im = cur();
  if (im) P.commitBlob(im, blob);
}

/** Encodes a canvas as PNG and commits it as a labelled step. */
export async function ztCommit(im: ImageRecord, canvas: HTMLCanvasElement | OffscreenCanvas, label?: string): Promise<void> {
  const blob =
    'convertToBlob' in canvas
      ? await canvas.convertToBlob({ type: 'image/png' })
      : await new Promise<Blob | null>((res) => (canvas as HTMLCanvasElement).toBlob(res, 'image/png'));
  if (!blob) return;
  P.commitBlob(im, blob);
  if (im.hist[im.hi] !== blob) return;
  if (label) {
    if (!im._tenBuoc) im._tenBuoc = im.hist.map(() => undefined);
    im._tenBuoc[im.hi] = label;
    toast(label + ' ✓', 'ok');
  }
}

/** Moves the open record to step `to` and brings panels and layer controls with it. */
function moveTo(im: ImageRecord, to: number): void {
  im.hi = to;
  restoreLayerControls(im.histAdj[to] ?? null);
  P._miscApplyAll(im.miscHist[to] ?? null);
  refreshUrl(im);
  P.renderStrip();
  P.renderView();
  if (typeof P.refreshLab === 'function') P.refreshLab();
  scheduleHistoryRedraw();
}

function step(d: -1 | 1): void {
  const im = cur();
  if (!im || S.labBusy) return;
  finishLive();
  const to = stepAfter(im, d);
  if (to === null) return;
  moveTo(im, to);
  toast(d < 0 ? 'Đã hoàn tác' : 'Đã làm lại', 'ok');
}

export const undo = (): void => step(-1);
export const redo = (): void => step(1);

/** Moves to step `i` without a message; false when busy, nothing open or `i` is not a step. */
export function jumpQuiet(i: number): boolean {
  if (S.labBusy) {
    toast('Đang xử lý - vui lòng đợi xong', 'err');
    return false;
  }
  const im = cur();
  if (!im) return false;
  const to = jumpTarget(im, i);
  if (to === null) return false;
  finishLive();
  moveTo(im, to);
  closeHistoryBox();
  return true;
}

export function jumpHistory(i: number): void {
  if (jumpQuiet(i)) toast(i === 0 ? 'Về ảnh gốc' : 'Nhảy tới bước ' + i, 'ok');
}

export function resetImg(): void {
  const im = cur();
  if (!im) return;
  if (S.labBusy) {
    toast('Đang xử lý - vui lòng đợi xong', 'err');
    return;
  }
  finishLive();
  im.hi = 0;
  flattenLayer(im);
  refreshUrl(im);
  if (typeof P._adjResetControls === 'function') P._adjResetControls();
  P.renderStrip();
  P.renderView();
  if (typeof P.refreshLab === 'function') P.refreshLab();
  scheduleHistoryRedraw();
  toast('Đã về ảnh gốc', 'ok');
}

let histTimer = 0;
/** The history list follows 60 ms after any open, jump, undo or redo. */
export function scheduleHistoryRedraw(): void {
  window.clearTimeout(histTimer);
  histTimer = window.setTimeout(() => {
    if (typeof P.renderHistory === 'function') P.renderHistory();
  }, 60);
}

function closeHistoryBox(): void {
  const box = document.getElementById('histBox');
  if (box) box.hidden = true;
}

ZT.ztCommit = ztCommit;
