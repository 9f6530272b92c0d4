// The busy overlay over the viewer, with a cancel button that the running
// call reveals after a while.
import { $ } from './dom';
import { t } from '../../i18n';

export function overlayEls(overlay?: HTMLElement | null, text?: HTMLElement | null): { ov: HTMLElement | null; tx: HTMLElement | null } {
  const ov = overlay || $('ov');
  const tx = text || (ov ? (ov.querySelector('.ov-text') as HTMLElement | null) : null);
  return { ov, tx };
}

export function busyOn(text = t('busy.working'), overlay?: HTMLElement | null, overlayText?: HTMLElement | null): void {
  const { ov, tx } = overlayEls(overlay, overlayText);
  if (tx) tx.textContent = text;
  if (ov) ov.classList.add('on');
}

export function busyOff(overlay?: HTMLElement | null): void {
  const { ov } = overlayEls(overlay);
  if (ov) ov.classList.remove('on');
  showCancel(false, overlay);
}

export function showCancel(on: boolean, overlay?: HTMLElement | null): void {
  const { ov } = overlayEls(overlay);
  const btn = (ov && ov.querySelector('.ov-cancel')) || $('ovCancel');
  if (btn) (btn as HTMLElement).hidden = !on;
}
