import { describe, expect, it } from 'vitest';
import { handlesOf, moveHandle, type Handle, type LvRec } from '../features/color/levels-math';

const neutral = (): LvRec => ({ b: 0, w: 100, g: 100, o0: 0, o1: 100 });
const at255 = (p: number | undefined): number => Math.round(((p ?? 0) / 100) * 255);

describe('Levels widget: a handle dragged to a level, under the constraints', () => {
  const cases: { why: string; from?: Partial<LvRec>; hd: Handle; to: number; want: Partial<Record<'b' | 'w' | 'o0' | 'o1', number>>; gamma?: number }[] = [
    { why: 'black moves freely below white', hd: 'b', to: 40, want: { b: 40, w: 255 } },
    { why: 'black stops 2 below white', from: { w: (100 / 255) * 100 }, hd: 'b', to: 250, want: { b: 98 } },
    { why: 'white stops 2 above black', from: { b: (60 / 255) * 100 }, hd: 'w', to: 10, want: { w: 62 } },
    { why: 'levels outside 0..255 are clamped', hd: 'w', to: 400, want: { w: 255 } },
    { why: 'output low never passes output high', from: { o1: (90 / 255) * 100 }, hd: 'o0', to: 200, want: { o0: 90 } },
    { why: 'output high never passes output low', from: { o0: (90 / 255) * 100 }, hd: 'o1', to: 30, want: { o1: 90 } },
    // Midtone handle at a quarter of the span: M = (0.5 - 0.25) x 2 = 0.5, gamma 1 + 1.5 x 0.5.
    { why: 'the midtone handle a quarter up the span brightens (gamma 1.75)', hd: 'm', to: 63.75, want: {}, gamma: 175 },
    // Three quarters: M = -0.5, gamma 1 - 0.7 x 0.5.
    { why: 'three quarters up darkens (gamma 0.65)', hd: 'm', to: 191.25, want: {}, gamma: 65 },
    // Held at 2%: M = 0.96, gamma 1 + 1.5 x 0.96.
    { why: 'the midtone position is held inside 2%..98% of the span', hd: 'm', to: -50, want: {}, gamma: 244 },
  ];
  for (const c of cases) {
    it(c.why, () => {
      const r = { ...neutral(), ...c.from };
      moveHandle(r, c.hd, c.to);
      for (const [k, v] of Object.entries(c.want)) expect(at255(r[k as keyof LvRec])).toBe(v);
      if (c.gamma !== undefined) expect(r.g).toBe(c.gamma);
    });
  }

  it('a narrow span leaves the midtone alone; the midtone handle sits where its gamma puts it', () => {
    const r: LvRec = { ...neutral(), b: 50, w: 50 + (1.5 / 255) * 100, g: 100 };
    moveHandle(r, 'm', 0);
    expect(r.g).toBe(100);
    const h = handlesOf({ ...neutral(), g: 175 });
    expect(h.m).toBeCloseTo(63.75, 6);
  });
});
