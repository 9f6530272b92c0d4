// The note a panel shows until its controls are built.
import { h } from '../studio/ui/dom';

export function placeholder(text: string): HTMLElement {
  return h('p', { class: 'placeholder' }, text);
}
