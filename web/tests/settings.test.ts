import { describe, expect, it } from 'vitest';
import { NAMED_DEFAULTS, controlDefault, copyData, labelIdFor, neutralCurve, neutralLevels, neutralSelColour } from '../studio/settings/named';

describe('named controls', () => {
  it('has the 69 controls with their defaults', () => {
    expect(NAMED_DEFAULTS.size).toBe(69);
    expect(NAMED_DEFAULTS.get('s-radius')).toBe(12);
    expect(NAMED_DEFAULTS.get('s-clohue')).toBe(210);
    expect(NAMED_DEFAULTS.get('dt-lu-detail')).toBe(50);
    expect(NAMED_DEFAULTS.get('cb-exp')).toBe(0);
  });

  it.each([
    ['s-master', 'v-master'],
    ['s-radius', 'v-radius'],
    ['pf-slim', 'v-pf-slim'],
    ['cb-temp', 'v-cb-temp'],
    ['cgl-mid', null],
  ])('label of %s is %s', (id, want) => {
    expect(labelIdFor(id)).toBe(want);
  });

  it.each([
    ['written value wins', '35', '-100', '100', '35'],
    ['0 when within range', '', '-100', '100', '0'],
    ['the minimum when 0 is outside the range', '', '10', '50', '10'],
    ['0 with the browser default range', '', '', '', '0'],
  ])('control default: %s', (_why, written, min, max, want) => {
    expect(controlDefault(written, min, max)).toBe(want);
  });
});

describe('snapshot data', () => {
  it('neutral stores: identity curve, neutral levels, zero selective colour', () => {
    expect(neutralCurve().rgb).toEqual([0, 64, 128, 191, 255]);
    expect(neutralLevels().g).toEqual({ b: 0, w: 100, g: 100, o0: 0, o1: 100 });
    expect(Object.keys(neutralSelColour())).toHaveLength(9);
  });

  it('a stored copy does not follow later changes of the live store (round trip)', () => {
    const live = { _curve: neutralCurve(), 's-smooth': '40' };
    const stored = copyData(live);
    live._curve.rgb[2] = 200;
    live['s-smooth'] = '0';
    expect(stored._curve.rgb[2]).toBe(128);
    expect(stored['s-smooth']).toBe('40');
    expect(copyData(stored)).toEqual(stored);
  });
});
