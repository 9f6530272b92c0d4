// Detail (sharpening, luminance and colour noise reduction) and Grain. Noise
// reduction goes to the server first; everything else, and noise reduction
// when the server does not answer, is computed by the engine.
import type { DetailSection, GrainParams } from '../../../engine/params';
import { engine } from '../../../engine/client';
import { _cfetch } from '../../../studio/history/call';
import { toast } from '../../../studio/ui/toast';
import { t } from '../../../i18n';
import { CRF, liveTrigger, planned, type Plan } from '../live';
import { encode } from '../pixels';
import { num, section, slider, type Section } from '../widgets';
import { disabledSwitch, formattedSlider, group, imageForm, lockUnder, refreshLocks, renderLocal, resetTo } from './structure';

export const DETAIL_DEFAULTS = {
  'cm-sharpen': 0, 'dt-sh-radius': 1, 'dt-sh-detail': 25,
  'cm-denoise': 0, 'dt-lu-detail': 50, 'dt-lu-contrast': 0,
  'cm-texture': 0, 'dt-co-detail': 50, 'dt-co-smooth': 50,
};
const GRAIN_DEFAULTS = { 'cm-grain': 0, 'gr-sh': 30, 'gr-mid': 50, 'gr-hi': 15, 'gr-size': 10, 'gr-rough': 15, 'gr-color': 10 };

function detailValues(): Required<DetailSection> {
  return {
    sharpen: num('cm-sharpen'), radius: num('dt-sh-radius') || 1, sharpenDetail: num('dt-sh-detail'),
    denoise: num('cm-denoise'), lumaDetail: num('dt-lu-detail'), lumaContrast: num('dt-lu-contrast'),
    colorNoise: num('cm-texture'), colorDetail: num('dt-co-detail'), colorSmooth: num('dt-co-smooth'),
    denoised: false,
  };
}

const refines = (p: Required<DetailSection>): boolean => p.sharpen > 0 || p.lumaContrast > 0 || (p.denoise > 0 && p.lumaDetail > 0) || p.colorNoise > 0;

/**
 * The server's noise reduction refined by the engine against the photo it
 * started from: both decoded one above the other, so the engine sees the
 * result and its reference in one image.
 */
async function refineServerResult(base: Blob, reduced: Blob, p: Required<DetailSection>): Promise<Blob | null> {
  const [top, ref] = await Promise.all([createImageBitmap(reduced), createImageBitmap(base)]);
  try {
    if (top.width !== ref.width || top.height !== ref.height) {
      // No reference of the same size: refine without recovering detail.
      return renderLocal(reduced, 'detail', { ...p, denoise: 0 }, t('color.detail.unreadable'));
    }
    const { width, height } = ref;
    const c = new OffscreenCanvas(width, height * 2);
    const ctx = c.getContext('2d')!;
    ctx.drawImage(top, 0, 0);
    ctx.drawImage(ref, 0, height);
    const both = ctx.getImageData(0, 0, width, height * 2);
    const out = await engine.apply('detail', both, { ...p, denoised: true }, { key: 'live:x' });
    return await encode({ rgba: out.rgba.subarray(0, width * height * 4), width, height });
  } finally {
    top.close();
    ref.close();
  }
}

async function detailRender(base: Blob): Promise<Blob | null> {
  const p = detailValues();
  const reduced = await _cfetch('/detail', imageForm(base, { denoise: p.denoise, texture: 0, dehaze: 0 }));
  if (!reduced) return renderLocal(base, 'detail', p, t('color.detail.unreadable'));
  if (!refines(p)) return reduced;
  try {
    return await refineServerResult(base, reduced, p);
  } catch (e) {
    // A reply that does not decode is no reply.
    console.warn('[Norvan] detail refinement failed', e);
    return renderLocal(base, 'detail', p, t('color.detail.unreadable'));
  }
}

function detailPlan(): Plan {
  const p = detailValues();
  if (p.denoise > 0) return { render: detailRender };
  return { op: 'detail', params: p };
}

/** `_crDetail`. */
export const crDetail = planned(detailPlan);
CRF.detail = crDetail;

/** `resetDetail`: the Detail defaults back, rendered, and said. */
export function resetDetail(): void {
  resetTo(DETAIL_DEFAULTS);
  liveTrigger('detail', CRF.detail);
  toast(t('color.detail.reset'), 'ok');
}

/** `_crGrain`: new grain on every render, as film would. */
export const crGrain = planned(() => {
  const p: GrainParams = {
    amount: num('cm-grain'), shadows: num('gr-sh'), midtones: num('gr-mid'), highlights: num('gr-hi'),
    size: num('gr-size') || 10, roughness: num('gr-rough'), color: num('gr-color'),
    seed: Math.floor(Math.random() * 4294967296),
  };
  return { op: 'grain', params: p };
});
CRF.grain = crGrain;

export function buildDetail(peek: (on: boolean) => void): Section {
  const s = section('detail', 'Detail', { reset: resetDetail, peek });
  s.body.append(
    disabledSwitch('AI Denoise'),
    group(slider({ id: 'cm-sharpen', label: 'Sharpen', min: 0, max: 100 }), [
      formattedSlider({ id: 'dt-sh-radius', label: 'Radius', min: 0.5, max: 3, step: 0.1, value: 1 }, (v) => v.toFixed(1)),
      slider({ id: 'dt-sh-detail', label: 'Detail', min: 0, max: 100, value: 25 }),
    ]),
    group(slider({ id: 'cm-denoise', label: 'Noise Reduction', min: 0, max: 100 }), [
      slider({ id: 'dt-lu-detail', label: 'Detail', min: 0, max: 100, value: 50 }),
      slider({ id: 'dt-lu-contrast', label: 'Contrast', min: 0, max: 100 }),
    ]),
    group(slider({ id: 'cm-texture', label: 'Color Noise Reduction', min: 0, max: 100 }), [
      slider({ id: 'dt-co-detail', label: 'Detail', min: 0, max: 100, value: 50 }),
      slider({ id: 'dt-co-smooth', label: 'Smoothness', min: 0, max: 100, value: 50 }),
    ]),
  );
  lockUnder('cm-sharpen', ['dt-sh-radius', 'dt-sh-detail']);
  lockUnder('cm-denoise', ['dt-lu-detail', 'dt-lu-contrast']);
  lockUnder('cm-texture', ['dt-co-detail', 'dt-co-smooth']);
  s.body.addEventListener('input', refreshLocks);
  return s;
}

export function buildGrain(peek: (on: boolean) => void): Section {
  const reset = (): void => {
    resetTo(GRAIN_DEFAULTS);
    liveTrigger('grain', CRF.grain);
  };
  const s = section('grain', 'Grain', { reset, peek });
  const subs: [string, string, number, number][] = [
    ['gr-sh', 'Shadows', 0, 30], ['gr-mid', 'Midtones', 0, 50], ['gr-hi', 'Highlights', 0, 15],
    ['gr-size', 'Size', 1, 10], ['gr-rough', 'Roughness', 0, 15], ['gr-color', 'Color variation', 0, 10],
  ];
  s.body.append(
    group(
      slider({ id: 'cm-grain', label: 'Amount', min: 0, max: 100 }),
      subs.map(([id, label, min, value]) => slider({ id, label, min, max: 100, value })),
    ),
  );
  lockUnder('cm-grain', subs.map(([id]) => id));
  s.body.addEventListener('input', refreshLocks);
  return s;
}
