// The portrait controls the server operations read: the visible rows of the
// panel and the hidden inputs whose values come from defaults, presets and
// the per-photo settings store (which follows every id inside the panel).
import { h } from '../../../studio/ui/dom';
import { paintRange } from '../../../studio/settings/controls';
import { t } from '../../../i18n';

/** Skin retouching inputs: any change schedules a live `/retouch`. */
export const SKIN_IDS = ['s-master', 's-blemish', 's-smooth', 's-porcelain', 's-radius'] as const;

/** The face-finishing chain, in the order its steps run. */
export const PFX: readonly { id: string; path: string; fields?: Record<string, string> }[] = [
  { id: 'pf-slim', path: '/face-slim' },
  { id: 'pf-teeth', path: '/teeth-whiten' },
  { id: 'pf-eye', path: '/eye-enhance' },
  { id: 'pf-undereye', path: '/under-eye' },
  { id: 'pf-shine', path: '/de-shine' },
  { id: 'pf-rosy', path: '/rosy-skin' },
  { id: 'pf-glow', path: '/skin-tone', fields: { mode: 'glow' } },
];

/** A control's number (0 when the control is missing). */
export function num(id: string): number {
  const el = document.getElementById(id) as HTMLInputElement | null;
  const v = el ? Number(el.value) : 0;
  return Number.isFinite(v) ? v : 0;
}

export function isOn(id: string): boolean {
  return !!(document.getElementById(id) as HTMLInputElement | null)?.checked;
}

// `s-smooth` shows its number in `v-smooth`, `pf-teeth` in `v-pf-teeth`.
const labelId = (id: string): string => 'v-' + id.replace(/^s-/, '');

function range(id: string, min: number, max: number, value: number): HTMLInputElement {
  return h('input', { type: 'range', id, min, max, value, step: 1 }) as HTMLInputElement;
}

function row(id: string, label: string, max = 100): { row: HTMLElement; input: HTMLInputElement } {
  const input = range(id, 0, max, 0);
  const el = h('div', { class: 'row' }, h('label', { for: id }, label), h('span', { class: 'val', id: labelId(id) }, '0'), input);
  paintRange(input, labelId(id));
  input.addEventListener('input', () => paintRange(input, labelId(id)));
  return { row: el, input };
}

export interface PortraitControls {
  freckles: HTMLInputElement;
  faceRows: HTMLInputElement[];
  hidden: HTMLInputElement[];
  redEye: HTMLInputElement;
  faceDetail: HTMLButtonElement;
}

/**
 * Builds the rows into `root` (the portrait stack). Hidden inputs are only
 * made when no other panel has made them already, so that ids stay unique.
 */
export function buildControls(root: HTMLElement): PortraitControls {
  const freckles = row('pt-blemish', t('pt.freckles'));
  const teeth = row('pf-teeth', t('pt.teeth'));
  const eye = row('pf-eye', t('pt.eyeBright'));
  const dark = row('pf-undereye', t('pt.darkCircle'));
  const redEye = h('input', { type: 'checkbox', id: 'pt-redeye' }) as HTMLInputElement;
  const faceDetail = h('button', { type: 'button', class: 'btn', id: 'btnFaceDetail' }, t('pt.faceDetail')) as HTMLButtonElement;

  const hidden: HTMLInputElement[] = [];
  const stash = h('div', { class: 'pt-hidden', hidden: true });
  const need = (id: string, make: () => HTMLInputElement): void => {
    if (document.getElementById(id)) return;
    const el = make();
    hidden.push(el);
    stash.append(el);
  };
  for (const id of ['s-master', 's-blemish', 's-smooth', 's-porcelain']) need(id, () => range(id, 0, 100, 0));
  need('s-radius', () => range('s-radius', 0, 30, 12));
  for (const id of ['pf-slim', 'pf-shine', 'pf-rosy', 'pf-glow']) need(id, () => range(id, 0, 100, 0));
  need('diffPro', () => h('input', { type: 'checkbox', id: 'diffPro' }) as HTMLInputElement);

  const body = h(
    'div',
    { class: 'cm-body' },
    freckles.row,
    teeth.row,
    eye.row,
    dark.row,
    h('div', { class: 'row' }, h('label', { for: 'pt-redeye' }, t('pt.redeye')), redEye),
    h('div', { class: 'row' }, faceDetail),
  );
  const head = h('div', { class: 'cm-head' }, h('span', { class: 'cm-title' }, t('pt.section')), h('span', { class: 'cm-grow' }));
  const block = h('div', { class: 'cm-sec open', id: 'ptServer' }, head, body, stash);
  head.addEventListener('click', () => block.classList.toggle('open'));
  root.append(block);
  return { freckles: freckles.input, faceRows: [teeth.input, eye.input, dark.input], hidden, redEye, faceDetail };
}
