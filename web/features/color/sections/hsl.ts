// HSL (eight bands in three modes), Color Calibration (the red, green and
// blue primaries) and Selective Color (nine bands of CMYK-style amounts).
import type { CalibrationParams, HslParams, SelectiveParams } from '../../../engine/params';
import { HSL_BANDS, SEL_BANDS } from '../../../studio/settings/named';
import { stores } from '../../../studio/settings/stores';
import { toast } from '../../../studio/ui/toast';
import { h } from '../../../studio/ui/dom';
import { setWithEvents } from '../../../studio/settings/controls';
import { t } from '../../../i18n';
import { CRF, liveTrigger, planned } from '../live';
import { num, section, setSlider, slider, tabs, type Section } from '../widgets';

type Mode = 'h' | 's' | 'l';
let mode: Mode = 'h';

const BAND_LABEL: Record<string, string> = {
  red: 'Red', orange: 'Orange', yellow: 'Yellow', green: 'Green', aqua: 'Aqua', blue: 'Blue', purple: 'Purple', magenta: 'Magenta',
};

/** `_crHsl`. */
export const crHsl = planned(() => ({ op: 'hsl', params: stores.hsl as HslParams }));
CRF.hsl = crHsl;

/** `hslMode`: the eight sliders show the chosen mode's values. */
export function hslMode(m: Mode): void {
  mode = m;
  document.querySelectorAll<HTMLElement>('#hsl-mode button').forEach((b) => b.classList.toggle('on', b.dataset.v === m));
  showHsl();
}

export function showHsl(): void {
  for (const b of HSL_BANDS) setSlider('hsl-' + b, stores.hsl[b]?.[mode] ?? 0, 'hv-' + b);
}

/** `hslSlide`: a band slider moved (the routing renders). */
export function hslSlide(el: HTMLInputElement): void {
  const b = el.dataset.band;
  if (!b) return;
  const rec = (stores.hsl[b] ??= { h: 0, s: 0, l: 0 });
  rec[mode] = Number(el.value) || 0;
}

export function resetHSL(): void {
  for (const b of HSL_BANDS) stores.hsl[b] = { h: 0, s: 0, l: 0 };
  showHsl();
  liveTrigger('hsl', CRF.hsl);
  toast(t('color.hsl.reset'), 'ok');
}

export function buildHsl(peek: (on: boolean) => void): Section {
  const s = section('hsl', 'HSL', { reset: resetHSL, peek });
  const modes = tabs('cm-tabs3', [['h', 'Hue'], ['s', 'Saturation'], ['l', 'Luminance']], mode, (v) => hslMode(v as Mode));
  modes.id = 'hsl-mode';
  s.body.append(
    modes,
    ...HSL_BANDS.map((b) => slider({ id: 'hsl-' + b, label: BAND_LABEL[b]!, cls: 'hslband', data: { band: b }, valId: 'hv-' + b })),
  );
  return s;
}

// ---- calibration ------------------------------------------------------------------

const CAL: [string, string][] = [
  ['cal-rh', 'Red Hue'], ['cal-rs', 'Red Saturation'],
  ['cal-gh', 'Green Hue'], ['cal-gs', 'Green Saturation'],
  ['cal-bh', 'Blue Hue'], ['cal-bs', 'Blue Saturation'],
];

/** `_crCalibration`. */
export const crCalibration = planned(() => {
  const p: CalibrationParams = { rh: num('cal-rh'), rs: num('cal-rs'), gh: num('cal-gh'), gs: num('cal-gs'), bh: num('cal-bh'), bs: num('cal-bs') };
  return { op: 'calibration', params: p };
});
CRF.calibration = crCalibration;

export function buildCalibration(peek: (on: boolean) => void): Section {
  const reset = (): void => {
    for (const [id] of CAL) {
      const el = document.getElementById(id) as HTMLInputElement | null;
      if (el) setWithEvents(el, '0');
    }
    liveTrigger('calibration', CRF.calibration);
  };
  const s = section('calibration', 'Color Calibration', { reset, peek });
  s.body.append(...CAL.map(([id, label]) => slider({ id, label })));
  return s;
}

// ---- selective colour ------------------------------------------------------------

let band = 'red';
const SEL_SWATCH: Record<string, string> = {
  red: '#e23b3b', yellow: '#e8c830', green: '#3fae4a', cyan: '#35c4d6', blue: '#3a62d8', magenta: '#c83cc0', white: '#f4f4f4', neutral: '#8a8a8a', black: '#111',
};
const SC = ['c', 'm', 'y', 'k'] as const;

/** The four sliders into the selected band's record. */
function saveBand(): void {
  const rec = (stores.sel2[band] ??= { c: 0, m: 0, y: 0, k: 0 });
  for (const k of SC) rec[k] = num('sc-' + k);
}

export function showBand(): void {
  const rec = stores.sel2[band] ?? { c: 0, m: 0, y: 0, k: 0 };
  for (const k of SC) setSlider('sc-' + k, rec[k]);
  document.querySelectorAll<HTMLElement>('#selcol-band button').forEach((b) => b.classList.toggle('on', b.dataset.v === band));
}

const relative = (): boolean => !!(document.querySelector('input[name=scmode]') as HTMLInputElement | null)?.checked;

/** `_crSelective`: the sliders are saved into their band first. */
export const crSelective = planned(() => {
  saveBand();
  const p: SelectiveParams = { relative: relative(), bands: stores.sel2 };
  return { op: 'selective', params: p };
});
CRF.selective = crSelective;

export function buildSelective(peek: (on: boolean) => void): Section {
  const reset = (): void => {
    for (const b of SEL_BANDS) stores.sel2[b] = { c: 0, m: 0, y: 0, k: 0 };
    showBand();
    liveTrigger('selective', CRF.selective);
  };
  const s = section('selective', 'Selective Color', { reset, peek });
  const swatches = h('div', { id: 'selcol-band', class: 'cm-swatches' });
  for (const b of SEL_BANDS) {
    const btn = h('button', { type: 'button', 'data-v': b, title: b, class: b === band ? 'on' : '', style: `background:${SEL_SWATCH[b]}` });
    btn.addEventListener('click', () => {
      saveBand();
      band = b;
      showBand();
    });
    swatches.append(btn);
  }
  const modeRow = h(
    'div',
    { class: 'cm-radios' },
    h('label', {}, h('input', { type: 'radio', name: 'scmode', value: 'rel', checked: true }), ' ' + t('color.sel.relative')),
    h('label', {}, h('input', { type: 'radio', name: 'scmode', value: 'abs' }), ' ' + t('color.sel.absolute')),
  );
  modeRow.addEventListener('change', () => liveTrigger('selective', CRF.selective));
  s.body.append(swatches, modeRow, ...SC.map((k) => slider({ id: 'sc-' + k, label: { c: 'Cyan', m: 'Magenta', y: 'Yellow', k: 'Black' }[k] })));
  return s;
}
