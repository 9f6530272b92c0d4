// The dimmed full-window layer the About box, its text viewer, the agreement
// and the keyboard help sit on. A layer is built once and then shown and hidden.
import { h } from '../../studio/ui/dom';

export interface Layer {
  readonly back: HTMLElement;
  readonly box: HTMLElement;
  isOpen(): boolean;
  open(): void;
  close(): void;
}

/** A hidden layer with `id` holding `box`; a click on the dim backdrop calls `onBackdrop` when given. */
export function makeLayer(id: string, box: HTMLElement, onBackdrop?: () => void): Layer {
  const back = h('div', { id, class: 'zt-layer', role: 'dialog', 'aria-modal': 'true', hidden: true }, box);
  if (onBackdrop) back.addEventListener('click', (e) => e.target === back && onBackdrop());
  document.body.append(back);
  return {
    back,
    box,
    isOpen: () => !back.hidden,
    open: () => void (back.hidden = false),
    close: () => void (back.hidden = true),
  };
}

/** The "✕" at a panel's top right. */
export function closeButton(title: string, onClick: () => void): HTMLButtonElement {
  return h('button', { class: 'zt-x', type: 'button', title, 'aria-label': title, onclick: onClick }, '✕');
}
