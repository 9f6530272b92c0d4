// The batch runner behind Sync and the automatic balance of a whole set: one
// request per photo, one after another, under the busy overlay. The photos
// are taken when the run starts, so a photo deleted meanwhile is skipped
// rather than its index naming another one.
import { t } from '../../i18n';
import { S } from '../state';
import type { ImageRecord } from '../types';
import { invalidate } from '../invalidate';
import { toast } from '../ui/toast';
import { uiConfirm } from '../ui/dialogs';
import { busyOff, busyOn } from '../ui/busy';
import { batchTargets } from '../library/library';
import { _cfetch } from '../history/call';
import { batchForm, pushBatchResult } from './push';

export interface BatchOp {
  path: string;
  form(im: ImageRecord): FormData;
}

export interface RunResult {
  ok: number;
  failed: number;
  asked: boolean;
}

/** `runBatchOp`: `records` are the targets when given, else the batch targets of the library. */
export async function runBatchOp(label: string, op: BatchOp, records?: ImageRecord[]): Promise<RunResult | null> {
  if (!S.lib.length) {
    toast(t('batch.emptyLibrary'), 'err');
    return null;
  }
  const targets = records ?? batchTargets().map((i) => S.lib[i]!);
  if (!targets.length) return { ok: 0, failed: 0, asked: false };
  if (targets.length > 1) {
    const scope = S.sel.size ? t('batch.scopeSelected') : t('batch.scopeAll');
    if (!(await uiConfirm(t('batch.confirm', { label, scope, n: targets.length })))) return null;
  }
  let ok = 0;
  let failed = 0;
  busyOn(label + '…');
  try {
    for (let k = 0; k < targets.length; k++) {
      const im = targets[k]!;
      if (!S.lib.includes(im)) continue;
      busyOn(t('batch.progress', { label, at: k + 1, n: targets.length }));
      const out = await _cfetch(op.path, op.form(im));
      if (out && pushBatchResult(im, out)) ok++;
      else failed++;
    }
  } finally {
    busyOff();
    invalidate({ strip: true, view: true, history: true });
  }
  if (failed) toast(t('batch.doneWithErrors', { label, ok, failed }), 'err');
  else toast(t('batch.done', { ok }), 'ok');
  return { ok, failed, asked: targets.length > 1 };
}

const autoForm = (im: ImageRecord): FormData => batchForm(im, { strength: '1.0' });

/** `autoBatch`: automatic balance of every batch target. */
export async function autoBatch(): Promise<void> {
  await runBatchOp(t('batch.autoLabel'), { path: '/auto-enhance', form: autoForm });
}
