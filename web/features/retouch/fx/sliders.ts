// The slider rows generated from the effects table, and the existing controls
// of other panels wired to rows (one control, one effect). Renders wait 520 ms
// after the last input of an effect, and for the release of a held slider.
import { h } from '../../../studio/ui/dom';
import { paintRange } from '../../../studio/settings/controls';
import { ZT } from '../../../studio/surface';
import { baseLang, t } from '../../../i18n';
import type { FxPanel, FxRow } from './row';
import { applyFx, rowOf } from './runner';

const DEBOUNCE_MS = 520;

/** Existing control id → effect id. Two controls of a left/right pair name one effect. */
export const WIRING: Readonly<Record<string, string>> = {
  'pf-bald': 'hairbald', 'pf-crown': 'hairtop', 'pf-side': 'hairside', 'pf-hairline': 'hairlinefill', 'pf-flyaway': 'hairstray',
  'pf-smoothhair': 'hairsmooth2', 'pf-hairshine': 'hairgloss2', 'pf-cheek': 'cheekbone', 'pf-jaw': 'jawwidth', 'pf-vline': 'chinshape',
  'pf-facesize': 'facesize', 'pf-gum': 'gumreduce', 'pf-smile': 'smilelift', 'pf-straight': 'teethedge', 'pf-eyewhite': 'eyewhitecleanse',
  'pf-vein': 'handvein', 'pf-bodyai': 'bodyslim', 'pf-bodyslim': 'bodyslim', 'pf-height': 'bodyheight', 'pf-neck': 'neckwidth',
  'pf-shoulder': 'shoulderlv', 'pf-waist': 'belly', 'pf-legs': 'legslim', 's-oil': 'deoil', 's-wforehead': 'wrforehead', 's-weye': 'wreye',
  's-eyebag': 'eyebagfix', 's-wnose': 'wrnose', 's-wneck': 'wrneck', 's-wlip': 'wrlip', 's-cloblem': 'clothclean', 's-cloedge': 'clothedge',
  'ca-wrinkle': 'clothcrease', 'ca-blemish': 'clothclean', 'ca-edge': 'clothedge', 'pe-fur': 'petfur',
  'pe-litL': 'peteyebright', 'pe-litR': 'peteyebright', 'pe-colL': 'peteyecolor', 'pe-colR': 'peteyecolor',
};

const timers = new Map<string, number>();

// One pending render per effect: a newer input restarts its wait.
function later(id: string, fn: () => void): void {
  window.clearTimeout(timers.get(id));
  timers.set(
    id,
    window.setTimeout(() => {
      timers.delete(id);
      // Held slider: run on release (the gate keeps one call per name).
      if (!ZT.dragGated?.('fxs:' + id, fn)) fn();
    }, DEBOUNCE_MS),
  );
}

/** `ztFxSlide`: a generated slider moved. The number and fill follow at once; the render 520 ms later. */
export function ztFxSlide(el: HTMLInputElement, id: string): void {
  paintRange(el, 'v-zt-' + id);
  const row = rowOf(id);
  if (!row) return;
  later(id, () => void applyFx(row, Number(el.value)));
}

/** `ztFxReset`: the slider back to 0, and the effect rendered at 0 (its step shows the base again). */
export function ztFxReset(id: string): void {
  const el = document.getElementById('s-zt-' + id) as HTMLInputElement | null;
  if (!el) return;
  el.value = '0';
  paintRange(el, 'v-zt-' + id);
  window.clearTimeout(timers.get(id));
  timers.delete(id);
  void applyFx(id, 0);
}

/**
 * `ztWired`: an existing control wired to an effect moved. A pair's two
 * controls share the effect's wait, and the value is read from the control
 * that moved last when the render starts.
 */
export function ztWired(el: HTMLInputElement, controlId: string): void {
  const effect = WIRING[controlId];
  paintRange(el, 'v-' + controlId);
  el.disabled = false;
  if (!effect) return;
  later(effect, () => void applyFx(effect, Number(el.value)));
}

