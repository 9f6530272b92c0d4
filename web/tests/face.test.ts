// Face landmarks: the measures taken from them, the server's reply checked
// before it is kept, and the region gate on the cases it exists for.
import { describe, expect, it } from 'vitest';
import { alongChain, bboxOf, faceMetrics, irisGeom, noFaceMetrics } from '../studio/face/metrics';
import { fromServer } from '../studio/face/mesh';
import { gateReason } from '../studio/face/gate';
import { scaleMesh } from '../studio/face/context';
import { tilesOf } from '../studio/face/landmarker';
import type { FaceMesh, Pt, Region } from '../studio/face/types';

/** A synthetic face: every landmark on a grid, with the points the metrics read placed by hand. */
function face(n = 478): Pt[] {
  const P: Pt[] = Array.from({ length: n }, (_, i) => [100 + (i % 20) * 5, 100 + Math.floor(i / 20) * 5] as Pt);
  const put = (i: number, p: Pt): void => {
    if (i < n) P[i] = p;
  };
  put(234, [100, 200]);
  put(454, [300, 200]);
  put(10, [200, 100]);
  put(152, [200, 360]);
  put(1, [200, 230]);
  // Iris centres with rim points 10 and 12 pixels away.
  put(468, [150, 180]);
  put(469, [160, 180]);
  put(471, [138, 180]);
  put(473, [250, 180]);
  put(474, [258, 180]);
  put(476, [240, 180]);
  return P;
}

describe('face metrics', () => {
  it('measures width, height and anchors from their landmarks', () => {
    const M = faceMetrics(face());
    expect(M.fw).toBe(200);
    expect(M.fh).toBe(260);
    expect(M.r).toBe(230);
    expect(M.nose).toEqual([200, 230]);
    expect(M.chin).toEqual([200, 360]);
    expect(M.eyeW).toBeGreaterThan(0);
  });

  it('falls back when landmarks are missing, never to zero or NaN', () => {
    const P = face();
    delete P[234];
    delete P[10];
    const M = faceMetrics(P);
    expect(M.fw).toBeCloseTo(3 * M.eyeW, 6); // face width from the eyes
    expect(M.fh).toBeCloseTo(1.3 * M.fw, 6);
    const none = faceMetrics([]);
    for (const v of [none.fw, none.fh, none.r, none.eyeW]) expect(Number.isFinite(v)).toBe(true);
    expect(noFaceMetrics(1000, 500)).toMatchObject({ r: 200, fw: 200, fh: 100, eyeW: 80, chin: [500, 250] });
  });

  it('takes the iris from its rim points, or from the eye with a short record', () => {
    const P = face();
    const [l, r] = irisGeom(P, faceMetrics(P));
    expect(l).toEqual({ x: 150, y: 180, r: 1.05 * 12 });
    expect(r).toEqual({ x: 250, y: 180, r: 1.05 * 10 });
    const short = face(468);
    const [s] = irisGeom(short, faceMetrics(short));
    expect(s!.r).toBeCloseTo(0.36 * Math.hypot(short[33]![0] - short[133]![0], short[33]![1] - short[133]![1]), 6);
  });

  it('clamps bounding boxes into the image and keeps them at least 1 × 1', () => {
    const cases: [string, Pt[], number, number, number, ReturnType<typeof bboxOf>][] = [
      ['grown by pad, floored and ceiled', [[10.5, 20.2], [30.1, 40.9]], 2, 100, 100, { x: 8, y: 18, w: 25, h: 25 }],
      ['clamped at the edges', [[-5, -5], [120, 130]], 0, 100, 100, { x: 0, y: 0, w: 100, h: 100 }],
      ['wholly outside', [[150, 150], [160, 170]], 0, 100, 100, { x: 99, y: 99, w: 1, h: 1 }],
      ['no usable point', [[NaN, 1]], 3, 100, 100, { x: 0, y: 0, w: 1, h: 1 }],
    ];
    for (const [why, pts, pad, W, H, want] of cases) expect(bboxOf(pts, pad, W, H), why).toEqual(want);
  });
});

