// The Basic block: white balance and tone sliders, rendered live as one
// light bake; Texture, Dehaze and Clarity go to the server first and fall
// back to the engine's local steps.
import type { BasicParams, LightParams } from '../../../engine/params';
import { WB_PRESETS } from '../../../engine/tone-math';
import { _cfetch, call } from '../../../studio/history/call';
import { commitBlob } from '../../../studio/history/history';
import { cur } from '../../../studio/state';
import { toast } from '../../../studio/ui/toast';
import { h } from '../../../studio/ui/dom';
import { setWithEvents } from '../../../studio/settings/controls';
import { t } from '../../../i18n';
import { CRF, liveTrigger, planned, type Plan } from '../live';
import { encode, runOn } from '../pixels';
import { dropperIcon, num, section, slider, type Section } from '../widgets';
import { autoWhiteBalance, pickWB, setWhiteBalance } from './white-balance';

const TONE: [string, string, number, number][] = [
  ['cb-exp', 'Exposure', -100, 100],
  ['cb-con', 'Contrast', -100, 100],
  ['cb-lum', 'Brightness', -100, 100],
  ['cb-hl', 'Highlights', -100, 100],
  ['cb-sh', 'Shadows', -100, 100],
  ['cb-white', 'White', -100, 100],
  ['cb-black', 'Black', -100, 100],
  ['cb-texture', 'Texture', 0, 100],
  ['cb-sharpen', 'Clarity', 0, 100],
  ['cb-dehaze', 'Dehaze', 0, 100],
  ['s-vibrance', 'Vibrance', -100, 100],
  ['s-saturation', 'Saturation', -100, 100],
];

/** Every control the Basic reset puts back. */
export const BASIC_IDS = ['cb-temp', 'cb-tint', ...TONE.map(([id]) => id)];

const clamp100 = (v: number): number => Math.max(-100, Math.min(100, v));

/** The light values the Basic sliders make. */
export function basicLight(): LightParams {
  return {
    exposure: clamp100(num('cb-exp') + 0.5 * num('cb-lum')),
    contrast: num('cb-con'),
    highlights: clamp100(num('cb-hl') + 0.6 * num('cb-white')),
    shadows: clamp100(num('cb-sh') + 0.6 * num('cb-black')),
    temperature: num('cb-temp'),
    tint: num('cb-tint'),
    saturation: num('s-saturation'),
    vibrance: num('s-vibrance'),
  };
}

function form(blob: Blob, fields: Record<string, number>): FormData {
  const f = new FormData();
  f.append('file', blob, 'image.png');
  for (const [k, v] of Object.entries(fields)) f.append(k, String(v));
  return f;
}

// Texture, Dehaze and Clarity: the server's results where it answers, the
// engine's local steps for whatever it did not do.
async function withDetail(base: Blob): Promise<Blob | null> {
  const light = basicLight();
  const texture = num('cb-texture');
  const dehaze = num('cb-dehaze');
  const clarity = num('cb-sharpen');
  let blob: Blob;
  try {
    blob = await encode(await runOn('live', base, 'lightBake', light, 'live'));
  } catch {
    toast(t('color.basic.bakeFailed'), 'err');
    return null;
  }
  const done = { texture: false, clarity: false, dehaze: false };
  if (texture || dehaze) {
    const r = await _cfetch('/detail', form(blob, { denoise: 0, texture, dehaze }));
    if (r) {
      blob = r;
      done.texture = done.dehaze = true;
    }
  }
  if (clarity) {
    const r = await _cfetch('/effects', form(blob, { clarity: 0, sharpen: clarity, vignette: 0, grain: 0 }));
    if (r) {
      blob = r;
      done.clarity = true;
    }
  }
  if ((texture && !done.texture) || (dehaze && !done.dehaze) || (clarity && !done.clarity)) {
    const local: BasicParams = { texture, clarity, dehaze, serverDone: done };
    try {
      blob = await encode(await runOn('live:t', blob, 'basic', local, 'live:t'));
    } catch {
      toast(t('color.basic.localFailed'), 'err');
    }
  }
  return blob;
}

