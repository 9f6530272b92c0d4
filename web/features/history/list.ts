// The History list: the original, then one row per step, the open step
// highlighted; a row jumps to its step.
import { cur } from '../../studio/state';
import { jumpHistory, jumpQuiet } from '../../studio/history/navigate';
import { h } from '../../studio/ui/dom';
import { toast } from '../../studio/ui/toast';
import { t } from '../../i18n';

/** Redraws `box` for the open photo. */
export function drawHistory(box: HTMLElement): void {
  const im = cur();
  if (!im) {
    box.replaceChildren(h('div', { class: 'hist-empty' }, t('photo.chooseFirst')));
    return;
  }
  const row = (i: number, label: string, cls = ''): HTMLElement =>
    h('button', { class: 'hist-row ' + cls + (i === im.hi ? ' on' : ''), onclick: () => jumpHistory(i) }, label);
  const rows: HTMLElement[] = [row(0, im.name || t('history.originalRow'), 'orig')];
  if (im.hist.length > 1) rows.push(h('div', { class: 'hist-div' }));
  for (let i = 1; i < im.hist.length; i++) {
    const label = im._tenBuoc?.[i];
    rows.push(row(i, label ? '"' + label + '"' : t('history.stepRow', { n: i })));
  }
  box.replaceChildren(...rows);
}

/** The header button of the list: back to the original, history kept. */
export function clearHistoryView(): void {
  const im = cur();
  if (!im) {
    toast(t('photo.chooseFirst'), 'err');
    return;
  }
  if (im.hist.length <= 1) {
    toast(t('history.nothingToClear'), 'err');
    return;
  }
  if (jumpQuiet(0)) toast(t('history.backToOriginal'), 'ok');
}