function sliderRow(row: FxRow): HTMLElement {
  const id = 's-zt-' + row.id;
  const input = h('input', { type: 'range', id, min: row.bi ? -100 : 0, max: 100, value: 0, step: 1, 'data-fx': row.id });
  input.addEventListener('input', () => ztFxSlide(input, row.id));
  input.addEventListener('dblclick', () => ztFxReset(row.id));
  const label = baseLang() === 'en' ? row.en : row.lb;
  const el = h('div', { class: 'row fx-row', 'data-fx': row.id }, h('label', { for: id, title: row.en }, label), h('span', { class: 'val', id: 'v-zt-' + row.id }, '0'), input);
  paintRange(input, 'v-zt-' + row.id);
  return el;
}

function resetGroup(group: HTMLElement): void {
  group.querySelectorAll<HTMLInputElement>('input[type=range][data-fx]').forEach((el) => {
    if (Number(el.value) !== 0) ztFxReset(el.dataset.fx!);
  });
}

const GROUP_KEYS: Readonly<Record<string, Parameters<typeof t>[0]>> = {
  Da: 'fx.grp.skin', 'Mắt': 'fx.grp.eyes', 'Răng': 'fx.grp.teeth', 'Miệng': 'fx.grp.mouth', 'Khuôn mặt': 'fx.grp.face', 'Mũi': 'fx.grp.nose',
  'Chân mày': 'fx.grp.brows', 'Tóc': 'fx.grp.hair', 'Cơ thể': 'fx.grp.body', 'Xử lý nền nâng cao': 'fx.grp.background',
  'Là phẳng trang phục': 'fx.grp.clothes', 'Thú cưng': 'fx.grp.pets',
};

function groupBlock(pan: FxPanel, grp: string, rows: FxRow[]): HTMLElement {
  const key = GROUP_KEYS[grp];
  const title = key ? t(key as never) : grp;
  const body = h('div', { class: 'cm-body' }, ...rows.map(sliderRow));
  const head = h('div', { class: 'cm-head' }, h('span', { class: 'cm-title' }, title), h('span', { class: 'cm-grow' }));
  const block = h('div', { class: 'cm-sec fx-grp', 'data-fx-panel': pan, 'data-fx-grp': grp }, head, body);
  const reset = h('button', { class: 'cm-reset', type: 'button', title: t('fx.resetGroup'), 'data-fx-reset': grp }, '↺');
  reset.addEventListener('click', (e) => {
    e.stopPropagation();
    resetGroup(block);
  });
  head.append(reset);
  head.addEventListener('click', () => block.classList.toggle('open'));
  return block;
}

/**
 * Appends the generated groups of `pan` to its `sub-<pan>` panel (once), and
 * wires the existing controls of the wiring table found in the page; a
 * generated row that an existing control already drives is left out.
 * Returns false when the panel does not exist yet.
 */
export function buildPanel(pan: FxPanel, rows: readonly FxRow[]): boolean {
  const root = document.getElementById('sub-' + pan);
  if (!root) return false;
  if (root.querySelector(`.fx-grp[data-fx-panel="${pan}"]`)) return true;
  const wired = new Set(Object.entries(WIRING).filter(([control]) => document.getElementById(control)).map(([, effect]) => effect));
  const groups = new Map<string, FxRow[]>();
  for (const r of rows) {
    if (r.pan !== pan || r.hidden || wired.has(r.id)) continue;
    const g = r.grp ?? '';
    groups.set(g, [...(groups.get(g) ?? []), r]);
  }
  const wrap = h('div', { class: 'fx-groups', 'data-fx-panel': pan }, ...[...groups].map(([g, rs]) => groupBlock(pan, g, rs)));
  if (groups.size) root.append(wrap);
  return true;
}

/** Wires each existing control of the wiring table once. */
export function wireControls(): void {
  for (const control of Object.keys(WIRING)) {
    const el = document.getElementById(control) as HTMLInputElement | null;
    if (!el || el.dataset.fxWired) continue;
    el.dataset.fxWired = '1';
    el.addEventListener('input', () => ztWired(el, control));
  }
}
