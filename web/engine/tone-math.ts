// The small, pure tone maths the page needs synchronously for its widgets and
// its preview filter. Pixels are never computed here (see index.ts); the
// formulas match the engine's tone module.

import type { CurvePoints, LightParams } from './params';

/** Half away from zero, the engine's one rounding rule. */
export function roundHalfAway(v: number): number {
  const t = Math.trunc(v);
  const r = Math.abs(v - t) >= 0.5 ? t + Math.sign(v) : t;
  return r === 0 ? 0 : r; // no negative zero in readouts and labels
}

const round3 = (v: number): number => roundHalfAway(v * 1000) / 1000;
const num = (v: number | undefined): number => (typeof v === 'number' && Number.isFinite(v) ? v : 0);

export interface FilterFactors {
  brightness: number;
  contrast: number;
  saturate: number;
}

/** Brightness, contrast and saturate factors of the light filter, rounded to three decimals and never below 0. */
export function adjFilterFactors(p: LightParams): FilterFactors {
  return {
    brightness: Math.max(0, round3(1 + num(p.exposure) / 100 + (num(p.shadows) + num(p.highlights)) / 700)),
    contrast: Math.max(0, round3(1 + num(p.contrast) / 100)),
    saturate: Math.max(0, round3(1 + (num(p.saturation) + 0.6 * num(p.vibrance)) / 100)),
  };
}

/** The light filter as a CSS/canvas filter description (`_adjFilterStr`). */
export function adjFilterStr(p: LightParams): string {
  const f = adjFilterFactors(p);
  return `brightness(${f.brightness}) contrast(${f.contrast}) saturate(${f.saturate})`;
}

/** Size of the light preview canvas for an image on a stage (CSS pixels). */
export function previewSize(imageW: number, imageH: number, stageW: number, stageH: number, dpr: number): { width: number; height: number } {
  const want = stageW > 0 || stageH > 0 ? Math.min(2048, Math.max(640, Math.ceil(Math.max(stageW, stageH) * dpr))) : 640;
  const long = Math.max(imageW, imageH);
  if (long <= want) return { width: imageW, height: imageH };
  const k = want / long;
  return { width: Math.max(1, roundHalfAway(imageW * k)), height: Math.max(1, roundHalfAway(imageH * k)) };
}

/** Midtones box value (-1..1) to the levels gamma x 100. */
export function midtonesToGamma(m: number): number {
  const c = Math.min(1, Math.max(-1, m));
  return roundHalfAway((c >= 0 ? 1 + 1.5 * c : 1 + 0.7 * c) * 100);
}

/** Levels gamma x 100 back to the Midtones box value. */
export function gammaToMidtones(g: number): number {
  const gm = g / 100;
  return gm >= 1 ? Math.min(1, (gm - 1) / 1.5) : Math.max(-1, (gm - 1) / 0.7);
}

/** The fixed inputs of every five-point curve. */
export const CURVE_INPUTS: CurvePoints = [0, 64, 128, 191, 255];

/** Linear interpolation on the segment containing v; the last output when none does (`_interp`). */
export function curveInterp(xs: readonly number[], ys: readonly number[], v: number): number {
  for (let i = 0; i + 1 < xs.length; i++) {
    const x0 = xs[i]!, x1 = xs[i + 1]!;
    if (v >= x0 && v <= x1) {
      const t = x1 === x0 ? 0 : (v - x0) / (x1 - x0);
      return ys[i]! + (ys[i + 1]! - ys[i]!) * t;
    }
  }
  return ys[ys.length - 1] ?? 0;
}

/** The five points set by the curve's black, mid and white handles (0..255). */
export function levelHandleCurve(black: number, mid: number, white: number): CurvePoints {
  const span = Math.max(1e-9, white - black);
  const gamma = Math.log(0.5) / Math.log(Math.min(0.98, Math.max(0.02, (mid - black) / span)));
  const pt = (x: number): number => {
    const t = (x - black) / span;
    return t <= 0 ? 0 : t >= 1 ? 255 : roundHalfAway(Math.min(255, Math.max(0, 255 * Math.pow(t, gamma))));
  };
  return [pt(0), pt(64), pt(128), pt(191), pt(255)];
}

export interface ToneZones {
  hi?: number;
  li?: number;
  da?: number;
  sh?: number;
}

const ZONES: ReadonlyArray<[keyof ToneZones, number]> = [
  ['hi', 224],
  ['li', 160],
  ['da', 96],
  ['sh', 32],
];

function zoneDelta(x: number, z: ToneZones): number {
  let d = 0;
  for (const [k, c] of ZONES) d += num(z[k]) * 0.55 * Math.exp(-((x - c) ** 2) / (2 * 52 * 52));
  return d;
}

/** A channel's five points after the tone-zone sliders, from its zone base. */
export function applyToneZones(base: CurvePoints, z: ToneZones): CurvePoints {
  return base.map((b, i) => roundHalfAway(Math.min(255, Math.max(0, b + zoneDelta(CURVE_INPUTS[i]!, z))))) as unknown as CurvePoints;
}

/** The zone base re-derived after a manual point drag: points minus zone deltas. */
export function toneZoneBase(points: CurvePoints, z: ToneZones): CurvePoints {
  return points.map((p, i) => p - zoneDelta(CURVE_INPUTS[i]!, z)) as unknown as CurvePoints;
}

/** White-balance rows of the selector: Temp and Tint, or null for Auto. */
export const WB_PRESETS: ReadonlyArray<{ temp: number; tint: number } | null> = [
  { temp: 0, tint: 0 },
  null,
  { temp: 8, tint: 2 },
  { temp: 30, tint: 6 },
  { temp: -45, tint: 5 },
  { temp: -18, tint: 22 },
];

/** CIE L*a*b* (D65) of an sRGB pixel, each rounded: the pixel readout. */
export function labReadout(r: number, g: number, b: number): { l: number; a: number; b: number } {
  const lin = (c: number): number => {
    const v = c / 255;
    return v <= 0.04045 ? v / 12.92 : Math.pow((v + 0.055) / 1.055, 2.4);
  };
  const R = lin(r), G = lin(g), B = lin(b);
  const x = (0.4124564 * R + 0.3575761 * G + 0.1804375 * B) / 0.95047;
  const y = 0.2126729 * R + 0.7151522 * G + 0.072175 * B;
  const z = (0.0193339 * R + 0.119192 * G + 0.9503041 * B) / 1.08883;
  const f = (t: number): number => (t > 216 / 24389 ? Math.cbrt(t) : ((24389 / 27) * t + 16) / 116);
  const fx = f(x), fy = f(y), fz = f(z);
  return { l: roundHalfAway(116 * fy - 16), a: roundHalfAway(500 * (fx - fy)), b: roundHalfAway(200 * (fy - fz)) };
}
