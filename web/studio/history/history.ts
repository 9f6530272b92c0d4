// Committing results to a record's history. Moving through it (undo, redo,
// jump, back to the original) is in navigate.ts.
import { engine } from '../../engine/client';
import { S, cur } from '../state';
import type { ImageRecord } from '../types';
import { emit } from '../hooks';
import { invalidate } from '../invalidate';
import { toast } from '../ui/toast';
import { _miscCollectAll } from '../settings/store';
import { finishLiveOn } from './live-registry';
import { flattenLayer } from './layer';
import { pushStep } from './stack';

/** Re-derives `blob`, `url` and `edited` from `hist` and `hi`. */
export function refreshUrl(im: ImageRecord): void {
  if (im.url && im.url !== im.origUrl) URL.revokeObjectURL(im.url);
  im.blob = im.hist[im.hi]!;
  im.url = URL.createObjectURL(im.blob);
  im.edited = im.hi > 0;
  emit('libraryChanged');
}

function snapshotNow(): Record<string, unknown> | null {
  try {
    return _miscCollectAll();
  } catch (e) {
    console.warn('[Norvan] settings snapshot failed', e);
    return null;
  }
}

/** Appends a step to `im` and shows it; live edits on the record are left alone. */
export function pushResult(im: ImageRecord, blob: Blob, adj?: Record<string, unknown> | null): void {
  pushStep(im, blob, adj ?? null, snapshotNow());
  refreshUrl(im);
  const open = S.lib[S.active] === im;
  invalidate({ strip: true, view: open, history: open });
}

/**
 * Pushes `blob` as a new step of the record at index `i` (batch runs and
 * layers push this way). A live edit on that record ends first: its next
 * slider move would otherwise replace this step in place.
 */
export function setBlob(i: number, blob: Blob, adj?: Record<string, unknown> | null): void {
  const im = S.lib[i];
  if (!im || !blob) return;
  finishLiveOn(im);
  pushResult(im, blob, adj);
}

/** Stores a result in the record that asked for it; dropped if the record was deleted meanwhile. */
export function commitBlob(im: ImageRecord, blob: Blob | null): void {
  const i = S.lib.indexOf(im);
  if (i < 0 || !blob) return;
  flattenLayer(im);
  setBlob(i, blob);
  if (i === S.active) emit('photoShown', im);
}

export function setActiveBlob(blob: Blob | null): void {
  const im = cur();
  if (im) commitBlob(im, blob);
}

/** Encodes a canvas as PNG (the engine's encoder, in the render worker) and commits it as a labelled step. */
export async function ztCommit(im: ImageRecord, canvas: HTMLCanvasElement | OffscreenCanvas, label?: string): Promise<void> {
  let blob: Blob | null;
  try {
    blob = await engine.png(canvas);
  } catch (e) {
    // Without the engine the step is still made, by the canvas's slower encoder.
    console.warn('[Norvan] engine PNG encoder unavailable', e);
    blob =
      'convertToBlob' in canvas
        ? await canvas.convertToBlob({ type: 'image/png' })
        : await new Promise<Blob | null>((res) => (canvas as HTMLCanvasElement).toBlob(res, 'image/png'));
  }
  if (!blob) return;
  commitBlob(im, blob);
  if (im.hist[im.hi] !== blob) return;
  if (label) {
    if (!im._tenBuoc) im._tenBuoc = im.hist.map(() => undefined);
    im._tenBuoc[im.hi] = label;
    toast(label + ' ✓', 'ok');
  }
}

