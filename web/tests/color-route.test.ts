import { describe, expect, it } from 'vitest';
import { sectionOf } from '../features/color/route';

describe('colour panel routing: a slider to its live section', () => {
  const cases: [string, string, boolean, string | null][] = [
    ['an HSL band goes by its class, whatever its id', 'cb-exp', true, 'hsl'],
    ['Basic by prefix', 'cb-dehaze', false, 'basic'],
    ['saturation belongs to Basic', 's-saturation', false, 'basic'],
    ['the light layer exposure is no live section', 's-exposure', false, null],
    ['level sliders', 'cm-lvg', false, 'levels'],
    ['detail sub-sliders before the distortion prefix', 'dt-sh-radius', false, 'detail'],
    ['detail, luminance', 'dt-lu-contrast', false, 'detail'],
    ['other dt- sliders are distortion', 'dt-rot', false, 'distortion'],
    ['grain', 'gr-size', false, 'grain'],
    ['lens midpoint', 'cm-lnm', false, 'lens'],
    ['selective', 'sc-k', false, 'selective'],
    ['calibration', 'cal-bs', false, 'calibration'],
    ['grading lightness', 'cgl-hi', false, 'grade'],
    ['grading balance', 'gd-balance', false, 'grade'],
    ['curve tone zones render on their own timer', 'cv-sh', false, null],
  ];
  it.each(cases)('%s', (_why, id, band, want) => expect(sectionOf(id, band)).toBe(want));
});
