// The About box (`ztMoVeApp`): the word-mark, the version the host reported,
// the legal line, the four documents and the update check. Escape closes the
// text viewer first, then the box, before any other handler sees the key.
import { h } from '../../studio/ui/dom';
import { toast } from '../../studio/ui/toast';
import { P } from '../../studio/page';
import { t } from '../../i18n';
import { versionDisplay } from '../../bridge/version';
import { closeButton, makeLayer, type Layer } from './overlay';
import { DOCUMENTS, documentText } from './documents';
import { closeTextViewer, openTextViewer, textViewerOpen } from './text-viewer';

let layer: Layer | null = null;
let versionEl: HTMLElement;

function desktopVersion(): string {
  const d = (window as unknown as { __norvikDesktop?: { version?: unknown } }).__norvikDesktop;
  return d && d.version ? String(d.version) : '';
}

/** The bridge's update check (outside the app it says it cannot check). */
export function ztKiemCapNhat(): Promise<unknown> {
  const check = P.__norvikCheckUpdate;
  if (typeof check === 'function') return Promise.resolve(check()).catch(() => null);
  toast(t('bridge.checkOnlyInApp'), 'err');
  return Promise.resolve(null);
}

function build(): Layer {
  const logo = h('img', { class: 'zt-about-logo', src: 'assets/logo-white.png', alt: 'Norvan Studio', draggable: 'false' });
  logo.addEventListener('error', () => (logo.hidden = true));
  versionEl = h('div', { class: 'zt-about-version' });
  const links = DOCUMENTS.map((doc) =>
    h('button', { class: 'zt-about-link', type: 'button', onclick: () => openTextViewer(t(doc.title), documentText(doc)) }, t(doc.title)),
  );
  const box = h(
    'div',
    { class: 'zt-panel zt-about' },
    closeButton(t('about.close'), closeAbout),
    logo,
    h('div', { class: 'zt-about-by' }, t('about.by') + ' ', h('b', {}, 'Norvan Studio'), '™'),
    versionEl,
    h('div', { class: 'zt-about-legal' }, t('about.legal')),
    h('div', { class: 'zt-about-links' }, ...links),
    h('button', { class: 'zt-about-check', type: 'button', onclick: () => void ztKiemCapNhat() }, t('about.checkUpdate')),
  );
  return makeLayer('ztAboutOv', box, closeAbout);
}

export function ztMoVeApp(): void {
  layer ??= build();
  const v = desktopVersion();
  versionEl.textContent = v ? versionDisplay(v) : '';
  versionEl.hidden = !v;
  layer.open();
}

function closeAbout(): void {
  closeTextViewer();
  layer?.close();
}

export const aboutOpen = (): boolean => !!layer?.isOpen();

export function installAboutKeys(): void {
  window.addEventListener(
    'keydown',
    (e) => {
      if (e.key !== 'Escape') return;
      if (textViewerOpen()) closeTextViewer();
      else if (aboutOpen()) closeAbout();
      else return;
      e.preventDefault();
      e.stopImmediatePropagation();
    },
    true,
  );
}
