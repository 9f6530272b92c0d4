import { describe, expect, it } from 'vitest';
import { readParams, storeParams, type Upgrades } from './param-upgrades';
import { OPERATORS, packLightBake } from './schema.gen';

describe('stored parameter records', () => {
  it('are stored with the version of their table and read back as they were', () => {
    const stored = storeParams('lightBake', { exposure: 20, tint: -5 });
    expect(stored.v).toBe(OPERATORS.lightBake.version);
    expect(readParams(JSON.parse(JSON.stringify(stored)))).toEqual({ exposure: 20, tint: -5 });
  });

  it('go through each upgrade step in turn, and are refused when a step is missing or the version is newer', () => {
    // A made-up history: v1 had `bright`, v2 renamed it `exposure`, v3 halved tint.
    const upgrades: Upgrades = {
      lightBake: {
        1: ({ bright, ...rest }) => ({ ...rest, exposure: bright }),
        2: (p) => ({ ...p, tint: Number(p.tint ?? 0) / 2 }),
      },
    };
    const old = { op: 'lightBake' as const, v: 1, p: { bright: 30, tint: 10 } };
    const now = readParams(old, upgrades, 3);
    expect(now).toEqual({ exposure: 30, tint: 5 });
    expect(packLightBake(now).slice(0, 6)).toEqual([30, 0, 0, 0, 0, 5]);
    expect(() => readParams(old, { lightBake: { 2: upgrades.lightBake![2]! } }, 3)).toThrow(/version 1 have no upgrade/);
    expect(() => readParams({ ...old, v: 4 }, upgrades, 3)).toThrow(/version 4 cannot be read/);
    expect(() => readParams({ ...old, v: 0 }, upgrades, 3)).toThrow(RangeError);
  });
});
