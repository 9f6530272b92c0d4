import { describe, expect, it } from 'vitest';
import {
  adjFilterFactors,
  adjFilterStr,
  applyToneZones,
  curveInterp,
  gammaToMidtones,
  labReadout,
  levelHandleCurve,
  midtonesToGamma,
  previewSize,
  roundHalfAway,
  toneZoneBase,
  CURVE_INPUTS,
} from './tone-math';

describe('light filter', () => {
  it.each([
    ['all zero is the identity', {}, 'brightness(1) contrast(1) saturate(1)'],
    ['exposure and both tone sliders brighten', { exposure: 10, highlights: 20, shadows: 15 }, 'brightness(1.15) contrast(1) saturate(1)'],
    ['vibrance counts 0.6', { saturation: 10, vibrance: 50 }, 'brightness(1) contrast(1) saturate(1.4)'],
    ['negative factors clamp to 0', { exposure: -100, highlights: -100, shadows: -100, saturation: -100, vibrance: -100 }, 'brightness(0) contrast(1) saturate(0)'],
  ])('%s', (_why, p, want) => {
    expect(adjFilterStr(p)).toBe(want);
  });

  it('rounds a seventh to three decimals, half away from zero', () => {
    expect(adjFilterFactors({ shadows: 1 }).brightness).toBe(1.001);
    expect(roundHalfAway(-2.5)).toBe(-3);
    expect(roundHalfAway(2.5)).toBe(3);
  });

  it.each([
    ['small image keeps its size', [500, 300, 1000, 800, 1], { width: 500, height: 300 }],
    ['large image scales to the stage', [6000, 4000, 1000, 800, 1.5], { width: 1500, height: 1000 }],
    ['stage without size uses 640', [6000, 4000, 0, 0, 1], { width: 640, height: 427 }],
    ['clamped to 2048', [6000, 4000, 3000, 2000, 2], { width: 2048, height: 1365 }],
  ] as const)('preview size: %s', (_why, a, want) => {
    expect(previewSize(a[0], a[1], a[2], a[3], a[4])).toEqual(want);
  });
});

describe('levels and curves widgets', () => {
  it.each([
    [0, 100],
    [0.5, 175],
    [-0.5, 65],
    [1, 250],
    [-1, 30],
  ])('Midtones %d is gamma %d and back', (m, g) => {
    expect(midtonesToGamma(m)).toBe(g);
    expect(gammaToMidtones(g)).toBeCloseTo(m, 12);
  });

  it('interpolates on the fixed inputs and holds the last output beyond them', () => {
    expect(curveInterp(CURVE_INPUTS, [0, 64, 160, 191, 255], 96)).toBe(112);
    expect(curveInterp(CURVE_INPUTS, [0, 64, 160, 191, 255], 300)).toBe(255);
  });

  it('maps the mid handle to half level', () => {
    const p = levelHandleCurve(64, 128, 191);
    expect([p[0], p[1], p[3], p[4]]).toEqual([0, 0, 255, 255]);
    expect(Math.abs(p[2] - 128)).toBeLessThanOrEqual(1);
  });

  it('raises the shadow points by about 45 with Shadows +100', () => {
    const p = applyToneZones([0, 64, 128, 191, 255], { sh: 100 });
    expect(p[0]).toBe(46);
    expect(p[1]).toBe(110);
    expect(p[3]! - 191).toBeLessThanOrEqual(1);
    expect(toneZoneBase(p, { sh: 100 })[2]).toBeCloseTo(128, 0);
  });
});

describe('pixel readout', () => {
  it.each([
    [[255, 255, 255], { l: 100, a: 0, b: 0 }],
    [[0, 0, 0], { l: 0, a: 0, b: 0 }],
    [[255, 0, 0], { l: 53, a: 80, b: 67 }],
    [[0, 0, 255], { l: 32, a: 79, b: -108 }],
  ] as const)('Lab of %j', (rgb, want) => {
    expect(labReadout(rgb[0], rgb[1], rgb[2])).toEqual(want);
  });
});
