// The update banner (`ztCnDai`) that follows the host's update statuses, and
// the one update check the page asks for after start-up. The banner wraps the
// bridge's status hook, so the bridge's own messages still appear.
import { h } from '../../studio/ui/dom';
import { host } from '../../bridge/host-types';
import { t, type PairKey, type PlainKey } from '../../i18n';
import { versionDisplay } from '../../bridge/version';

const WRAP_EVERY_MS = 400;
const WRAP_TRIES = 60;
const CHECK_AFTER_MS = 4000;

interface UpdateInfo {
  version?: unknown;
  phanTram?: unknown;
  thuCong?: unknown;
}
type StatusHook = (state: string, info?: UpdateInfo) => unknown;
const W = window as unknown as { __norvikUpdateStatus?: StatusHook & { __ztBanner?: true }; __norvikCheckUpdate?: () => unknown; __norvikRestart?: () => unknown };

interface BannerText {
  title: string;
  sub: string;
  action?: { label: PairKey & PlainKey; run: () => void };
}

function restart(): void {
  if (typeof W.__norvikRestart === 'function') void Promise.resolve(W.__norvikRestart()).catch(() => undefined);
}

/** What the banner says for a state; null removes it. */
export function bannerText(state: string, info: UpdateInfo): BannerText | null {
  const version = versionDisplay(info.version);
  switch (state) {
    case 'available':
      return { title: t('banner.available', { version }), sub: t('banner.availableSub') };
    case 'downloading':
      return { title: t('banner.downloading', { version }), sub: (Number(info.phanTram) || 0) + '%' };
    case 'ready':
      return { title: t('banner.ready', { version }), sub: t('banner.readySub'), action: { label: 'banner.restart', run: restart } };
    default:
      return null;
  }
}

function removeBanner(): void {
  document.getElementById('ztCnDai')?.remove();
}

export function showBanner(state: string, info: UpdateInfo = {}): void {
  removeBanner();
  const text = bannerText(state, info);
  if (!text) return;
  const action = text.action;
  const banner = h(
    'div',
    { id: 'ztCnDai', class: 'zt-banner', role: 'status' },
    h('div', { class: 'zt-banner-text' }, h('b', { class: 'zt-banner-title' }, text.title), h('div', { class: 'zt-banner-sub' }, text.sub)),
    action ? h('button', { class: 'btn primary sm zt-banner-act', type: 'button', onclick: action.run }, t(action.label)) : null,
    h('button', { class: 'zt-x', type: 'button', title: t('banner.dismiss'), 'aria-label': t('banner.dismiss'), onclick: removeBanner }, '✕'),
  );
  document.body.append(banner);
}

/** Wraps the bridge's status hook once; false while the hook is not there yet. */
function wrapStatusHook(): boolean {
  const inner = W.__norvikUpdateStatus;
  if (typeof inner !== 'function') return false;
  if (inner.__ztBanner) return true;
  const wrapped = ((state: string, info?: UpdateInfo) => {
    try {
      showBanner(state, info || {});
    } catch (e) {
      console.warn('[Norvan] update banner', e);
    }
    return inner(state, info);
  }) as StatusHook & { __ztBanner?: true };
  wrapped.__ztBanner = true;
  W.__norvikUpdateStatus = wrapped;
  return true;
}

/** Wraps the hook, then asks the host once for an update check (a user-requested one: its outcome is always shown). */
export function installUpdateBanner(): void {
  let tries = 0;
  const step = (): void => {
    tries++;
    if (wrapStatusHook() || tries >= WRAP_TRIES) {
      window.setTimeout(() => {
        if (host() && typeof W.__norvikCheckUpdate === 'function') void Promise.resolve(W.__norvikCheckUpdate()).catch(() => undefined);
      }, CHECK_AFTER_MS);
      return;
    }
    window.setTimeout(step, WRAP_EVERY_MS);
  };
  step();
}
