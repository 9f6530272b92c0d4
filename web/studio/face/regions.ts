// The catalogue of facial regions: each turns the landmarks P and metrics M
// of a W × H working image into a box and its soft weights. Sizes scale with
// the face (r, fw, fh, eyeW), never with the image resolution. The engine
// rasterises; this file only says what to draw where.
import { cur } from '../state';
import { ZT } from '../surface';
import { toast } from '../ui/toast';
import { t } from '../../i18n';
import { pendingBodySkin } from './context';
import { Mask, type MaskPixels } from './mask';
import { L, alongChain, bboxOf, centroid, dist, idxPts, irisGeom, pt } from './metrics';
import type { FaceMetrics, FacePoints, Pt, Region, RegionBox, RegionFn } from './types';

type Canvas = HTMLCanvasElement | OffscreenCanvas | null | undefined;
type Draw = (m: Mask) => void;

const hasFace = (P: FacePoints): boolean => P.length >= 468;

async function build(box: RegionBox, draw: Draw, feather: number, soft = false): Promise<Region> {
  const m = new Mask(box);
  draw(m);
  m.feather(feather);
  const w = await m.weights();
  return soft ? { box, w, soft } : { box, w };
}

/** The two corners of the bounding box of an ellipse turned by rot. */
function ellExtent(c: Pt, rx: number, ry: number, rot = 0): Pt[] {
  const cs = Math.cos(rot);
  const sn = Math.sin(rot);
  const hx = Math.hypot(rx * cs, ry * sn);
  const hy = Math.hypot(rx * sn, ry * cs);
  return [
    [c[0] - hx, c[1] - hy],
    [c[0] + hx, c[1] + hy],
  ];
}

interface Ell {
  c: Pt;
  rx: number;
  ry: number;
  rot?: number;
}
const drawEll = (m: Mask, e: Ell): Mask => m.ell(e.c[0], e.c[1], e.rx, e.ry, e.rot ?? 0);
const ellsBox = (es: Ell[], pad: number, W: number, H: number): RegionBox => bboxOf(es.flatMap((e) => ellExtent(e.c, e.rx, e.ry, e.rot)), pad, W, H);

/** Ellipses as a region whose box is theirs grown by pad. */
function ellipses(es: Ell[], pad: number, feather: number, W: number, H: number, also?: Draw): Promise<Region> {
  return build(
    ellsBox(es, pad, W, H),
    (m) => {
      for (const e of es) drawEll(m, e);
      also?.(m);
    },
    feather,
  );
}

/** Polygons of index sets as a region whose box is their points grown by pad. */
function polys(P: FacePoints, sets: readonly (readonly number[])[], pad: number, feather: number, W: number, H: number, also?: Draw, boxPts?: Pt[]): Promise<Region | null> {
  const pts = boxPts ?? sets.flatMap((s) => idxPts(P, s));
  if (pts.length < 3) return Promise.resolve(null);
  return build(
    bboxOf(pts, pad, W, H),
    (m) => {
      for (const s of sets) m.poly(P, s);
      also?.(m);
    },
    feather,
  );
}

/** An ellipse along the segment a–b: centred on it, `along` × its length by `across`. */
function onSegment(a: Pt, b: Pt, along: number, across: number): Ell {
  return { c: [(a[0] + b[0]) / 2, (a[1] + b[1]) / 2], rx: along * dist(a, b), ry: across, rot: Math.atan2(b[1] - a[1], b[0] - a[0]) };
}

const LOWER_LID = { L: [144, 145, 153, 154, 163, 7], R: [373, 374, 380, 381, 390, 249] };
const UPPER_LID = { L: [159, 158, 157, 160, 161], R: [386, 385, 384, 387, 388] };
// Upper lid from the inner corner to the outer one.
const LID_CHAIN = { L: [133, 173, 157, 158, 159, 160, 161, 246, 33], R: [362, 398, 384, 385, 386, 387, 388, 466, 263] };
const LASH_CHAIN = { L: [33, 7, 163, 144, 145, 153, 154, 155, 133], R: [263, 249, 390, 373, 374, 380, 381, 382, 362] };
const JAW_CHAIN = [172, 136, 150, 149, 176, 148, 152, 377, 400, 378, 379, 365, 397, 288, 361];
const HAIRLINE_CHAIN = [21, 54, 103, 67, 109, 10, 338, 297, 332, 284, 251];
const HAIRLINE_BOX = [10, 338, 297, 332, 109, 67, 103];
const CHEEKS = { L: [116, 117, 118, 119, 100, 205], R: [345, 346, 347, 348, 329, 425] };

