// Landmark index sets of the face-mesh numbering and the measures taken from
// them. "Left" is the left of the picture (the subject's right eye).
import type { Circle, FaceIndex, FaceMetrics, FacePoints, Pt, RegionBox } from './types';

export const L: FaceIndex = Object.freeze({
  oval: [10, 338, 297, 332, 284, 251, 389, 356, 454, 323, 361, 288, 397, 365, 379, 378, 400, 377, 152, 148, 176, 149, 150, 136, 172, 58, 132, 93, 234, 127, 162, 21, 54, 103, 67, 109],
  eyeL: [33, 7, 163, 144, 145, 153, 154, 155, 133, 173, 157, 158, 159, 160, 161, 246],
  eyeR: [263, 249, 390, 373, 374, 380, 381, 382, 362, 398, 384, 385, 386, 387, 388, 466],
  browL: [70, 63, 105, 66, 107, 55, 65, 52, 53, 46],
  browR: [300, 293, 334, 296, 336, 285, 295, 282, 283, 276],
  lipsOut: [61, 146, 91, 181, 84, 17, 314, 405, 321, 375, 291, 409, 270, 269, 267, 0, 37, 39, 40, 185],
  lipsIn: [78, 95, 88, 178, 87, 14, 317, 402, 318, 324, 308, 415, 310, 311, 312, 13, 82, 81, 80, 191],
  forehead: [21, 54, 103, 67, 109, 10, 338, 297, 332, 284, 251, 300, 293, 334, 296, 336, 107, 66, 105, 63, 70],
  nose: [168, 193, 122, 196, 3, 51, 45, 44, 125, 141, 94, 370, 354, 274, 275, 281, 248, 419, 351, 417],
  chin: [152, 148, 176, 149, 150, 169, 170, 140, 171, 175, 396, 369, 395, 394, 364, 367, 435, 433, 416, 377, 400, 378, 379],
  tip: 1,
  chinPt: 152,
  top: 10,
  jawL: 234,
  jawR: 454,
  nostrilL: 98,
  nostrilR: 327,
  mouthL: 61,
  mouthR: 291,
  browMidL: 105,
  browMidR: 334,
  glabella: 168,
});

/** A usable point: present and finite. */
export function pt(P: FacePoints, i: number): Pt | undefined {
  const p = P[i];
  return p && Number.isFinite(p[0]) && Number.isFinite(p[1]) ? p : undefined;
}

export function idxPts(P: FacePoints, idx: readonly number[]): Pt[] {
  const out: Pt[] = [];
  for (const i of idx) {
    const p = pt(P, i);
    if (p) out.push(p);
  }
  return out;
}

export function centroid(pts: readonly Pt[]): Pt | undefined {
  if (!pts.length) return undefined;
  let x = 0;
  let y = 0;
  for (const p of pts) {
    x += p[0];
    y += p[1];
  }
  return [x / pts.length, y / pts.length];
}

export function dist(a: Pt, b: Pt): number {
  return Math.hypot(a[0] - b[0], a[1] - b[1]);
}

export function bboxOf(pts: readonly Pt[], pad: number, W: number, H: number): RegionBox {
  let x0 = Infinity;
  let y0 = Infinity;
  let x1 = -Infinity;
  let y1 = -Infinity;
  for (const [x, y] of pts) {
    if (!Number.isFinite(x) || !Number.isFinite(y)) continue;
    x0 = Math.min(x0, x);
    y0 = Math.min(y0, y);
    x1 = Math.max(x1, x);
    y1 = Math.max(y1, y);
  }
  if (x0 === Infinity) return { x: 0, y: 0, w: 1, h: 1 };
  const p = Number.isFinite(pad) ? pad : 0;
  const clamp = (v: number, lo: number, hi: number): number => Math.min(hi, Math.max(lo, v));
  const bx0 = clamp(Math.floor(x0 - p), 0, W - 1);
  const by0 = clamp(Math.floor(y0 - p), 0, H - 1);
  const bx1 = clamp(Math.ceil(x1 + p), 1, W);
  const by1 = clamp(Math.ceil(y1 + p), 1, H);
  return { x: bx0, y: by0, w: Math.max(1, bx1 - bx0), h: Math.max(1, by1 - by0) };
}

