// Reset commands. Unlike restoring, a reset fires input and change events so
// that each panel renders its own effect back to neutral.
import { cur } from '../state';
import { emit } from '../hooks';
import { toast } from '../ui/toast';
import { t, type PlainKey } from '../../i18n';
import { finishLive } from '../history/live-registry';
import { resetImg } from '../history/navigate';
import { rangeDefault, setWithEvents } from './controls';
import { APP_LEVEL_CONTROLS } from './named';

function resolveEl(x: HTMLElement | string): HTMLElement | null {
  return typeof x === 'string' ? document.getElementById(x) : x;
}

/** Every enabled range of `root` back to its default and every toggle off, with events. */
export function resetControls(root: ParentNode): void {
  root.querySelectorAll<HTMLInputElement>('input[type=range]').forEach((el) => {
    if (!el.disabled) setWithEvents(el, rangeDefault(el));
  });
  root.querySelectorAll<HTMLInputElement>('input[type=checkbox]').forEach((el) => {
    if (!el.disabled && !APP_LEVEL_CONTROLS.has(el.id)) setWithEvents(el, false);
  });
}

function resetPanel(id: string, label: PlainKey): void {
  const root = document.getElementById(id);
  if (root) resetControls(root);
  // Feature layers forget the strengths they remember per photo (AI colour, auto-enhance, automatic edit).
  emit('forgetStrengths');
  toast(t('reset.sliders', { panel: t(label) }), 'ok');
}

export function ztResetPortraitSliders(): void {
  resetPanel('sub-retouch', 'reset.panel.portrait');
}

export function ztResetColorSliders(): void {
  resetPanel('sub-color', 'reset.panel.color');
}

export function ztResetAll(): void {
  if (!cur()) {
    toast(t('photo.chooseFirst'), 'err');
    return;
  }
  ztResetPortraitSliders();
  ztResetColorSliders();
  finishLive();
  resetImg();
  const ai = document.getElementById('sub-ai');
  if (ai) resetControls(ai);
  const auto = document.getElementById('ztAuto') as HTMLInputElement | null;
  if (auto) setWithEvents(auto, '0');
  const box = document.getElementById('ztAutoBox');
  if (box) box.classList.remove('on');
}

export function resetGrp(g: HTMLElement | string): void {
  const el = resolveEl(g);
  if (!el) return;
  resetControls(el);
  toast(t('reset.group'), 'ok');
}

export function ptSecReset(s: HTMLElement | string): void {
  const el = resolveEl(s);
  if (!el) return;
  resetControls(el);
  toast(t('reset.section'), 'ok');
}