describe('landmark records', () => {
  const pts = (n: number, f = (i: number): unknown => [i, i]): unknown[] => Array.from({ length: n }, (_, i) => f(i));

  it('keeps a good server reply and scales it into the working image', () => {
    const m = fromServer({ found: true, points: pts(468), w: 1500, h: 1000 }) as FaceMesh;
    expect(m.found).toBe(true);
    const ctx = scaleMesh(m, 6000, 4000)!;
    expect(ctx.P[300]).toEqual([1200, 1200]);
    expect(ctx.P[10]).toEqual([40, 40]);
  });

  it('uses width/height when w/h are missing, and refuses frames and points that would give NaN', () => {
    expect((fromServer({ found: true, points: pts(478), width: 640, height: 480 }) as FaceMesh).w).toBe(640);
    const bad: [string, unknown][] = [
      ['zero frame', { found: true, points: pts(468), w: 0, h: 0 }],
      ['non-finite frame', { found: true, points: pts(468), w: Infinity, h: 10 }],
      ['NaN point', { found: true, points: pts(468, (i) => (i === 7 ? [NaN, 1] : [i, i])), w: 10, h: 10 }],
      ['null point', { found: true, points: pts(468, (i) => (i === 7 ? null : [i, i])), w: 10, h: 10 }],
      ['too few points', { found: true, points: pts(100), w: 10, h: 10 }],
      ['not an object', 'oops'],
    ];
    for (const [why, reply] of bad) expect(typeof fromServer(reply), why).toBe('string');
  });

  it('takes found false as a confirmed no-face', () => {
    expect(fromServer({ found: false })).toMatchObject({ found: false, noFace: true });
  });
});

describe('region gate', () => {
  const P = face();
  const M = faceMetrics(P);
  const W = 800;
  const H = 1000;
  const region = (x: number, y: number, w: number, h: number, v: number | ((i: number) => number) = 1): Region => ({
    box: { x, y, w, h },
    w: Float32Array.from({ length: w * h }, (_, i) => (typeof v === 'number' ? v : v(i))),
  });

  it('refuses the implausible regions and lets plausible ones through', () => {
    const cases: [string, string, Region | null, boolean][] = [
      ['hips below a head-and-shoulders frame: a 1-pixel-high box', 'hips', region(100, 999, 300, 1), false],
      ['hands covering the whole image', 'hands', region(0, 0, W, H), false],
      ['a closed mouth: teeth weights totalling 7', 'teeth', region(180, 300, 40, 12, (i) => (i === 0 ? 7 / 4 : 0)), false],
      ['null', 'lips', null, false],
      ['a box narrower than 8 pixels', 'lips', region(10, 10, 7, 40), false],
      ['arms whose weight lies on the face', 'arms', region(150, 150, 100, 100), false],
      ['weights not matching the box (operators would read past them)', 'lips', { box: { x: 0, y: 0, w: 20, h: 20 }, w: new Float32Array(10) }, false],
      ['a box reaching past the image', 'faceSkin', region(790, 10, 20, 20), false],
      ['NaN weights', 'lips', region(0, 0, 20, 20, NaN), false],
      ['lips of a real size', 'lips', region(170, 300, 60, 24, 0.6), true],
      ['arms beside the body', 'arms', region(0, 500, 200, 400, 0.8), true],
      ['the whole image for a region that is not a body part', 'all', region(0, 0, W, H), true],
    ];
    for (const [why, name, r, ok] of cases) expect(gateReason(name, r, P, M, W, H) === null, why).toBe(ok);
  });
});

describe('geometry helpers', () => {
  it('walks a chain in even steps of arc length', () => {
    const along = alongChain(
      [
        [0, 0],
        [10, 0],
        [10, 10],
      ],
      5,
    );
    expect(along.map((a) => a.p)).toEqual([
      [0, 0],
      [5, 0],
      [10, 0],
      [10, 5],
      [10, 10],
    ]);
  });

  it('tiles the frame so that any face up to a tenth of it lies wholly in one tile', () => {
    const tiles = tilesOf(1000, 600);
    expect(tiles).toHaveLength(9);
    for (let x = 0; x + 100 <= 1000; x += 50) {
      for (let y = 0; y + 60 <= 600; y += 30) {
        expect(tiles.some(([tx, ty, tw, th]) => x >= tx && x + 100 <= tx + tw && y >= ty && y + 60 <= ty + th), `${x},${y}`).toBe(true);
      }
    }
    for (const [x, y] of [
      [0, 0],
      [999, 599],
      [500, 300],
    ]) {
      expect(tiles.some(([tx, ty, tw, th]) => x! >= tx && x! < tx + tw && y! >= ty && y! < ty + th)).toBe(true);
    }
  });
});
