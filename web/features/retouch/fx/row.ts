// The shape of an effect row and the small geometry helpers recipes are
// written with. A recipe is data: the kernels and warps to run on the region's
// box for a slider value v (slider / 100).
import type { LumaGate, WarpOp } from '../../../engine/index';
import type { Circle, FaceContext, FaceMetrics, FacePoints, Pt, RegionBox } from '../../../studio/face/types';
import { runOps, type FxOp } from './kernels';

export type FxPanel = 'retouch' | 'bgadj' | 'clothadj' | 'petadj';

/** What a recipe may read: the box, the face (or its stand-in metrics) and the frame. */
export interface FxCtx {
  box: RegionBox;
  /** Box width and height, and the longer of the two ("wh"). */
  w: number;
  h: number;
  wh: number;
  M: FaceMetrics;
  /** Landmarks in pixels of the working image; empty without a face. */
  P: FacePoints;
  fc: FaceContext | null;
  W: number;
  H: number;
  /** The two iris circles in pixels of the working image, when known. */
  irises: [Circle, Circle] | null;
}

export interface FxRow {
  id: string;
  pan?: FxPanel;
  grp?: string;
  lb: string;
  en: string;
  bi?: boolean;
  region: string;
  needFc?: boolean;
  warp?: boolean;
  needAlpha?: boolean;
  noFace?: boolean;
  hidden?: boolean;
  /** A mask read from the pixels themselves, times the region's. */
  gate?: LumaGate;
  /** The recipe as data; rows added by other modules may give `run` alone. */
  ops?(v: number, c: FxCtx): FxOp[];
  /** Runs the recipe on the box's pixels in place. */
  run(px: Uint8ClampedArray, w: number, h: number, mask: Float32Array | null, v: number, fc: FaceContext | null, box: RegionBox, c?: FxCtx): Promise<void>;
}

/** A row of the table as written: everything but `run`, which comes from `ops`. */
export type RowSpec = Omit<FxRow, 'run'> & { ops(v: number, c: FxCtx): FxOp[] };

/** Completes a written row with its `run`. */
export function toRow(spec: RowSpec): FxRow {
  return {
    ...spec,
    run: (px, w, h, mask, v, fc, box, c) => runOps({ data: px, width: w, height: h }, mask, spec.ops(v, c ?? bareCtx(w, h, fc, box)), spec.gate),
  };
}

// For callers that run a row's recipe outside the runner: the box stands for the frame.
function bareCtx(w: number, h: number, fc: FaceContext | null, box: RegionBox): FxCtx {
  return { box, w, h, wh: Math.max(w, h), M: fc ? fc.M : noFaceMetrics(w, h), P: fc ? fc.P : [], fc, W: w, H: h, irises: null };
}

/** The metrics a step uses when it runs without a face. */
export function noFaceMetrics(W: number, H: number): FaceMetrics {
  return { r: 0.2 * W, fw: 0.2 * W, fh: 0.2 * H, eyeW: 0.08 * W, chin: [W / 2, 0.5 * H], mouth: [W / 2, 0.45 * H], eyeL: [0.4 * W, 0.3 * H], eyeR: [0.6 * W, 0.3 * H], nose: [W / 2, 0.38 * H] };
}

// ---- Recipe helpers. Points are in pixels of the working image; warps take them into the box.

/** Landmark i, or null when the record lacks it. */
export function lm(c: FxCtx, i: number): Pt | null {
  const p = c.P[i];
  return p && Number.isFinite(p[0]) && Number.isFinite(p[1]) ? p : null;
}

/** Centroid of landmarks, skipping missing ones; null when none is there. */
export function centroid(c: FxCtx, idx: readonly number[]): Pt | null {
  const pts = idx.map((i) => lm(c, i)).filter((p): p is Pt => p !== null);
  if (!pts.length) return null;
  return [pts.reduce((s, p) => s + p[0], 0) / pts.length, pts.reduce((s, p) => s + p[1], 0) / pts.length];
}

export function push(c: FxCtx, at: Pt | null, r: number, k: number, dx: number, dy: number): WarpOp[] {
  return at ? [{ type: 'push', cx: at[0] - c.box.x, cy: at[1] - c.box.y, r, k, dx, dy }] : [];
}

export function bloat(c: FxCtx, at: Pt | null, r: number, k: number): WarpOp[] {
  return at ? [{ type: 'bloat', cx: at[0] - c.box.x, cy: at[1] - c.box.y, r, k }] : [];
}

/** +1 for a point right of the face's centre line (through the chin), −1 left of it. */
export function side(c: FxCtx, p: Pt | null): number {
  return p && p[0] >= c.M.chin[0] ? 1 : -1;
}

/** Pushes at two points, each moved `out` away from the centre line (negative: toward it). */
export function pushPair(c: FxCtx, pts: readonly (Pt | null)[], r: number, k: number, out: number, dy = 0): WarpOp[] {
  return pts.flatMap((p) => push(c, p, r, k, side(c, p) * out, dy));
}

export function at(x: number, y: number): Pt {
  return [x, y];
}

export const warpOp = (ops: WarpOp[]): FxOp => ({ warp: ops });
