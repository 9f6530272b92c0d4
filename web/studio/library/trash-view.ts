// The trash list in the My Space panel.
import { emptyTrash, purgeTrash, restoreTrash } from './library';
import { S } from '../state';
import { h } from '../ui/dom';

export function renderTrash(): void {
  const box = document.getElementById('trashList');
  const count = document.getElementById('cntTrash');
  if (count) count.textContent = String(S.trash.length);
  if (!box) return;
  if (!S.trash.length) {
    box.replaceChildren(h('div', { class: 'trash-empty' }, 'Trống'));
    return;
  }
  const rows = S.trash.map((im, k) =>
    h(
      'div',
      { class: 'trash-row' },
      h('img', { src: im.url, alt: '', loading: 'lazy' }),
      h('span', { class: 'trash-name', title: im.name || 'ảnh' }, im.name || 'ảnh'),
      h('button', { class: 'btn sm', onclick: () => restoreTrash(k) }, 'Khôi phục'),
      h('button', { class: 'btn sm danger', onclick: () => void purgeTrash(k) }, 'Xoá vĩnh viễn'),
    ),
  );
  box.replaceChildren(...rows, h('button', { class: 'btn sm danger wide', onclick: () => void emptyTrash() }, 'Dọn sạch thùng rác'));
}
