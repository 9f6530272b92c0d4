// The Curves block: five channels of five points each (`cmCD`), edited on
// the canvas `cmCurve` by dragging the point nearest the pointer, and the
// four tone-zone sliders that bend the selected channel around fixed levels.
import type { CurvePoints, CurveStore } from '../../../engine/params';
import { applyToneZones, CURVE_INPUTS, curveInterp, toneZoneBase, type ToneZones } from '../../../engine/tone-math';
import { stores } from '../../../studio/settings/stores';
import { toast } from '../../../studio/ui/toast';
import { h } from '../../../studio/ui/dom';
import { t } from '../../../i18n';
import { CRF, liveTrigger, planned } from '../live';
import { num, section, setSlider, slider, tabs, type Section } from '../widgets';

type Ch = 'rgb' | 'lum' | 'r' | 'g' | 'b';
let ch: Ch = 'rgb';
const CW = 248;
const CH = 200;
const M = 16;
const ZONE_DEBOUNCE_MS = 140;
const ZONES = ['hi', 'li', 'da', 'sh'] as const;
const ZONE_LABEL: Record<(typeof ZONES)[number], string> = { hi: 'Highlights', li: 'Lights', da: 'Darks', sh: 'Shadows' };
const COLOUR: Record<Ch, string> = { rgb: '', lum: '', r: '#e0504f', g: '#3fa564', b: '#4f7fd0' };

// Per channel: the tone-zone values and the points they bend (captured when a zone first moves).
const zones: Record<Ch, ToneZones> = { rgb: z0(), lum: z0(), r: z0(), g: z0(), b: z0() };
const zoneBase: Partial<Record<Ch, number[]>> = {};
let lastZone: (typeof ZONES)[number] | null = null;
let peeking = false;
let hover = false;
let zoneTimer = 0;

function z0(): ToneZones {
  return { hi: 0, li: 0, da: 0, sh: 0 };
}

const points = (c: Ch): number[] => stores.curve[c];

/** `_crCurve`: master, brightness, then each channel's table. */
export const crCurve = planned(() => ({ op: 'curve', params: stores.curve as unknown as CurveStore }));
CRF.curve = crCurve;

const px = (v: number): number => M + (v / 255) * (CW - 2 * M);
const py = (v: number): number => CH - M - (v / 255) * (CH - 2 * M);

export function drawCurve(): void {
  const c = document.getElementById('cmCurve') as HTMLCanvasElement | null;
  if (!c) return;
  const ctx = c.getContext('2d')!;
  const text = getComputedStyle(c).color || '#ddd';
  ctx.clearRect(0, 0, CW, CH);
  ctx.strokeStyle = 'rgba(255,255,255,0.12)';
  ctx.lineWidth = 1;
  ctx.beginPath();
  for (let i = 0; i <= 4; i++) {
    const v = (i / 4) * 255;
    ctx.moveTo(px(v), py(0));
    ctx.lineTo(px(v), py(255));
    ctx.moveTo(px(0), py(v));
    ctx.lineTo(px(255), py(v));
  }
  ctx.stroke();
  ctx.strokeStyle = 'rgba(255,255,255,0.25)';
  ctx.beginPath();
  ctx.moveTo(px(0), py(0));
  ctx.lineTo(px(255), py(255));
  ctx.stroke();
  if (peeking) return;
  const ys = points(ch);
  const colour = COLOUR[ch] || text;
  const curve = new Path2D();
  for (let v = 0; v <= 255; v += 3) {
    const y = Math.max(0, Math.min(255, curveInterp(CURVE_INPUTS, ys, v)));
    if (v === 0) curve.moveTo(px(v), py(y));
    else curve.lineTo(px(v), py(y));
  }
  curve.lineTo(px(255), py(Math.max(0, Math.min(255, ys[4] ?? 255))));
  if (hover) {
    const band = new Path2D(curve);
    band.lineTo(px(255), py(255));
    band.lineTo(px(0), py(0));
    band.closePath();
    ctx.fillStyle = 'rgba(255,255,255,0.07)';
    ctx.fill(band);
  }
  ctx.strokeStyle = colour;
  ctx.lineWidth = 1.6;
  ctx.stroke(curve);
  ctx.fillStyle = colour;
  CURVE_INPUTS.forEach((x, i) => {
    ctx.beginPath();
    ctx.arc(px(x), py(ys[i] ?? x), 3.5, 0, Math.PI * 2);
    ctx.fill();
  });
  if (lastZone) {
    ctx.fillStyle = text;
    ctx.font = '11px sans-serif';
    ctx.textAlign = 'right';
    ctx.fillText(`${ZONE_LABEL[lastZone]} ${zones[ch][lastZone] ?? 0}`, CW - 4, CH - 4);
  }
}

