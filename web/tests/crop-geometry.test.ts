import { describe, expect, it } from 'vitest';
import { angleLabel, applyRatio, clampBox, composeAt, composeRect, dragHandle, presetName, subjectBox, turnBox, wrapAngle } from '../features/croprot/geometry';

const px = (b: { x: number; y: number; w: number; h: number }, W: number, H: number): number[] => [b.x * W, b.y * H, b.w * W, b.h * H].map((v) => Math.round(v * 1000) / 1000);

describe('crop box', () => {
  it('a ratio shrinks the longer side and holds the corner opposite the dragged one', () => {
    const b = { x: 0.1, y: 0.1, w: 0.8, h: 0.5 };
    // 6000 x 4000: 4800 x 2000 px; 1:1 makes it 2000 x 2000.
    expect(px(applyRatio(b, 1, 6000, 4000, 'se'), 6000, 4000)).toEqual([600, 400, 2000, 2000]);
    expect(px(applyRatio(b, 1, 6000, 4000, 'nw'), 6000, 4000)).toEqual([3400, 400, 2000, 2000]);
    expect(px(applyRatio(b, 1, 6000, 4000, 'e'), 6000, 4000)).toEqual([2000, 400, 2000, 2000]);
    // Already at the ratio: untouched.
    expect(applyRatio(b, 2.4, 6000, 4000)).toEqual(b);
  });

  it('handles keep the smallest side and the frame; the box is clamped inside', () => {
    const b = { x: 0.2, y: 0.2, w: 0.3, h: 0.3 };
    const shrunk = dragHandle(b, 'e', -1, 0);
    expect(shrunk.w).toBeCloseTo(0.02, 9);
    expect(dragHandle(b, 'nw', -1, -1)).toEqual({ x: 0, y: 0, w: 0.5, h: 0.5 });
    expect(clampBox({ x: 0.9, y: -1, w: 0.5, h: 2 })).toEqual({ x: 0.5, y: 0, w: 0.5, h: 1 });
    expect(clampBox({ x: NaN, y: 0, w: NaN, h: 0.5 })).toEqual({ x: 0, y: 0, w: 1, h: 0.5 });
  });

  it('turning the image carries the box centre round and swaps the frame on a quarter turn', () => {
    // A 600 x 400 box left of centre on 6000 x 4000; a quarter turn puts it above centre on 4000 x 6000.
    const b = { x: 0.2, y: 0.45, w: 0.1, h: 0.1 };
    const t = turnBox(b, 6000, 4000, 0, 90);
    expect(px(t, 4000, 6000)).toEqual([1700, 1300, 600, 400]);
    expect(px(turnBox(b, 6000, 4000, 0, 720), 6000, 4000)).toEqual(px(b, 6000, 4000));
  });

  it('the cut goes back only while it still fits the rectangle it came from (within a pixel)', () => {
    const rect = { x: 0.25, y: 0.1, w: 0.5, h: 0.5 };
    expect(composeAt(rect, 600, 400, 300, 200)).toEqual({ x: 150, y: 40 });
    expect(composeAt(rect, 600, 400, 301, 199)).toEqual({ x: 150, y: 40 });
    expect(composeAt(rect, 600, 400, 600, 400)).toBeNull(); // undone past the crop
    expect(composeAt(rect, 600, 400, 200, 300)).toBeNull(); // turned since
    expect(composeRect({ x: 0.1, y: 0.2, w: 0.5, h: 0.5 }, { x: 0.5, y: 0, w: 0.5, h: 1 })).toEqual({ x: 0.35, y: 0.2, w: 0.25, h: 0.5 });
  });
});

describe('angle display', () => {
  it.each([
    [0, 0, '0.00'],
    [46, -44, '-44.00'],
    [720, 0, '0.00'],
    [-45, -45, '-45.00'],
    [181, 1, '1.00'],
    [-0.001, -0.001, '0.00'],
  ])('%s degrees shows %s', (a, wrapped, label) => {
    expect(wrapAngle(a)).toBeCloseTo(wrapped, 9);
    expect(angleLabel(a)).toBe(label);
  });
});

describe('presets and subject', () => {
  it('names a preset by the reduced ratio', () => {
    expect(presetName(1920, 1080)).toBe('16:9');
    expect(presetName(5013, 3760)).toBe('5013:3760');
  });

  it('frames the subject with a tenth of its size on each side, or nothing', () => {
    const W = 100;
    const H = 50;
    const a = new Uint8Array(W * H);
    for (let y = 10; y <= 30; y++) for (let x = 40; x <= 60; x++) a[y * W + x] = 200;
    expect(px(subjectBox(a, W, H)!, W, H)).toEqual([37.9, 7.9, 25.2, 25.2]);
    expect(subjectBox(new Uint8Array(W * H), W, H)).toBeNull();
  });
});
