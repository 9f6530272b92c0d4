// Pushing a batch result into the history of the photo it was sent for.
import { S } from '../state';
import type { ImageRecord } from '../types';
import { invalidate } from '../invalidate';
import { refreshUrl, setBlob } from '../history/history';
import { flattenLayer } from '../history/layer';
import { finishLiveOn } from '../history/live-registry';
import { pushStep } from '../history/stack';

/**
 * Pushes `blob` as a new step of `im`; false when it left the library. The
 * record's layer is flattened and its live edits end first: the result was
 * made from its current image, layer included, and a stale layer base would
 * otherwise re-render over it on the next slider move. A photo that is not
 * open keeps its own values with the step, not the open photo's.
 */
export function pushBatchResult(im: ImageRecord, blob: Blob): boolean {
  const i = S.lib.indexOf(im);
  if (i < 0) return false;
  finishLiveOn(im);
  flattenLayer(im);
  if (i === S.active) {
    setBlob(i, blob);
    return true;
  }
  pushStep(im, blob, null, im.miscHist[im.hi] ?? im.miscVals ?? null);
  refreshUrl(im);
  invalidate({ strip: true });
  return true;
}

/** The form of one batch request: `file` = the photo's current image, then the fields. */
export function batchForm(im: ImageRecord, fields: Record<string, string>, extra?: Record<string, Blob>): FormData {
  const f = new FormData();
  f.append('file', im.hist[im.hi]!, im.name || 'image.png');
  for (const [k, v] of Object.entries(fields)) f.append(k, v);
  for (const [k, v] of Object.entries(extra ?? {})) f.append(k, v, (v as File).name || k + '.png');
  return f;
}
