// One-line user messages, "ok" or "err", shown 2800 ms.
import type { Kind } from '../types';
import { h } from './dom';

const SHOW_MS = 2800;

export function toast(msg: string, kind: Kind = 'ok'): void {
  let box = document.getElementById('toasts');
  if (!box) {
    box = h('div', { id: 'toasts', 'aria-live': 'polite' });
    document.body.append(box);
  }
  const el = h('div', { class: 'toast ' + (kind === 'err' ? 'err' : 'ok'), role: kind === 'err' ? 'alert' : 'status' }, String(msg));
  box.append(el);
  if (kind === 'err') console.warn('[Norvan]', msg);
  window.setTimeout(() => {
    el.classList.add('out');
    window.setTimeout(() => el.remove(), 250);
  }, SHOW_MS);
}