function wireCanvas(c: HTMLCanvasElement): void {
  let at = -1;
  const toValue = (e: PointerEvent): [number, number] => {
    const r = c.getBoundingClientRect();
    const x = ((e.clientX - r.left) / r.width) * CW;
    const y = ((e.clientY - r.top) / r.height) * CH;
    return [((x - M) / (CW - 2 * M)) * 255, ((CH - M - y) / (CH - 2 * M)) * 255];
  };
  const set = (e: PointerEvent): void => {
    const [, y] = toValue(e);
    points(ch)[at] = Math.round(Math.max(0, Math.min(255, y)));
    drawCurve();
    liveTrigger('curve', CRF.curve);
  };
  c.addEventListener('pointerdown', (e) => {
    const [x] = toValue(e);
    at = 0;
    CURVE_INPUTS.forEach((v, i) => {
      if (Math.abs(v - x) < Math.abs((CURVE_INPUTS[at] ?? 0) - x)) at = i;
    });
    c.setPointerCapture(e.pointerId);
    set(e);
  });
  c.addEventListener('pointermove', (e) => {
    if (at >= 0) set(e);
  });
  const end = (): void => {
    if (at < 0) return;
    at = -1;
    // The zones keep their meaning: their base is what the drag left, minus them.
    if (zoneBase[ch]) zoneBase[ch] = [...toneZoneBase(points(ch) as unknown as CurvePoints, zones[ch])];
    drawCurve();
    liveTrigger('curve', CRF.curve);
  };
  c.addEventListener('pointerup', end);
  c.addEventListener('pointerenter', () => ((hover = true), drawCurve()));
  c.addEventListener('pointerleave', () => {
    hover = false;
    end();
    drawCurve();
  });
}

function zoneMoved(z: (typeof ZONES)[number]): void {
  zones[ch][z] = num('cv-' + z);
  lastZone = z;
  const base = (zoneBase[ch] ??= [...points(ch)]);
  stores.curve[ch] = [...applyToneZones(base as unknown as CurvePoints, zones[ch])];
  drawCurve();
  window.clearTimeout(zoneTimer);
  zoneTimer = window.setTimeout(() => liveTrigger('curve', CRF.curve), ZONE_DEBOUNCE_MS);
}

function showZones(): void {
  for (const z of ZONES) setSlider('cv-' + z, zones[ch][z] ?? 0);
}

/** The stores were replaced (another photo or step): zones start again from the restored points. */
export function curvesRestored(): void {
  for (const k of Object.keys(zones) as Ch[]) {
    zones[k] = z0();
    delete zoneBase[k];
  }
  lastZone = null;
  showZones();
  drawCurve();
}

export function cmcClear(): void {
  stores.curve[ch] = [...CURVE_INPUTS];
  zones[ch] = z0();
  delete zoneBase[ch];
  showZones();
  drawCurve();
  liveTrigger('curve', CRF.curve);
  toast(t('color.curve.cleared', { ch: ch.toUpperCase() }), 'ok');
}

export function resetCmCurve(): void {
  for (const k of ['rgb', 'lum', 'r', 'g', 'b'] as Ch[]) stores.curve[k] = [...CURVE_INPUTS];
  curvesRestored();
  liveTrigger('curve', CRF.curve);
  toast(t('color.curve.reset'), 'ok');
}

/** Peeking redraws the widget without the curve. */
export function cmcPeek(on: boolean): void {
  peeking = on;
  drawCurve();
}

export function buildCurves(): Section {
  const s = section('curve', 'Curves', { reset: resetCmCurve, peek: cmcPeek });
  const clear = h('button', { type: 'button', class: 'cm-off', title: t('color.curve.clear'), onclick: cmcClear }, '⊘');
  const dots = tabs('cm-dots', [['rgb', 'RGB'], ['lum', t('color.curve.lum')], ['r', 'Red'], ['g', 'Green'], ['b', 'Blue']], ch, (v) => {
    ch = v as Ch;
    showZones();
    drawCurve();
  });
  dots.prepend(clear);
  const canvas = h('canvas', { id: 'cmCurve', width: CW, height: CH, class: 'cm-curve' });
  wireCanvas(canvas);
  s.body.append(dots, canvas);
  for (const z of ZONES) {
    const row = slider({ id: 'cv-' + z, label: ZONE_LABEL[z] });
    row.querySelector('input')!.addEventListener('input', () => zoneMoved(z));
    s.body.append(row);
  }
  return s;
}
