// Lens Corrections and Transform Correction. The server is asked first (it
// alone has the crop lock, lens blur and midpoint); without an answer the
// engine corrects distortion, vignette and aberration, and warps the frame.
import type { LensParams, PerspectiveParams } from '../../../engine/params';
import { _cfetch } from '../../../studio/history/call';
import { h } from '../../../studio/ui/dom';
import { t } from '../../../i18n';
import { CRF, liveTrigger, planned, type Plan } from '../live';
import { num, section, slider, type Section } from '../widgets';
import { disabledSwitch, formattedSlider, group, imageForm, lockUnder, refreshLocks, renderLocal, resetTo } from './structure';

const LENS_DEFAULTS = { 'cm-lnd': 0, 'cm-lncrop': true, 'cm-lnb': 0, 'cm-lnm': 50, 'cm-lnv': 0, 'cm-lnc': 0 };
const DISTORTION_DEFAULTS = { 'dt-v': 0, 'dt-h': 0, 'dt-rot': 0, 'dt-scale': 0, 'dt-ax': 0, 'dt-ay': 0 };

const cropLock = (): boolean => (document.getElementById('cm-lncrop') as HTMLInputElement | null)?.checked ?? true;

async function lensRender(base: Blob): Promise<Blob | null> {
  const reply = await _cfetch(
    '/lens',
    imageForm(base, {
      distortion: num('cm-lnd'), vignette_fix: num('cm-lnv'), ca: num('cm-lnc'),
      crop_lock: cropLock() ? '1' : '0', lens_blur: num('cm-lnb'), midpoint: num('cm-lnm'),
    }),
  );
  if (reply) return reply;
  const p: LensParams = { distortion: num('cm-lnd'), vignetteFix: num('cm-lnv'), aberration: num('cm-lnc'), zoom: 1 };
  return renderLocal(base, 'lens', p, t('color.lens.unreadable'));
}

/** `_crLens`. */
export const crLens = planned(() => ({ render: lensRender }));
CRF.lens = crLens;

function perspective(): Required<PerspectiveParams> {
  return { vertical: num('dt-v'), horizontal: num('dt-h'), rotate: num('dt-rot'), scale: num('dt-scale'), offsetX: num('dt-ax'), offsetY: num('dt-ay') };
}

// The server knows keystone and rotation only; scale and offsets are always local.
async function perspectiveRender(base: Blob): Promise<Blob | null> {
  const p = perspective();
  const reply = await _cfetch('/perspective', imageForm(base, { vertical: p.vertical, horizontal: p.horizontal, rotate: p.rotate }));
  return reply ?? renderLocal(base, 'perspective', p, t('color.distortion.unreadable'));
}

function distortionPlan(): Plan {
  const p = perspective();
  if (!p.scale && !p.offsetX && !p.offsetY && (p.vertical || p.horizontal || p.rotate)) return { render: perspectiveRender };
  return { op: 'perspective', params: p };
}

/** `_crDistortion`. */
export const crDistortion = planned(distortionPlan);
CRF.distortion = crDistortion;

export function buildLens(peek: (on: boolean) => void): Section {
  const reset = (): void => {
    resetTo(LENS_DEFAULTS);
    liveTrigger('lens', CRF.lens);
  };
  const s = section('lens', 'Lens Corrections', { reset, peek });
  const crop = h('input', { type: 'checkbox', id: 'cm-lncrop', checked: true });
  crop.addEventListener('change', () => liveTrigger('lens', CRF.lens));
  s.body.append(
    slider({ id: 'cm-lnd', label: 'Distortion' }),
    h('label', { class: 'switch-row' }, crop, h('span', {}, 'Crop lock')),
    group(slider({ id: 'cm-lnb', label: 'Lens blur', min: 0, max: 100 }), [slider({ id: 'cm-lnm', label: 'Midpoint', min: 0, max: 100, value: 50 })]),
    slider({ id: 'cm-lnv', label: 'Vignette correction', min: 0, max: 100 }),
    slider({ id: 'cm-lnc', label: 'Chromatic aberration' }),
  );
  lockUnder('cm-lnb', ['cm-lnm']);
  s.body.addEventListener('input', refreshLocks);
  return s;
}

export function buildDistortion(peek: (on: boolean) => void): Section {
  const reset = (): void => {
    resetTo(DISTORTION_DEFAULTS);
    liveTrigger('distortion', CRF.distortion);
  };
  const s = section('distortion', 'Transform Correction', { reset, peek });
  const two = (v: number): string => v.toFixed(2);
  s.body.append(
    disabledSwitch('AI Transform Corrections'),
    slider({ id: 'dt-v', label: 'Vertical' }),
    slider({ id: 'dt-h', label: 'Horizontal' }),
    formattedSlider({ id: 'dt-rot', label: 'Rotate', min: -15, max: 15, step: 0.05 }, two),
    formattedSlider({ id: 'dt-scale', label: 'Scale' }, (v) => String(100 + v)),
    formattedSlider({ id: 'dt-ax', label: 'X Offset', step: 0.05 }, two),
    formattedSlider({ id: 'dt-ay', label: 'Y Offset', step: 0.05 }, two),
  );
  return s;
}
