// Reset commands. Unlike restoring, a reset fires input and change events so
// that each panel renders its own effect back to neutral.
import { P } from '../page';
import { cur } from '../state';
import { toast } from '../ui/toast';
import { ZT } from '../ui/zt';
import { finishLive } from '../history/live';
import { rangeDefault, setWithEvents } from './controls';

function resolveEl(x: HTMLElement | string): HTMLElement | null {
  return typeof x === 'string' ? document.getElementById(x) : x;
}

/** Every enabled range of `root` back to its default and every toggle off, with events. */
export function resetControls(root: ParentNode): void {
  root.querySelectorAll<HTMLInputElement>('input[type=range]').forEach((el) => {
    if (!el.disabled) setWithEvents(el, rangeDefault(el));
  });
  root.querySelectorAll<HTMLInputElement>('input[type=checkbox]').forEach((el) => {
    if (!el.disabled) setWithEvents(el, false);
  });
}

/** Feature layers forget the strengths they remember per photo (AI colour, auto-enhance, automatic edit). */
function forgetStrengths(): void {
  const hooks: (() => void)[] = ZT.forgetStrengthHooks || [];
  for (const h of hooks) {
    try {
      h();
    } catch (e) {
      console.warn('[Norvan] forget strengths failed', e);
    }
  }
}

function resetPanel(id: string, label: string): void {
  const root = document.getElementById(id);
  if (root) resetControls(root);
  forgetStrengths();
  toast('Đã đặt lại thanh trượt: ' + label, 'ok');
}

export function ztResetPortraitSliders(): void {
  resetPanel('sub-retouch', 'Chân dung');
}

export function ztResetColorSliders(): void {
  resetPanel('sub-color', 'Màu');
}

export function ztResetAll(): void {
  if (!cur()) {
    toast('Chọn ảnh trước', 'err');
    return;
  }
  P.ztResetPortraitSliders();
  P.ztResetColorSliders();
  finishLive();
  P.resetImg();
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
  toast('Đã đặt lại nhóm', 'ok');
}

export function ptSecReset(s: HTMLElement | string): void {
  const el = resolveEl(s);
  if (!el) return;
  resetControls(el);
  toast('Đã đặt lại mục này', 'ok');
}
