// The param layer's groups in the colour panel: "Light & White balance"
// (previewed on a screen-size canvas while dragged, baked on release) and
// "Effects & Detail" (rendered when the value settles).
import { applyParamLayer, scheduleAutoAdjust, scheduleParamLayer } from '../layer';
import { livePreviewAdjust } from '../preview';
import { section, slider, type Section } from '../widgets';
import { t } from '../../../i18n';

// Saturation and vibrance of the light keys are the Basic block's sliders.
const LIGHT: [string, string][] = [
  ['s-exposure', 'Exposure'], ['s-contrast', 'Contrast'], ['s-highlights', 'Highlights'], ['s-shadows', 'Shadows'],
  ['s-temperature', 'Temperature'], ['s-tint', 'Tint'],
];
const EFFECTS: [string, string][] = [
  ['s-clarity', 'Clarity'], ['s-sharpen', 'Sharpen'], ['s-vignette', 'Vignette'], ['s-grain', 'Grain'],
  ['s-denoise', 'Denoise'], ['s-texture', 'Texture'], ['s-dehaze', 'Dehaze'],
];

function resetAll(ids: [string, string][]): void {
  for (const [id] of ids) {
    const el = document.getElementById(id) as HTMLInputElement | null;
    if (el) {
      el.value = '0';
      el.dispatchEvent(new Event('input', { bubbles: true }));
    }
  }
  void applyParamLayer();
}

export function buildLight(): Section {
  const s = section('light', t('color.group.light'), { reset: () => resetAll(LIGHT) });
  for (const [id, label] of LIGHT) {
    const row = slider({ id, label });
    const input = row.querySelector('input')!;
    input.addEventListener('input', livePreviewAdjust);
    input.addEventListener('change', scheduleAutoAdjust);
    s.body.append(row);
  }
  return s;
}

export function buildEffects(): Section {
  const s = section('effects', t('color.group.effects'), { reset: () => resetAll(EFFECTS) });
  for (const [id, label] of EFFECTS) {
    const row = slider({ id, label, min: 0, max: 100 });
    row.querySelector('input')!.addEventListener('change', scheduleParamLayer);
    s.body.append(row);
  }
  return s;
}
