// The Curves block: five channels of five points each (`cmCD`), edited on
// the canvas `cmCurve` by dragging the point nearest the pointer, and the
// four tone-zone sliders that bend the selected channel around fixed levels.
import type { CurvePoints, CurveStore } from '../../../engine/params';
import { applyToneZones, CURVE_INPUTS, levelHandleCurve, toneZoneBase, type ToneZones } from '../../../engine/tone-math';
import { curvePath, cx, cy, drawCurveLine, drawGrid, wireCurveDrag, type CurveBox } from '../curve-canvas';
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
// Per channel: the black, mid and white handles of the track under the canvas (`cmLVall`).
type Hd = 'b' | 'm' | 'w';
const H0 = (): Record<Hd, number> => ({ b: 0, m: 128, w: 255 });
const lv: Record<Ch, Record<Hd, number>> = { rgb: H0(), lum: H0(), r: H0(), g: H0(), b: H0() };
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

const BOX: CurveBox = { w: CW, h: CH, m: M };
const px = (v: number): number => cx(BOX, v);
const py = (v: number): number => cy(BOX, v);

export function drawCurve(): void {
  const c = document.getElementById('cmCurve') as HTMLCanvasElement | null;
  if (!c) return;
  const ctx = c.getContext('2d')!;
  const text = getComputedStyle(c).color || '#ddd';
  drawGrid(ctx, BOX);
  if (peeking) return;
  const hb = lv[ch];
  ctx.setLineDash([3, 3]);
  ctx.beginPath();
  for (const v of [hb.b, hb.w]) {
    if (v <= 0 || v >= 255) continue;
    ctx.moveTo(px(v), py(0));
    ctx.lineTo(px(v), py(255));
  }
  ctx.stroke();
  ctx.setLineDash([]);
  const ys = points(ch);
  const curve = curvePath(BOX, ys);
  if (hover) {
    const band = new Path2D(curve);
    band.lineTo(px(255), py(255));
    band.lineTo(px(0), py(0));
    band.closePath();
    ctx.fillStyle = 'rgba(255,255,255,0.07)';
    ctx.fill(band);
  }
  drawCurveLine(ctx, BOX, curve, ys, COLOUR[ch] || text);
  if (lastZone) {
    ctx.fillStyle = text;
    ctx.font = '11px sans-serif';
    ctx.textAlign = 'right';
    ctx.fillText(`${ZONE_LABEL[lastZone]} ${zones[ch][lastZone] ?? 0}`, CW - 4, CH - 4);
  }
}

function wireCanvas(c: HTMLCanvasElement): void {
  wireCurveDrag(
    c,
    BOX,
    (at, y) => {
      points(ch)[at] = Math.round(Math.max(0, Math.min(255, y)));
      drawCurve();
      liveTrigger('curve', CRF.curve);
    },
    () => {
      // The zones keep their meaning: their base is what the drag left, minus them.
      if (zoneBase[ch]) zoneBase[ch] = [...toneZoneBase(points(ch) as unknown as CurvePoints, zones[ch])];
      drawCurve();
      liveTrigger('curve', CRF.curve);
    },
  );
  c.addEventListener('pointerenter', () => ((hover = true), drawCurve()));
  c.addEventListener('pointerleave', () => {
    hover = false;
    drawCurve();
  });
}

// ---- black / mid / white handle track ------------------------------------------------

const TW = CW;
const TH = 22;
const tx = (v: number): number => px(v) * (TW / CW);
const HANDLE_NAME: Record<Hd, 'color.curve.hdBlack' | 'color.curve.hdMid' | 'color.curve.hdWhite'> = { b: 'color.curve.hdBlack', m: 'color.curve.hdMid', w: 'color.curve.hdWhite' };