function basicPlan(): Plan {
  if (num('cb-texture') || num('cb-dehaze') || num('cb-sharpen')) return { render: withDetail };
  return { op: 'lightBake', params: basicLight() };
}

/** `_crBasic`. */
export const crBasic = planned(basicPlan);
CRF.basic = crBasic;

/** Exposure reads on a scale of ±5.00. */
export function showExposure(): void {
  const el = document.getElementById('cb-exp-v');
  if (el) el.textContent = (num('cb-exp') / 20).toFixed(2);
}

export function resetBasic(): void {
  for (const id of BASIC_IDS) {
    const el = document.getElementById(id) as HTMLInputElement | null;
    if (el) setWithEvents(el, '0');
  }
  const wb = document.getElementById('cb-wb') as HTMLSelectElement | null;
  if (wb) wb.selectedIndex = 0;
  showExposure();
  liveTrigger('basic', CRF.basic);
  toast(t('color.basic.reset'), 'ok');
}

/**
 * `quickAuto`: the one-touch balance of the server's automatic enhancement at
 * full strength, as a step of the photo it was asked for.
 */
export async function quickAuto(): Promise<void> {
  const im = cur();
  if (!im) {
    toast(t('photo.chooseFirst'), 'err');
    return;
  }
  const f = new FormData();
  f.append('file', im.blob, 'image.png');
  f.append('strength', '1.0');
  const out = await call('/auto-enhance', f, null, null, t('color.tone.autoBusy'));
  if (!out) return;
  commitBlob(im, out);
  toast(t('color.tone.autoDone'), 'ok');
}

const WB_ROWS = ['color.wb.asShot', 'color.wb.auto', 'color.wb.daylight', 'color.wb.shade', 'color.wb.tungsten', 'color.wb.fluorescent'] as const;

function wbSelect(): HTMLElement {
  const sel = h('select', { id: 'cb-wb' }, ...WB_ROWS.map((k, i) => h('option', { value: String(i), selected: i === 0 }, t(k))));
  sel.addEventListener('change', () => {
    const row = Number(sel.value);
    if (row === 1) {
      void autoWhiteBalance();
      return;
    }
    const p = WB_PRESETS[row];
    if (p) setWhiteBalance(p.temp, p.tint);
  });
  return sel;
}

export function buildBasic(peek: (on: boolean) => void): Section {
  const s = section('basic', 'Basic', { open: true, reset: resetBasic, peek });
  const head = h(
    'div',
    { class: 'cm-wb' },
    h('span', { class: 'cm-sub' }, t('color.wb.title')),
    h('button', { type: 'button', class: 'cm-ico', id: 'wbAuto', title: t('color.wb.auto'), onclick: () => void autoWhiteBalance() }, '✦'),
    h('button', { type: 'button', class: 'cm-ico', id: 'wbPick', title: t('color.wb.pick'), onclick: () => pickWB() }, dropperIcon()),
    wbSelect(),
  );
  const tone = h('div', { class: 'cm-wb' }, h('span', { class: 'cm-sub' }, 'Tone'), h('button', { type: 'button', class: 'cm-ico', id: 'toneAuto', title: t('color.tone.auto'), onclick: () => void quickAuto() }, 'A'));
  s.body.append(head, slider({ id: 'cb-temp', label: 'Temp' }), slider({ id: 'cb-tint', label: 'Tint' }), tone);
  for (const [id, label, min, max] of TONE) {
    if (id === 'cb-exp') {
      const row = slider({ id, label, min, max });
      // Its own readout: the stored value is the slider's, the shown one is in stops.
      const val = row.querySelector('.val') as HTMLElement;
      val.className = 'val2';
      val.id = 'cb-exp-v';
      val.textContent = '0.00';
      row.querySelector('input')!.addEventListener('input', showExposure);
      s.body.append(row);
    } else s.body.append(slider({ id, label, min, max }));
  }
  return s;
}
