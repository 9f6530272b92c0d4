// The param layer's groups in the colour panel: "Light & White balance"
// (previewed on a screen-size canvas while dragged, baked on release, with
// the light curve and light Levels) and "Effects & Detail" (rendered when the
// value settles).
import { curvePath, drawCurveLine, drawGrid, wireCurveDrag, type CurveBox } from '../curve-canvas';
import { applyParamLayer, identityCurve, identityLevels, light, onLayerUi, scheduleAutoAdjust, scheduleParamLayer } from '../layer';
import { livePreviewAdjust } from '../preview';
import { levelsEditor, type LevelsEditor } from '../levels-editor';
import { section, slider, tabs, type Section } from '../widgets';
import { h } from '../../../studio/ui/dom';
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

// ---- light curve (`curveData`) ------------------------------------------------------

type LCh = 'rgb' | 'r' | 'g' | 'b';
const LCW = 220;
const LCH = 180;
const LM = 14;
let lch: LCh = 'rgb';
const LCOLOUR: Record<LCh, string> = { rgb: '', r: '#e0504f', g: '#3fa564', b: '#4f7fd0' };
const LBOX: CurveBox = { w: LCW, h: LCH, m: LM };

export function drawLightCurve(): void {
  const c = document.getElementById('curveCanvas') as HTMLCanvasElement | null;
  if (!c) return;
  const ctx = c.getContext('2d')!;
  drawGrid(ctx, LBOX);
  const ys = light.curve[lch];
  drawCurveLine(ctx, LBOX, curvePath(LBOX, ys), ys, LCOLOUR[lch] || getComputedStyle(c).color || '#ddd');
}

function wireLightCurve(c: HTMLCanvasElement): void {
  // Outputs are kept as placed (not rounded): the lookup rounds once.
  const set = (at: number, y: number): void => {
    light.curve[lch][at] = Math.max(0, Math.min(255, y));
    drawLightCurve();
  };
  wireCurveDrag(c, LBOX, set, scheduleParamLayer);
}

/** `resetCurve`: the light curve back to identity, applied at once. */
export function resetCurve(): void {
  light.curve = identityCurve();
  drawLightCurve();
  void applyParamLayer();
}

// ---- light levels (`ltData`) ---------------------------------------------------------

let ltEditor: LevelsEditor | null = null;

/** `ltReset`: the light Levels back to identity, applied at once. */
export function ltReset(): void {
  light.levels = identityLevels();
  ltEditor?.sync();
  void applyParamLayer();
}

/** The light Levels strip follows the open photo (only while it is on screen). */
export function refreshLightLevels(): void {
  ltEditor?.refreshHistogram();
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
  const canvas = h('canvas', { id: 'curveCanvas', width: LCW, height: LCH, class: 'cm-curve' });
  wireLightCurve(canvas);
  const dots = tabs('cm-dots', [['rgb', 'RGB'], ['r', 'R'], ['g', 'G'], ['b', 'B']], lch, (v) => {
    lch = v as LCh;
    drawLightCurve();
  });
  ltEditor = levelsEditor({ id: 'ltLv', store: () => light.levels, hook: scheduleParamLayer, histKey: 'lthist' });
  s.body.append(
    h('div', { class: 'lv-top' }, h('span', { class: 'cm-sub' }, 'Curve'), h('span', { class: 'cm-grow' }), h('button', { type: 'button', class: 'cm-ico', id: 'curveReset', title: t('color.curve.resetLight'), onclick: resetCurve }, '↺')),
    dots,
    canvas,
    h('div', { class: 'lv-top' }, h('span', { class: 'cm-sub' }, 'Levels'), h('span', { class: 'cm-grow' }), h('button', { type: 'button', class: 'cm-ico', id: 'ltReset', title: t('color.lv.resetLight'), onclick: ltReset }, '↺')),
    ltEditor.el,
  );
  onLayerUi(() => {
    drawLightCurve();
    ltEditor?.sync();
  });
  s.head.addEventListener('click', () =>
    window.setTimeout(() => {
      drawLightCurve();
      ltEditor?.refreshHistogram();
    }, 260),
  );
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
