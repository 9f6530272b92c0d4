// The trash list in the My Space panel.
import { emptyTrash, purgeTrash, restoreTrash } from './library';
import { S } from '../state';
import { h } from '../ui/dom';
import { t } from '../../i18n';

export function renderTrash(): void {
  const box = document.getElementById('trashList');
  const count = document.getElementById('cntTrash');
  if (count) count.textContent = String(S.trash.length);
  if (!box) return;
  if (!S.trash.length) {
    box.replaceChildren(h('div', { class: 'trash-empty' }, t('trash.empty')));
    return;
  }
  const rows = S.trash.map((im, k) =>
    h(
      'div',
      { class: 'trash-row' },
      h('img', { src: im.url, alt: '', loading: 'lazy' }),
      h('span', { class: 'trash-name', title: im.name || t('trash.unnamed') }, im.name || t('trash.unnamed')),
      h('button', { class: 'btn sm', onclick: () => restoreTrash(k) }, t('trash.restore')),
      h('button', { class: 'btn sm danger', onclick: () => void purgeTrash(k) }, t('trash.purge')),
    ),
  );
  box.replaceChildren(...rows, h('button', { class: 'btn sm danger wide', onclick: () => void emptyTrash() }, t('trash.emptyAll')));
}
