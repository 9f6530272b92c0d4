// The licence agreement the update items show first (`ztMoThoaThuan`). Only
// its buttons close it: a stray Escape or click must not count as an answer.
import { h } from '../../studio/ui/dom';
import { toast } from '../../studio/ui/toast';
import { lsSet } from '../../bridge/storage';
import { t } from '../../i18n';
import { closeButton, makeLayer, type Layer } from './overlay';
import { AGREEMENT_TEXT, AGREEMENT_VERSION } from './documents';

export const AGREEMENT_KEY = 'norvik_eula_daDongY';

let layer: Layer | null = null;

function close(): void {
  layer?.close();
}

function agree(): void {
  lsSet(AGREEMENT_KEY, String(AGREEMENT_VERSION));
  close();
  toast(t('agreement.agreed'), 'ok');
}

function build(): Layer {
  const box = h(
    'div',
    { class: 'zt-panel zt-agreement' },
    closeButton(t('about.close'), close),
    h('h2', { class: 'zt-agreement-title' }, t('agreement.title')),
    h('div', { class: 'zt-agreement-text', tabindex: '0' }, AGREEMENT_TEXT),
    h('p', { class: 'zt-agreement-note' }, t('agreement.reminder')),
    h(
      'div',
      { class: 'zt-agreement-btns' },
      h('button', { class: 'btn', type: 'button', onclick: close }, t('dialog.cancel')),
      h('button', { class: 'btn primary', type: 'button', onclick: agree }, t('agreement.agree')),
    ),
  );
  return makeLayer('ztThoaThuanOv', box);
}

export function ztMoThoaThuan(): void {
  layer ??= build();
  layer.open();
}

export const agreementOpen = (): boolean => !!layer?.isOpen();

export function installAgreementKeys(): void {
  // Escape does not close the agreement, and nothing under it reacts to the key either.
  window.addEventListener(
    'keydown',
    (e) => {
      if (e.key !== 'Escape' || !agreementOpen()) return;
      e.preventDefault();
      e.stopImmediatePropagation();
    },
    true,
  );
}