/** Lift and thickness (× eyeW) at the inner and outer ends, per double-eyelid style. */
export const LID_STYLES: Record<string, { lift: [number, number]; thick: [number, number] }> = {
  crescent: { lift: [0.02, 0.02], thick: [0.018, 0.045] },
  european: { lift: [0.06, 0.06], thick: [0.05, 0.05] },
  open: { lift: [0.05, 0.03], thick: [0.04, 0.038] },
  parallel: { lift: [0.045, 0.045], thick: [0.035, 0.035] },
  tapered: { lift: [0.015, 0.065], thick: [0.016, 0.052] },
};

function lowerLidEll(P: FacePoints, side: 'L' | 'R', e: number, drop: number, height: number): Ell | null {
  const c = centroid(idxPts(P, LOWER_LID[side]));
  return c ? { c: [c[0], c[1] + drop * e], rx: 0.3 * e, ry: height * e } : null;
}

const present = <T>(v: (T | null | undefined)[]): T[] => v.filter((x): x is T => x != null);

/** The beard area (ellipse between mouth and chin, minus the lips). */
function beardShape(P: FacePoints, M: FaceMetrics): Draw {
  return (m) => {
    m.ell(M.chin[0], (M.mouth[1] + M.chin[1]) / 2, 0.34 * M.fw, 0.2 * M.fh);
    m.cut((c) => c.poly(P, L.lipsOut));
  };
}

/** The face centre line: between the jaw points, else through landmark 10. */
function centreX(P: FacePoints, M: FaceMetrics): number {
  const a = pt(P, L.jawL);
  const b = pt(P, L.jawR);
  return a && b ? (a[0] + b[0]) / 2 : (pt(P, L.top)?.[0] ?? M.chin[0]);
}

/** Draws an image (the body-skin mask) at the working size, for the engine to read its red channel. */
async function maskAtSize(blob: Blob, W: number, H: number): Promise<MaskPixels | null> {
  try {
    const bmp = await createImageBitmap(blob);
    const c = new OffscreenCanvas(W, H);
    const g = c.getContext('2d');
    if (!g) return null;
    g.drawImage(bmp, 0, 0, W, H);
    bmp.close();
    return c;
  } catch {
    return null;
  }
}

/** Body skin over the whole image: the server's mask or the skin colour test, the face taken out. */
async function bodySkinMask(P: FacePoints, M: FaceMetrics, W: number, H: number, canvas: Canvas): Promise<Mask | null> {
  const rec = cur();
  const pending = rec ? pendingBodySkin(rec, W, H) : null;
  const blob = pending ? await pending : null;
  const served = blob ? await maskAtSize(blob, W, H) : null;
  if (!served && !canvas) return null;
  const m = new Mask({ x: 0, y: 0, w: W, h: H });
  if (served) m.red(served);
  else m.skin(canvas!);
  if (hasFace(P)) m.timesNot(1, (o) => o.poly(P, L.oval).feather(0.1 * M.fw));
  return m;
}

const HANDS_MIN_PIXELS = 64;

function countAbove(w: Float32Array, v: number, enough: number): number {
  let n = 0;
  for (let i = 0; i < w.length && n < enough; i++) if (w[i]! > v) n++;
  return n;
}

async function whole(W: number, H: number): Promise<Region> {
  return { box: { x: 0, y: 0, w: W, h: H }, w: new Float32Array(W * H).fill(1) };
}

/** A working box without weights of its own (every weight 1): the reshape warps crop to it. */
function workBox(P: FacePoints, idx: readonly number[], pad: number, W: number, H: number): Promise<Region | null> {
  const pts = idxPts(P, idx);
  if (!hasFace(P) || pts.length < 2) return Promise.resolve(null);
  const box = bboxOf(pts, pad, W, H);
  return Promise.resolve({ box, w: new Float32Array(box.w * box.h).fill(1) });
}

