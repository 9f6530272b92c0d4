// The kernel library as the page sees it (`ZT.K`, `ZT.blurU8`): thin names
// over the engine's retouch kernels, which run in the render worker on a
// region's box. Recipes are lists of operations; consecutive kernels go to
// the worker in one call, so a box crosses once per run of kernels.
import { engine } from '../../../engine/client';
import type { ColorizeMode, KernelName, KernelStep, LumaGate, WarpOp } from '../../../engine/index';
import { toast } from '../../../studio/ui/toast';
import { t } from '../../../i18n';

/** One operation of a recipe: a kernel with its arguments, or a warp of the box. */
export type FxOp = (KernelStep & { kernel: KernelName }) | { warp: WarpOp[] };

export interface Box {
  data: Uint8ClampedArray;
  width: number;
  height: number;
}

/**
 * Runs `ops` in order on `box` (changed in place) under `mask` (one weight per
 * pixel of the box; null weighs 1). `gate` replaces the region's mask by one
 * read from the pixels before the first kernel.
 */
export async function runOps(box: Box, mask: Float32Array | null, ops: readonly FxOp[], gate: LumaGate = 'none'): Promise<void> {
  let i = 0;
  while (i < ops.length) {
    const op = ops[i]!;
    let result;
    if ('warp' in op) {
      i++;
      if (!op.warp.length) continue;
      result = await engine.kernel({ k: 'warp', ops: op.warp }, { data: box.data.slice(), width: box.width, height: box.height });
    } else {
      const steps: KernelStep[] = [];
      while (i < ops.length && !('warp' in ops[i]!)) steps.push(ops[i++] as KernelStep);
      // The worker keeps its own copy of the weights; ours stay usable.
      result = await engine.kernel({ k: 'retouch', weights: mask, steps, gate }, { data: box.data.slice(), width: box.width, height: box.height });
    }
    box.data.set(result.rgba);
  }
}

type Px = Uint8ClampedArray;
type Mask = Float32Array | null;
const one = (px: Px, w: number, h: number, mask: Mask, step: FxOp): Promise<void> => runOps({ data: px, width: w, height: h }, mask, [step]);

/**
 * `ZT.K`: each kernel changes the pixels of a box in place; the arguments after
 * the mask are those of the engine's kernel (engine/include/norvan/retouch.hpp).
 */
export const K = {
  smooth: (px: Px, w: number, h: number, m: Mask, a: number, r: number, keep = 0.4) => one(px, w, h, m, { kernel: 'smooth', amount: a, radius: r, keep }),
  heal: (px: Px, w: number, h: number, m: Mask, a: number, r: number) => one(px, w, h, m, { kernel: 'heal', amount: a, radius: r }),
  dodgeBurn: (px: Px, w: number, h: number, m: Mask, a: number) => one(px, w, h, m, { kernel: 'dodgeBurn', amount: a }),
  colorize: (px: Px, w: number, h: number, m: Mask, hex: string, a: number, mode: ColorizeMode = 'soft') => one(px, w, h, m, { kernel: 'colorize', amount: a, colour: hexColour(hex), mode }),
  whiten: (px: Px, w: number, h: number, m: Mask, a: number) => one(px, w, h, m, { kernel: 'whiten', amount: a }),
  sat: (px: Px, w: number, h: number, m: Mask, a: number) => one(px, w, h, m, { kernel: 'sat', amount: a }),
  deRed: (px: Px, w: number, h: number, m: Mask, a: number) => one(px, w, h, m, { kernel: 'deRed', amount: a }),
  texture: (px: Px, w: number, h: number, m: Mask, a: number) => one(px, w, h, m, { kernel: 'texture', amount: a }),
  clarity: (px: Px, w: number, h: number, m: Mask, a: number, r = 12) => one(px, w, h, m, { kernel: 'clarity', amount: a, radius: r }),
  demoire: (px: Px, w: number, h: number, m: Mask, a: number) => one(px, w, h, m, { kernel: 'demoire', amount: a }),
  unifyColor: (px: Px, w: number, h: number, m: Mask, a: number, r = 0) => one(px, w, h, m, { kernel: 'unifyColor', amount: a, radius: r }),
  evenLuma: (px: Px, w: number, h: number, m: Mask, a: number, r = 0) => one(px, w, h, m, { kernel: 'evenLuma', amount: a, radius: r }),
  darkenBright: (px: Px, w: number, h: number, m: Mask, a: number) => one(px, w, h, m, { kernel: 'darkenBright', amount: a }),
  lightenDark: (px: Px, w: number, h: number, m: Mask, a: number) => one(px, w, h, m, { kernel: 'lightenDark', amount: a }),
  catchlight: (px: Px, w: number, h: number, m: Mask, a: number, spots: readonly Spot[]) => one(px, w, h, m, { kernel: 'catchlight', amount: a, spots: spotTuple(spots) }),
  debanding: (px: Px, w: number, h: number, m: Mask, a: number, seed = 1) => one(px, w, h, m, { kernel: 'debanding', amount: a, seed }),
  flattenTo: (px: Px, w: number, h: number, m: Mask, a: number, colour: readonly [number, number, number] | 'dominant') =>
    one(px, w, h, m, colour === 'dominant' ? { kernel: 'flattenTo', amount: a, dominant: true } : { kernel: 'flattenTo', amount: a, colour: [...colour] }),
  warp: (px: Px, w: number, h: number, ops: WarpOp[]) => one(px, w, h, null, { warp: ops }),
  rsbWarp,
};

/** Frames above this many pixels are refused by the bounded warp. */
export const RSB_MAX_PIXELS = 30_000_000;

/**
 * The bounded warp of the reshape controls on a whole frame, in place. False
 * (with a message naming `label`) for a frame over 30 million pixels, and
 * false when no operation reached the frame.
 */
async function rsbWarp(px: Px, w: number, h: number, ops: WarpOp[], label: string): Promise<boolean> {
  if (w * h > RSB_MAX_PIXELS) {
    toast(t('fx.rsbTooLarge', { label, n: w * h }), 'err');
    return false;
  }
  const r = await engine.kernel({ k: 'rsbWarp', ops }, { data: px.slice(), width: w, height: h });
  if (r.outcome !== 'done') return false;
  px.set(r.rgba);
  return true;
}

export interface Spot {
  cx: number;
  cy: number;
  r: number;
}

/** Up to two circles in the flat tuple the engine reads (a missing one has radius 0). */
export function spotTuple(spots: readonly Spot[]): [number, number, number, number, number, number] {
  const [a, b] = spots;
  return [a?.cx ?? 0, a?.cy ?? 0, a?.r ?? 0, b?.cx ?? 0, b?.cy ?? 0, b?.r ?? 0];
}

/** "#rrggbb" or "rrggbb" as channel values; anything else is mid grey (no tint). */
export function hexColour(hex: string): [number, number, number] {
  const m = /^#?([0-9a-f]{6})$/i.exec(hex.trim());
  if (!m) return [128, 128, 128];
  const n = parseInt(m[1]!, 16);
  return [(n >> 16) & 255, (n >> 8) & 255, n & 255];
}

/**
 * `ZT.blurU8`: a copy of an RGBA block blurred like the canvas blur() of that
 * radius (standard deviation in pixels), composited over the unblurred block
 * so that the outside never darkens the edges. Below 0.4 the copy is unchanged.
 */
export async function blurU8(px: Px, w: number, h: number, radius: number): Promise<Px> {
  if (!(radius >= 0.4)) return px.slice();
  const r = await engine.apply('gaussianBlur', { data: px.slice(), width: w, height: h }, radius);
  return r.rgba;
}
