// The viewer a link of the About box opens over it: a title and the
// document's text, always as plain text.
import { h } from '../../studio/ui/dom';
import { t } from '../../i18n';
import { closeButton, makeLayer, type Layer } from './overlay';

let layer: Layer | null = null;
let titleEl: HTMLElement;
let bodyEl: HTMLElement;

function build(): Layer {
  titleEl = h('h2', { class: 'zt-doc-title' });
  bodyEl = h('div', { class: 'zt-doc-body' });
  const box = h('div', { class: 'zt-panel zt-doc' }, closeButton(t('about.close'), closeTextViewer), titleEl, bodyEl);
  return makeLayer('ztDocOv', box, closeTextViewer);
}

export function openTextViewer(title: string, text: string): void {
  layer ??= build();
  titleEl.textContent = title;
  bodyEl.textContent = text;
  bodyEl.scrollTop = 0;
  layer.open();
}

export function closeTextViewer(): void {
  layer?.close();
}

export const textViewerOpen = (): boolean => !!layer?.isOpen();