type Fn = (P: FacePoints, M: FaceMetrics, W: number, H: number, canvas: Canvas) => Promise<Region | null>;
/** A region that needs landmarks. */
const face =
  (fn: Fn): RegionFn =>
  (P, M, W, H, canvas) =>
    hasFace(P) ? fn(P, M, W, H, canvas) : Promise.resolve(null);

/** The face skin as a mask still to be rasterised: the oval without eyes, brows and lips. */
function faceSkinMask(P: FacePoints, M: FaceMetrics, W: number, H: number, protect: boolean): Mask | null {
  const oval = idxPts(P, L.oval);
  if (oval.length < 3) return null;
  const m = new Mask(bboxOf(oval, 0.04 * M.r, W, H));
  m.poly(P, L.oval).cut((c) => [L.eyeL, L.eyeR, L.browL, L.browR, L.lipsOut].forEach((set) => c.poly(P, set)));
  m.feather(0.02 * M.r);
  // Makeup protection keeps the made-up features (lips, eyes, brows) out, softly.
  if (protect && ZT.makeupProtect) {
    m.timesNot(1.4, (o) => {
      for (const set of [L.lipsOut, L.eyeL, L.eyeR, L.browL, L.browR]) o.poly(P, set);
      o.feather(0.1 * M.eyeW);
    });
  }
  return m;
}

function skinRegion(protect: boolean, beard: boolean): Fn {
  return async (P, M, W, H) => {
    const m = faceSkinMask(P, M, W, H, protect);
    if (!m) return null;
    if (beard) {
      m.timesNot(1.25, (o) => {
        beardShape(P, M)(o);
        o.feather(0.07 * M.fw);
      });
    }
    return { box: m.box, w: await m.weights() };
  };
}

function eyelidShaped(P: FacePoints, M: FaceMetrics, W: number, H: number): Promise<Region | null> {
  const e = M.eyeW;
  const style = LID_STYLES[ZT.lidStyle ?? 'parallel'] ?? LID_STYLES.parallel!;
  const es: Ell[] = [];
  for (const side of ['L', 'R'] as const) {
    const along = alongChain(idxPts(P, LID_CHAIN[side]), 10);
    along.forEach(({ p, dir }, i) => {
      const f = i / 9;
      const lift = (style.lift[0] + (style.lift[1] - style.lift[0]) * f) * e;
      const thick = (style.thick[0] + (style.thick[1] - style.thick[0]) * f) * e;
      es.push({ c: [p[0], p[1] - lift], rx: 0.045 * e, ry: thick / 2, rot: side === 'L' ? dir + Math.PI : dir });
    });
  }
  return es.length ? ellipses(es, 0.35 * e, 0.022 * e, W, H) : Promise.resolve(null);
}

function nasolabialSide(P: FacePoints, M: FaceMetrics, pairs: [number, number][]): Ell[] {
  return present(
    pairs.map(([n, c]) => {
      const a = pt(P, n);
      const b = pt(P, c);
      return a && b ? onSegment(a, b, 0.62, 0.11 * M.eyeW) : null;
    }),
  );
}

function nasolabial(P: FacePoints, M: FaceMetrics, W: number, H: number, pairs: [number, number][]): Promise<Region | null> {
  const es = nasolabialSide(P, M, pairs);
  return es.length ? ellipses(es, 0.3 * M.eyeW, 0.08 * M.eyeW, W, H) : Promise.resolve(null);
}

const noSubject = (): Promise<Region | null> => Promise.resolve(null);

/** The subject's alpha at W × H as the red channel of an image, for the engine to read. */
async function subjectPixels(W: number, H: number): Promise<MaskPixels | null> {
  const rec = cur();
  const a = rec && ZT.subjectAlpha ? await ZT.subjectAlpha(rec, W, H) : null;
  if (!a || a.length !== W * H) return null;
  const rgba = new Uint8ClampedArray(W * H * 4);
  const px = new Uint32Array(rgba.buffer);
  // Little-endian: the low byte is red.
  for (let i = 0; i < a.length; i++) px[i] = a[i]! | 0xff000000;
  return { data: rgba, width: W, height: H };
}

/** A whole-image region from the subject's alpha, shaped by `draw`; null without a subject. */
async function fromSubject(W: number, H: number, draw: (m: Mask) => void): Promise<Region | null> {
  const px = await subjectPixels(W, H);
  if (!px) return null;
  const m = new Mask({ x: 0, y: 0, w: W, h: H }).red(px);
  draw(m);
  return { box: m.box, w: await m.weights() };
}