export function faceMetrics(P: FacePoints): FaceMetrics {
  const eyeL = centroid(idxPts(P, L.eyeL)) ?? [0, 0];
  const eyeR = centroid(idxPts(P, L.eyeR)) ?? [0, 0];
  const eyeDist = dist(eyeL, eyeR);
  const jl = pt(P, L.jawL);
  const jr = pt(P, L.jawR);
  // Without the jaw points the face is about three eye distances wide (the
  // eye distance itself would shrink every width-scaled region by half or more).
  const fw = jl && jr ? dist(jl, jr) : 3 * eyeDist;
  const top = pt(P, L.top);
  const chinP = pt(P, L.chinPt);
  const fh = top && chinP ? dist(top, chinP) : 1.3 * fw;
  return {
    eyeL,
    eyeR,
    eyeW: eyeDist || 0.4 * fw,
    fw,
    fh,
    r: (fw + fh) / 2,
    mouth: centroid(idxPts(P, L.lipsOut)) ?? [0, 0],
    nose: pt(P, L.tip) ?? centroid(idxPts(P, L.nose)) ?? [0, 0],
    chin: chinP ?? centroid(idxPts(P, L.chin)) ?? [0, 0],
  };
}

/** The metrics a step without a face works with. */
export function noFaceMetrics(W: number, H: number): FaceMetrics {
  const fw = 0.2 * W;
  const fh = 0.2 * H;
  return { r: 0.2 * W, fw, fh, eyeW: 0.08 * W, chin: [W / 2, 0.5 * H], mouth: [W / 2, 0.45 * H], eyeL: [0.4 * W, 0.3 * H], eyeR: [0.6 * W, 0.3 * H], nose: [W / 2, 0.4 * H] };
}

export function irisGeom(P: FacePoints, M: FaceMetrics): [Circle, Circle] {
  const one = (centre: number, rim: [number, number], eye: readonly number[], corners: [number, number], fallback: Pt): Circle => {
    const c = pt(P, centre);
    const a = pt(P, rim[0]);
    const b = pt(P, rim[1]);
    if (P.length >= 478 && c && (a || b)) {
      return { x: c[0], y: c[1], r: 1.05 * Math.max(a ? dist(c, a) : 0, b ? dist(c, b) : 0) };
    }
    const m = centroid(idxPts(P, eye)) ?? fallback;
    const p = pt(P, corners[0]);
    const q = pt(P, corners[1]);
    return { x: m[0], y: m[1], r: p && q ? 0.36 * dist(p, q) : 0.35 * M.eyeW };
  };
  return [one(468, [469, 471], L.eyeL, [33, 133], M.eyeL), one(473, [474, 476], L.eyeR, [263, 362], M.eyeR)];
}

/** Points at n even steps of arc length along a polyline. */
export function alongChain(pts: readonly Pt[], n: number): { p: Pt; dir: number }[] {
  const seg: number[] = [];
  let total = 0;
  for (let i = 1; i < pts.length; i++) total += seg[i - 1] = dist(pts[i - 1]!, pts[i]!);
  const out: { p: Pt; dir: number }[] = [];
  if (pts.length < 2 || !(total > 0)) return out;
  for (let k = 0; k < n; k++) {
    let d = (total * k) / (n - 1);
    let i = 0;
    while (i < seg.length - 1 && d > seg[i]!) d -= seg[i++]!;
    const a = pts[i]!;
    const b = pts[i + 1]!;
    const f = seg[i]! > 0 ? Math.min(1, d / seg[i]!) : 0;
    out.push({ p: [a[0] + (b[0] - a[0]) * f, a[1] + (b[1] - a[1]) * f], dir: Math.atan2(b[1] - a[1], b[0] - a[0]) });
  }
  return out;
}
