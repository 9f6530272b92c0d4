// The History panel of the dock: the original, then one row per step.
import { cur } from '../state';
import { jumpQuiet } from './history';
import { h } from '../ui/dom';
import { toast } from '../ui/toast';
import { P } from '../page';

export function renderHistory(): void {
  const box = document.getElementById('histList');
  if (!box) return;
  const panel = document.getElementById('dock-history');
  if (panel && panel.hidden) return;
  const im = cur();
  if (!im) {
    box.replaceChildren(h('div', { class: 'hist-empty' }, 'Chọn ảnh trước'));
    return;
  }
  const row = (i: number, label: string, cls = ''): HTMLElement =>
    h('button', { class: 'hist-row ' + cls + (i === im.hi ? ' on' : ''), onclick: () => P.jumpHistory(i) }, label);
  const rows: HTMLElement[] = [row(0, im.name || 'Ảnh', 'orig')];
  if (im.hist.length > 1) rows.push(h('div', { class: 'hist-div' }));
  for (let i = 1; i < im.hist.length; i++) {
    const label = im._tenBuoc?.[i];
    rows.push(row(i, label ? '"' + label + '"' : 'Bước ' + i));
  }
  box.replaceChildren(...rows);
}

/** The header button of the list: back to the original, history kept. */
export function clearHistoryView(): void {
  const im = cur();
  if (!im) {
    toast('Chọn ảnh trước', 'err');
    return;
  }
  if (im.hist.length <= 1) {
    toast('Chưa có bước nào để xoá', 'err');
    return;
  }
  if (jumpQuiet(0)) toast('Đã về ảnh gốc', 'ok');
}
