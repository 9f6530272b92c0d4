// Moving through a record's history: undo, redo, jump and back to the
// original. Moving never deletes a step.
import { S, cur } from '../state';
import type { ImageRecord } from '../types';
import { emit } from '../hooks';
import { invalidate } from '../invalidate';
import { toast } from '../ui/toast';
import { t } from '../../i18n';
import { _miscApplyAll } from '../settings/store';
import { refreshUrl } from './history';
import { finishLive } from './live-registry';
import { flattenLayer, restoreLayerControls } from './layer';
import { jumpTarget, stepAfter } from './stack';

/** Moves the open record to step `to` and brings panels and layer controls with it. */
function moveTo(im: ImageRecord, to: number): void {
  im.hi = to;
  restoreLayerControls(im.histAdj[to] ?? null);
  _miscApplyAll(im.miscHist[to] ?? null);
  refreshUrl(im);
  invalidate({ strip: true, view: true, history: true });
  emit('photoShown', im);
}

function step(d: -1 | 1): void {
  const im = cur();
  if (!im || S.labBusy) return;
  finishLive();
  const to = stepAfter(im, d);
  if (to === null) return;
  moveTo(im, to);
  toast(d < 0 ? t('history.undone') : t('history.redone'), 'ok');
}

export const undo = (): void => step(-1);
export const redo = (): void => step(1);

/** Moves to step `i` without a message; false when busy, nothing open or `i` is not a step. */
export function jumpQuiet(i: number): boolean {
  if (S.labBusy) {
    toast(t('history.busy'), 'err');
    return false;
  }
  const im = cur();
  if (!im) return false;
  const to = jumpTarget(im, i);
  if (to === null) return false;
  finishLive();
  moveTo(im, to);
  return true;
}

export function jumpHistory(i: number): void {
  if (!jumpQuiet(i)) return;
  // The History panel closes itself on this.
  emit('historyJumped', cur()!, i);
  toast(i === 0 ? t('history.toOriginal') : t('history.jumped', { n: i }), 'ok');
}

export function resetImg(): void {
  const im = cur();
  if (!im) return;
  if (S.labBusy) {
    toast(t('history.busy'), 'err');
    return;
  }
  finishLive();
  im.hi = 0;
  flattenLayer(im);
  refreshUrl(im);
  // flattenLayer only resets the controls when the layer was on; back to the original resets them always.
  emit('layerReset');
  invalidate({ strip: true, view: true, history: true });
  emit('photoShown', im);
  toast(t('history.backToOriginal'), 'ok');
}
