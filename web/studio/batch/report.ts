// The batch bar's closing message. Pure: tested directly.
import { t } from '../../i18n';

/** The bar's report of a finished or stopped run. */
export function batchReport(text: string, ok: number, failed: number, remaining: number, cancelled: boolean): { msg: string; kind: 'ok' | 'err' } {
  if (cancelled) {
    const tail = failed ? t('bar.stoppedFailed', { failed }) : '';
    return { msg: t('bar.stopped', { ok, remaining }) + tail, kind: 'err' };
  }
  if (failed && ok) return { msg: t('bar.someFailed', { text, ok, failed }), kind: 'err' };
  if (failed) return { msg: t('bar.allFailed', { text, failed }), kind: 'err' };
  return { msg: t('bar.done', { text, ok }), kind: 'ok' };
}
