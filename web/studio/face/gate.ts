// The region gate: every region of ZT.REGION passes through it, so a region
// that is implausible for this photo (a 1-pixel box, hands covering the whole
// frame, an empty mouth) becomes null and the operator that asked reports it,
// instead of damaging the image.
import type { FaceMetrics, FacePoints, Region, RegionFn, RegionRefusal } from './types';

export const BODY_PARTS: ReadonlySet<string> = new Set(['hands', 'belly', 'hips', 'arms', 'chestUpper', 'neck', 'legs', 'thighs', 'calves', 'feet', 'waist', 'shoulders']);

const MIN_SIDE = 8;
const MAX_BODY_COVER = 0.92;
const MIN_WEIGHT = 24;
const WEIGHT_FLOOR = 0.02;
const LOG_SIZE = 100;

export const refusals: RegionRefusal[] = [];

function refuse(name: string, reason: string): null {
  console.warn(`[Norvan] region "${name}" refused: ${reason}`);
  refusals.push({ name, reason, at: Date.now() });
  if (refusals.length > LOG_SIZE) refusals.splice(0, refusals.length - LOG_SIZE);
  return null;
}

/**
 * Why the region must not be used, or null when it may. The checks past the
 * box read the weights on every second row and column.
 */
export function gateReason(name: string, r: Region | null | undefined, P: FacePoints, M: FaceMetrics, W: number, H: number): string | null {
  if (!r || !r.box) return 'no region';
  const { x, y, w, h } = r.box;
  if (![x, y, w, h].every(Number.isInteger) || w <= 0 || h <= 0) return 'box has no size';
  // Operators read the image and the weights through the box: both must hold it.
  if (x < 0 || y < 0 || x + w > W || y + h > H) return `box ${x},${y} ${w}x${h} lies outside the ${W}x${H} image`;
  if (!(r.w instanceof Float32Array) || r.w.length !== w * h) return `${r.w?.length ?? 0} weights for a ${w}x${h} box`;
  if (w < MIN_SIDE || h < MIN_SIDE) return `box ${w}x${h} is under ${MIN_SIDE} pixels`;
  const body = BODY_PARTS.has(name);
  if (body && w * h >= MAX_BODY_COVER * W * H) return 'covers the whole image';
  let sum = 0;
  let onFace = 0;
  const face = body && P.length >= 468;
  const fx0 = M.chin[0] - 0.75 * M.fw;
  const fx1 = M.chin[0] + 0.75 * M.fw;
  const fy0 = M.chin[1] - 1.25 * M.fh;
  const fy1 = M.chin[1] + 0.15 * M.fh;
  for (let j = 0; j < h; j += 2) {
    const row = j * w;
    const iy = y + j;
    const inRows = iy >= fy0 && iy <= fy1;
    for (let i = 0; i < w; i += 2) {
      const v = r.w[row + i]!;
      if (!(v > WEIGHT_FLOOR)) continue;
      sum += v;
      if (face && inRows && x + i >= fx0 && x + i <= fx1) onFace += v;
    }
  }
  if (!Number.isFinite(sum)) return 'weights are not numbers';
  if (sum * 4 < MIN_WEIGHT) return `weights total ${(sum * 4).toFixed(1)}`;
  if (face && onFace > sum / 2) return 'most of its weight lies on the face';
  return null;
}

const gated = new WeakSet<RegionFn>();

/** The region function behind the gate (a function already gated is returned as it is). */
export function gate(name: string, fn: RegionFn): RegionFn {
  if (gated.has(fn)) return fn;
  const wrapped: RegionFn = async (P, M, W, H, canvas) => {
    let r: Region | null;
    try {
      r = await fn(P, M, W, H, canvas);
    } catch (e) {
      return refuse(name, 'failed: ' + (e instanceof Error ? e.message : String(e)));
    }
    try {
      const why = gateReason(name, r, P, M, W, H);
      return why ? refuse(name, why) : r;
    } catch (e) {
      // A region the gate cannot judge is not let through.
      return refuse(name, 'gate failed: ' + (e instanceof Error ? e.message : String(e)));
    }
  };
  gated.add(wrapped);
  return wrapped;
}

/** Wraps every entry of the table that is not gated yet. */
export function gateAll(table: Record<string, RegionFn>): void {
  for (const [name, fn] of Object.entries(table)) {
    if (typeof fn === 'function' && !gated.has(fn)) table[name] = gate(name, fn);
  }
}

/**
 * Gates the table now, every entry set on it later through ZT.REGION, and,
 * for entries set on the bare object by a holder of an old reference, again
 * each second for the first 30 seconds.
 */
export function installGate(holder: { REGION: Record<string, RegionFn> }): void {
  const table = holder.REGION;
  gateAll(table);
  holder.REGION = new Proxy(table, {
    set(target, key, value: unknown) {
      (target as Record<string | symbol, unknown>)[key] = typeof key === 'string' && typeof value === 'function' ? gate(key, value as RegionFn) : value;
      return true;
    },
  });
  const started = Date.now();
  const timer = setInterval(() => {
    gateAll(table);
    if (Date.now() - started >= 30000) clearInterval(timer);
  }, 1000);
}
