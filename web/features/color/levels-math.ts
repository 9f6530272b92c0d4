// The Levels widget's handle maths on 0..255 against a channel record kept in
// percent of full scale: where the five handles sit and how a drag moves one
// under the widget's constraints. Pure: tested directly.
import { gammaToMidtones, midtonesToGamma } from '../../engine/tone-math';

export type LvCh = 'rgb' | 'r' | 'g' | 'b';
export interface LvRec {
  b: number;
  w: number;
  g: number;
  o0?: number;
  o1?: number;
}
export type LvStore = Record<LvCh, LvRec>;

export const clamp = (v: number, lo: number, hi: number): number => Math.max(lo, Math.min(hi, v));
export const pct = (v255: number): number => (v255 / 255) * 100;
export const v255 = (p: number): number => (p / 100) * 255;

export type Handle = 'o0' | 'o1' | 'b' | 'm' | 'w';

/** Handle positions on 0..255 for a channel record. */
export function handlesOf(c: LvRec): Record<Handle, number> {
  const b = v255(c.b);
  const w = v255(c.w);
  return { o0: v255(c.o0 ?? 0), o1: v255(c.o1 ?? 100), b, m: b + (0.5 - gammaToMidtones(c.g) / 2) * (w - b), w };
}

/** Moves one handle to `v` (0..255) under the widget's constraints. */
export function moveHandle(c: LvRec, hd: Handle, v: number): void {
  const val = clamp(v, 0, 255);
  const b = v255(c.b);
  const w = v255(c.w);
  if (hd === 'b') c.b = pct(Math.min(val, w - 2));
  else if (hd === 'w') c.w = pct(Math.max(val, b + 2));
  else if (hd === 'o0') c.o0 = pct(Math.min(val, v255(c.o1 ?? 100)));
  else if (hd === 'o1') c.o1 = pct(Math.max(val, v255(c.o0 ?? 0)));
  else if (w - b >= 2) c.g = midtonesToGamma((0.5 - clamp((val - b) / (w - b), 0.02, 0.98)) * 2);
}

