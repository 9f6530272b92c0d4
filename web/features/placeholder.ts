// The note a panel shows until its controls are built.
import { h } from '../studio/ui/dom';
import { t, type PlainKey } from '../i18n';

export function placeholder(text: PlainKey): HTMLElement {
  return h('p', { class: 'placeholder' }, t(text));
}
