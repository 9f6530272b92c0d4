// The effects table as data: ids, the wiring of existing controls, the
// regions rows ask for, and two-sided rows whose values of opposite sign give
// opposite strengths.
import { beforeAll, describe, expect, it, vi } from 'vitest';
import type { FxCtx, FxRow } from '../features/retouch/fx/row';

vi.mock('../engine/client', () => ({ engine: {} }));

let rows: FxRow[] = [];
let wiring: Readonly<Record<string, string>> = {};
let catalogue: Record<string, unknown> = {};

beforeAll(async () => {
  // The surface lives on window; the page's modules only read it when called.
  vi.stubGlobal('window', { localStorage: { getItem: () => null } });
  const [base, more, sliders, regions] = await Promise.all([
    import('../features/retouch/fx/table-base'),
    import('../features/retouch/fx/table-more'),
    import('../features/retouch/fx/sliders'),
    import('../studio/face/regions'),
  ]);
  rows = [...base.BASE_ROWS, ...more.MORE_ROWS];
  wiring = sliders.WIRING;
  catalogue = regions.CATALOGUE;
});

// A face in a 1000 x 800 frame with every landmark at a distinct place.
function ctx(): FxCtx {
  const P = Array.from({ length: 478 }, (_, i): [number, number] => [300 + (i % 40) * 10, 200 + Math.floor(i / 40) * 25]);
  const M = { eyeL: [420, 300], eyeR: [560, 305], eyeW: 140, fw: 330, fh: 420, r: 375, mouth: [490, 480], nose: [490, 400], chin: [490, 560] } as FxCtx['M'];
  return { box: { x: 100, y: 50, w: 800, h: 700 }, w: 800, h: 700, wh: 800, M, P, fc: { P, M, spots: [], profile: false }, W: 1000, H: 800, irises: [{ x: 420, y: 300, r: 20 }, { x: 560, y: 305, r: 20 }] };
}

describe('effects table', () => {
  it('has one row per id, and every panel row a group', () => {
    const ids = rows.map((r) => r.id);
    expect(ids.length).toBe(new Set(ids).size);
    expect(rows.filter((r) => r.pan && !r.grp).map((r) => r.id)).toEqual([]);
  });

  it('wires every existing control to a row that exists', () => {
    const ids = new Set(rows.map((r) => r.id));
    expect(Object.entries(wiring).filter(([, effect]) => !ids.has(effect))).toEqual([]);
  });

  it('names only regions of the catalogue or of the modules that provide them', () => {
    // Pet eyes come with the pet module, lid shapes and lash lines with the eye controls.
    const elsewhere = new Set(['petEyeL', 'petEyeR', 'petEyeAll', 'petIrisL', 'petIrisR', 'petIrisAll', 'eyelidShaped', 'lashLine', 'cupidBow']);
    expect(rows.filter((r) => !(r.region in catalogue) && !elsewhere.has(r.region)).map((r) => `${r.id}: ${r.region}`)).toEqual([]);
  });

  it('at 0 every kernel and warp is at zero strength', () => {
    const c = ctx();
    const bad = rows.filter((r) => r.ops!(0, c).some((op) => ('warp' in op ? op.warp.some((w) => w.k !== 0) : op.amount !== 0)));
    expect(bad.map((r) => r.id)).toEqual([]);
  });

  it('two-sided warps move the same points with opposite strengths at +1 and −1', () => {
    const c = ctx();
    const warps = rows.filter((r) => r.bi && r.warp);
    expect(warps.length).toBeGreaterThan(20);
    for (const r of warps) {
      const up = r.ops!(1, c).flatMap((op) => ('warp' in op ? op.warp : []));
      const down = r.ops!(-1, c).flatMap((op) => ('warp' in op ? op.warp : []));
      expect(up.length, r.id).toBeGreaterThan(0);
      expect(down.map((w) => ({ ...w, k: -w.k })), r.id).toEqual(up);
    }
  });

  it('pairs push inward toward the chin line, left operation right and right operation left', () => {
    const c = ctx();
    const P = c.P as [number, number][];
    P[98] = [460, 420];
    P[327] = [520, 420];
    const nose = rows.find((r) => r.id === 'nosewidth')!.ops!(1, c).flatMap((op) => ('warp' in op ? op.warp : []));
    const [left, right] = [...nose].sort((a, b) => a.cx - b.cx);
    expect(left!.dx).toBeGreaterThan(0);
    expect(right!.dx).toBeLessThan(0);
  });
});