/** Every region of the catalogue by name, before the gate wraps them. */
export const CATALOGUE: Record<string, RegionFn> = {
  faceSkin: face(skinRegion(false, false)),
  faceAll: face((P, M, W, H) => polys(P, [L.oval], 0.05 * M.r, 0.03 * M.r, W, H)),
  forehead: face((P, M, W, H) => polys(P, [L.forehead], 0.03 * M.r, 0.035 * M.r, W, H)),
  glabella: face((P, M, W, H) => {
    const g = pt(P, L.glabella);
    if (!g) return Promise.resolve(null);
    const e = M.eyeW;
    const c: Pt = [g[0], g[1] - 0.02 * e];
    const box = bboxOf(
      [
        [c[0] - 0.22 * e, c[1] - 0.3 * e],
        [c[0] + 0.22 * e, c[1] + 0.35 * e],
      ],
      0.2 * e,
      W,
      H,
    );
    return build(box, (m) => m.ell(c[0], c[1], 0.22 * e, 0.3 * e), 0.12 * e);
  }),
  underEye: face((P, M, W, H) => {
    const es = present([lowerLidEll(P, 'L', M.eyeW, 0.1, 0.13), lowerLidEll(P, 'R', M.eyeW, 0.1, 0.13)]);
    return es.length ? ellipses(es, 0.5 * M.eyeW, 0.14 * M.eyeW, W, H) : Promise.resolve(null);
  }),
  eyeBag: face((P, M, W, H) => {
    const es = present([lowerLidEll(P, 'L', M.eyeW, 0.17, 0.16), lowerLidEll(P, 'R', M.eyeW, 0.17, 0.16)]);
    return es.length ? ellipses(es, 0.5 * M.eyeW, 0.14 * M.eyeW, W, H) : Promise.resolve(null);
  }),
  crowsFeet: face((P, M, W, H) => {
    const e = M.eyeW;
    const es = present(
      (
        [
          [33, -1],
          [263, 1],
        ] as const
      ).map(([i, out]) => {
        const p = pt(P, i);
        return p ? { c: [p[0] + out * 0.16 * e, p[1] + 0.04 * e] as Pt, rx: 0.2 * e, ry: 0.16 * e } : null;
      }),
    );
    return es.length ? ellipses(es, 0.45 * e, 0.1 * e, W, H) : Promise.resolve(null);
  }),
  eyeWhite: face((P, M, W, H) => polys(P, [L.eyeL, L.eyeR], 0.1 * M.eyeW, 0.02 * M.eyeW, W, H)),
  iris: face((P, M, W, H) => {
    const e = M.eyeW;
    const es = irisGeom(P, M).map((c) => ({ c: [c.x, c.y] as Pt, rx: c.r, ry: c.r }));
    const f = Math.max(1, 0.012 * e);
    return build(
      ellsBox(es, 0.1 * e, W, H),
      (m) => {
        for (const c of es) drawEll(m, c);
        m.feather(f);
        m.times((o) => o.poly(P, L.eyeL).poly(P, L.eyeR).feather(f));
      },
      0,
    );
  }),
  brows: face((P, M, W, H) => polys(P, [L.browL, L.browR], 0.15 * M.eyeW, 0.05 * M.eyeW, W, H)),
  lips: face((P, M, W, H) => polys(P, [L.lipsOut], 0.12 * M.eyeW, 0.035 * M.eyeW, W, H, (m) => m.cut((c) => c.poly(P, L.lipsIn)))),
  lipsFull: face((P, M, W, H) => polys(P, [L.lipsOut], 0.12 * M.eyeW, 0.04 * M.eyeW, W, H)),
  teeth: face((P, M, W, H) => polys(P, [L.lipsIn], 0.06 * M.eyeW, 0.02 * M.eyeW, W, H)),
  perioral: face((P, M, W, H) => {
    const a = pt(P, L.mouthL);
    const b = pt(P, L.mouthR);
    if (!a || !b) return Promise.resolve(null);
    const mw = dist(a, b);
    return ellipses([{ c: M.mouth, rx: 0.78 * mw, ry: 0.55 * mw }], 0.3 * M.eyeW, 0.09 * M.eyeW, W, H, (m) => m.cut((c) => c.poly(P, L.lipsOut)));
  }),
  nasolabial: face((P, M, W, H) =>
    nasolabial(P, M, W, H, [
      [98, 61],
      [327, 291],
    ]),
  ),
  nasolabialL: face((P, M, W, H) => nasolabial(P, M, W, H, [[98, 61]])),
  nasolabialR: face((P, M, W, H) => nasolabial(P, M, W, H, [[327, 291]])),
  marionette: face((P, M, W, H) => {
    const es = present(
      [L.mouthL, L.mouthR].map((i) => {
        const a = pt(P, i);
        if (!a) return null;
        const b: Pt = [a[0] + 0.45 * (M.chin[0] - a[0]), a[1] + 0.6 * (M.chin[1] - a[1])];
        return onSegment(a, b, 0.6, 0.09 * M.eyeW);
      }),
    );
    return es.length ? ellipses(es, 0.25 * M.eyeW, 0.07 * M.eyeW, W, H) : Promise.resolve(null);
  }),
  cheeks: face((P, M, W, H) => {
    const es = present([CHEEKS.L, CHEEKS.R].map((s) => centroid(idxPts(P, s)))).map((c) => ({ c, rx: 0.16 * M.fw, ry: 0.13 * M.fw }));
    return es.length ? ellipses(es, 0.28 * M.fw, 0.07 * M.fw, W, H) : Promise.resolve(null);
  }),
  nose: face((P, M, W, H) => polys(P, [L.nose], 0.15 * M.eyeW, 0.06 * M.eyeW, W, H)),
  nostrils: face((P, M, W, H) => {
    const es = present([pt(P, L.nostrilL), pt(P, L.nostrilR)]).map((c) => ({ c, rx: 0.08 * M.eyeW, ry: 0.06 * M.eyeW }));
    return es.length ? ellipses(es, 0.2 * M.eyeW, 0.05 * M.eyeW, W, H) : Promise.resolve(null);
  }),
  tzone: face((P, M, W, H) => polys(P, [L.forehead, L.nose], 0.2 * M.eyeW, 0.22 * M.eyeW, W, H)),
  chin: face((P, M, W, H) => ellipses([{ c: [M.chin[0], M.chin[1] - 0.03 * M.fh], rx: 0.18 * M.fw, ry: 0.09 * M.fh }], 0.3 * M.fw, 0.06 * M.fw, W, H)),
  underChin: (_P, M, W, H) => {
    const { chin, fw, fh } = M;
    const box = bboxOf(
      [
        [chin[0] - 0.45 * fw, chin[1]],
        [chin[0] + 0.45 * fw, chin[1] + 0.42 * fh],
      ],
      4,
      W,
      H,
    );
    return build(box, (m) => m.ell(chin[0], chin[1] + 0.12 * fh, 0.32 * fw, 0.13 * fh), 0.09 * fw);
  },
  neck: (_P, M, W, H) => {
    const { chin, fw, fh } = M;
    const box = bboxOf(
      [
        [chin[0] - 0.55 * fw, chin[1] + 0.05 * fh],
        [chin[0] + 0.55 * fw, chin[1] + 0.75 * fh],
      ],
      4,
      W,
      H,
    );
    return build(box, (m) => m.ell(chin[0], chin[1] + 0.42 * fh, 0.4 * fw, 0.3 * fh), 0.12 * fw);
  },
  jawline: face((P, M, W, H) => {
    const pts = idxPts(P, JAW_CHAIN);
    if (pts.length < 4) return Promise.resolve(null);
    return build(bboxOf(pts, 0.1 * M.fw, W, H), (m) => m.strokes(pts, 0.07 * M.fw), 0.04 * M.fw);
  }),
  hair: face((P, M, W, H) => {
    const top = pt(P, L.top);
    if (!top) return Promise.resolve(null);
    const { fw, fh } = M;
    const cx = centreX(P, M);
    const ref = top[1] - 0.02 * fh;
    const box = bboxOf(
      [
        [cx - 0.95 * fw, ref - 0.75 * fh],
        [cx + 0.95 * fw, ref + 0.42 * fh],
      ],
      4,
      W,
      H,
    );
    return build(
      box,
      (m) => {
        m.ell(cx, top[1] - 0.04 * fh, 0.8 * fw, 0.62 * fh);
        m.cut((c) => c.poly(P, L.oval));
      },
      0.06 * fw,
    );
  }),
  all: (_P, _M, W, H) => whole(W, H),
  bodySkin: async (P, M, W, H, canvas) => {
    const m = await bodySkinMask(P, M, W, H, canvas);
    return m ? { box: m.box, w: await m.weights(), soft: true } : null;
  },
  beardZone: face((P, M, W, H) => {
    const { chin, mouth, fw, fh } = M;
    const box = bboxOf(
      [
        [chin[0] - 0.5 * fw, mouth[1] - 0.12 * fh],
        [chin[0] + 0.5 * fw, chin[1] + 0.06 * fh],
      ],
      6,
      W,
      H,
    );
    return build(box, beardShape(P, M), 0.07 * fw);
  }),
  eyelidCrease: face((P, M, W, H) => {
    const e = M.eyeW;
    const es = present([UPPER_LID.L, UPPER_LID.R].map((s) => centroid(idxPts(P, s)))).map((c) => ({ c: [c[0], c[1] - 0.055 * e] as Pt, rx: 0.2 * e, ry: 0.035 * e }));
    return es.length ? ellipses(es, 0.3 * e, 0.03 * e, W, H) : Promise.resolve(null);
  }),
  chestUpper: (_P, M, W, H) => {
    const { chin, fw, fh } = M;
    const box = bboxOf(
      [
        [chin[0] - 1.3 * fw, chin[1] + 0.45 * fh],
        [chin[0] + 1.3 * fw, chin[1] + 1.7 * fh],
      ],
      6,
      W,
      H,
    );
    return build(box, (m) => m.ell(chin[0], chin[1] + fh, 1.05 * fw, 0.55 * fh), 0.18 * fw);
  },
  hairTop: face((P, M, W, H) => {
    const top = pt(P, L.top);
    return top ? ellipses([{ c: [top[0], top[1] - 0.24 * M.fh], rx: 0.55 * M.fw, ry: 0.3 * M.fh }], 6, 0.1 * M.fw, W, H) : Promise.resolve(null);
  }),
  hairSide: face((P, M, W, H) => {
    const top = pt(P, L.top);
    if (!top) return Promise.resolve(null);
    const cx = centreX(P, M);
    const es = [-1, 1].map((s) => ({ c: [cx + s * 0.52 * M.fw, top[1] + 0.24 * M.fh] as Pt, rx: 0.22 * M.fw, ry: 0.34 * M.fh }));
    return ellipses(es, 6, 0.08 * M.fw, W, H, (m) => m.cut((c) => c.poly(P, L.oval)));
  }),
  hairline: face((P, M, W, H) => {
    const pts = idxPts(P, HAIRLINE_CHAIN);
    if (pts.length < 2) return Promise.resolve(null);
    return build(bboxOf(idxPts(P, HAIRLINE_BOX), 0.12 * M.fh, W, H), (m) => m.strokes(pts, 0.09 * M.fh), 0.04 * M.fh);
  }),
  belly: (_P, M, W, H) => {
    const { chin, fw, fh } = M;
    const e: Ell = { c: [chin[0], chin[1] + 1.9 * fh], rx: 0.85 * fw, ry: 0.55 * fh };
    const box = bboxOf(
      [
        [chin[0] - 1.3 * 0.85 * fw, chin[1] + 1.35 * fh],
        [chin[0] + 1.3 * 0.85 * fw, chin[1] + 2.45 * fh],
      ],
      6,
      W,
      H,
    );
    return build(box, (m) => drawEll(m, e), 0.16 * fw);
  },
  hips: (_P, M, W, H) => ellipses([{ c: [M.chin[0], M.chin[1] + 2.7 * M.fh], rx: 0.95 * M.fw, ry: 0.5 * M.fh }], 6, 0.16 * M.fw, W, H),
  arms: (_P, M, W, H) =>
    ellipses(
      [-1, 1].map((s) => ({ c: [M.chin[0] + s * 1.05 * M.fw, M.chin[1] + 1.5 * M.fh] as Pt, rx: 0.34 * M.fw, ry: 0.85 * M.fh })),
      6,
      0.14 * M.fw,
      W,
      H,
    ),
  // The subject's alpha belongs to the background module; without it there is no such region.
  background: (_P, _M, W, H) => fromSubject(W, H, (m) => m.invert()),
  spillEdge: (_P, _M, W, H) => fromSubject(W, H, (m) => m.edge().feather(Math.max(1, 0.004 * Math.min(W, H))).scale(1.8)),
  clothes: (P, M, W, H, canvas) => {
    if (!canvas) return Promise.resolve(null);
    const y0 = Math.max(0, Math.min(H - 1, Math.floor(hasFace(P) ? M.chin[1] - 0.1 * M.fh : 0.4 * H)));
    return build({ x: 0, y: y0, w: W, h: H - y0 }, (m) => m.skin(canvas, true), 0);
  },
  eyelidShaped: face(eyelidShaped),
  lashLine: face((P, M, W, H) => {
    const e = M.eyeW;
    const chains = [idxPts(P, LASH_CHAIN.L), idxPts(P, LASH_CHAIN.R)].filter((c) => c.length >= 2);
    if (!chains.length) return Promise.resolve(null);
    return build(
      bboxOf(chains.flat(), 0.2 * e, W, H),
      (m) => chains.forEach((c) => m.strokes(c, Math.max(1, 0.035 * e))),
      0.018 * e,
    );
  }),
  cupidBow: face((P, M, W, H) => {
    const es = present([0, 37, 267, 39, 269].map((i) => pt(P, i))).map((c) => ({ c, rx: 0.07 * M.eyeW, ry: 0.045 * M.eyeW }));
    return es.length ? ellipses(es, 0.22 * M.eyeW, 0.035 * M.eyeW, W, H) : Promise.resolve(null);
  }),
  faceSkinProtected: face(skinRegion(true, false)),
  faceSkinBeard: face(skinRegion(false, true)),
  faceSkinProtectedBeard: face(skinRegion(true, true)),
  eyeWhiteL: face((P, M, W, H) => polys(P, [L.eyeL], 0.12 * M.eyeW, 0.03 * M.eyeW, W, H)),
  eyeWhiteR: face((P, M, W, H) => polys(P, [L.eyeR], 0.12 * M.eyeW, 0.03 * M.eyeW, W, H)),
  ztLidL: face((P, M, W, H) => polys(P, [UPPER_LID.L], 0.42 * M.eyeW, 0.06 * M.eyeW, W, H)),
  ztLidR: face((P, M, W, H) => polys(P, [UPPER_LID.R], 0.42 * M.eyeW, 0.06 * M.eyeW, W, H)),
  hands: async (P, M, W, H, canvas) => {
    const m = await bodySkinMask(P, M, W, H, canvas);
    if (!m) return null;
    if (hasFace(P)) {
      const blur = Math.max(2, 0.12 * Math.max(M.fw, M.fh));
      m.minus((o) => o.ell(M.chin[0], M.chin[1] + 0.6 * M.fh, 0.8 * M.fw, 0.95 * M.fh).feather(blur));
    }
    const w = await m.weights();
    if (countAbove(w, 0.02, HANDS_MIN_PIXELS) < HANDS_MIN_PIXELS) {
      toast(t('face.noHands'), 'err');
      return null;
    }
    return { box: m.box, w, soft: true };
  },
  // Pet eyes come from the pet module; until it has found them there are none.
  petEyeL: noSubject,
  petEyeR: noSubject,
  petEyeAll: noSubject,
  petIrisL: noSubject,
  petIrisR: noSubject,
  petIrisAll: noSubject,
  rsbFace: (P, M, W, H) => workBox(P, L.oval, 0.34 * M.fw, W, H),
  rsbBrow: (P, M, W, H) => workBox(P, [...L.browL, ...L.browR], 0.6 * M.eyeW, W, H),
  rsbEye: (P, M, W, H) => workBox(P, [...L.eyeL, ...L.eyeR], 0.5 * M.eyeW, W, H),
  rsbNose: (P, M, W, H) => workBox(P, [...L.nose, 1, 2, 98, 327, 168, 129, 358], 0.6 * M.eyeW, W, H),
  rsbMouth: (P, M, W, H) => workBox(P, [...L.lipsOut, 98, 327, 2, 152], 0.7 * M.eyeW, W, H),
};