export function drawTrack(): void {
  const c = document.getElementById('cmTrack') as HTMLCanvasElement | null;
  if (!c) return;
  const ctx = c.getContext('2d')!;
  ctx.clearRect(0, 0, TW, TH);
  const g = ctx.createLinearGradient(tx(0), 0, tx(255), 0);
  g.addColorStop(0, '#000');
  g.addColorStop(1, '#fff');
  ctx.fillStyle = g;
  ctx.fillRect(tx(0), 4, tx(255) - tx(0), 5);
  const fill: Record<Hd, string> = { b: '#111', m: '#888', w: '#f2f2f2' };
  for (const k of ['b', 'm', 'w'] as Hd[]) {
    const x = tx(lv[ch][k]);
    ctx.fillStyle = fill[k];
    ctx.strokeStyle = '#999';
    ctx.beginPath();
    ctx.moveTo(x, 10);
    ctx.lineTo(x - 6, 20);
    ctx.lineTo(x + 6, 20);
    ctx.closePath();
    ctx.fill();
    ctx.stroke();
  }
}

/** Moves one handle under its constraints and rewrites the channel's points from the three. */
export function setHandle(k: Hd, v: number): void {
  const hb = lv[ch];
  const x = Math.round(Math.max(0, Math.min(255, v)));
  if (k === 'b') hb.b = Math.min(x, hb.w - 2);
  else if (k === 'w') hb.w = Math.max(x, hb.b + 2);
  else hb.m = Math.max(hb.b + 1, Math.min(hb.w - 1, x));
  if (hb.m <= hb.b || hb.m >= hb.w) hb.m = Math.round((hb.b + hb.w) / 2);
  stores.curve[ch] = [...levelHandleCurve(hb.b, hb.m, hb.w)];
  delete zoneBase[ch];
  zones[ch] = z0();
  showZones();
  const lbl = document.getElementById('cmHandleLbl');
  if (lbl) lbl.textContent = `${t(HANDLE_NAME[k])} ${hb[k]}`;
  drawCurve();
  drawTrack();
  liveTrigger('curve', CRF.curve);
}

function wireTrack(c: HTMLCanvasElement): void {
  let hd: Hd | null = null;
  const at = (e: PointerEvent): number => {
    const r = c.getBoundingClientRect();
    return ((((e.clientX - r.left) / r.width) * TW - tx(0)) / (tx(255) - tx(0))) * 255;
  };
  c.addEventListener('pointerdown', (e) => {
    const v = at(e);
    const hb = lv[ch];
    // Nearest handle; black wins ties, then white.
    hd = (['b', 'w', 'm'] as Hd[]).reduce((best, k) => (Math.abs(hb[k] - v) < Math.abs(hb[best] - v) ? k : best), 'b' as Hd);
    c.setPointerCapture(e.pointerId);
    setHandle(hd, v);
  });
  c.addEventListener('pointermove', (e) => {
    if (hd) setHandle(hd, at(e));
  });
  const end = (): void => {
    if (!hd) return;
    hd = null;
    const lbl = document.getElementById('cmHandleLbl');
    if (lbl) lbl.textContent = '';
    liveTrigger('curve', CRF.curve);
  };
  c.addEventListener('pointerup', end);
  c.addEventListener('pointercancel', end);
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
    lv[k] = H0();
  }
  lastZone = null;
  showZones();
  drawCurve();
  drawTrack();
}

export function cmcClear(): void {
  stores.curve[ch] = [...CURVE_INPUTS];
  zones[ch] = z0();
  delete zoneBase[ch];
  lv[ch] = H0();
  showZones();
  drawCurve();
  drawTrack();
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
    drawTrack();
  });
  dots.prepend(clear);
  const canvas = h('canvas', { id: 'cmCurve', width: CW, height: CH, class: 'cm-curve' });
  wireCanvas(canvas);
  const track = h('canvas', { id: 'cmTrack', width: TW, height: TH, class: 'cm-track' });
  wireTrack(track);
  const target = h('button', { type: 'button', class: 'cm-ico', title: t('color.curve.targetHint'), onclick: () => toast(t('color.curve.targetHint'), 'ok') }, '◎');
  dots.append(target);
  s.body.append(dots, canvas, track, h('div', { class: 'cm-cap', id: 'cmHandleLbl' }));
  for (const z of ZONES) {
    const row = slider({ id: 'cv-' + z, label: ZONE_LABEL[z] });
    row.querySelector('input')!.addEventListener('input', () => zoneMoved(z));
    s.body.append(row);
  }
  return s;
}
