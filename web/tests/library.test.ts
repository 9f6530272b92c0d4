import { describe, expect, it } from 'vitest';
import { activeAfterDelete, batchTargetsOf, navIndex, selAfterDelete, selAfterInsert, targetPool } from '../studio/library/pool';
import type { ImageRecord } from '../studio/types';

const rec = (over: Partial<ImageRecord> = {}): ImageRecord => ({ score: null, _cols: [], ...over }) as ImageRecord;

describe('library index rules', () => {
  it.each([
    { why: 'deleting the open photo opens the next', active: 1, i: 1, n: 3, want: 1 },
    { why: 'deleting the open last photo opens the new last', active: 3, i: 3, n: 3, want: 2 },
    { why: 'deleting the only photo leaves none open', active: 0, i: 0, n: 0, want: -1 },
    { why: 'an open photo after the deleted one keeps open, one lower', active: 3, i: 1, n: 3, want: 2 },
    { why: 'an open photo before the deleted one is untouched', active: 0, i: 2, n: 3, want: 0 },
  ])('$why', ({ active, i, n, want }) => {
    expect(activeAfterDelete(active, i, n)).toBe(want);
  });

  it('selection of 1, 3 and 4 after deleting 2 (0-based 0, 2, 3 after deleting 1)', () => {
    expect([...selAfterDelete(new Set([0, 2, 3]), 1)].sort()).toEqual([0, 1, 2]);
  });

  it('the deleted index leaves the selection', () => {
    expect([...selAfterDelete(new Set([1, 4]), 1)]).toEqual([3]);
  });

  it('inserting shifts the selection from the insertion point up', () => {
    expect([...selAfterInsert(new Set([0, 1, 3]), 1)].sort()).toEqual([0, 2, 4]);
  });

  it.each([
    [4, 1, 5, 0],
    [0, -1, 5, 4],
    [2, 1, 5, 3],
    [0, 1, 1, 0],
  ])('nav from %i by %i in %i photos → %i', (a, d, n, want) => {
    expect(navIndex(a, d, n)).toBe(want);
  });
});

describe('target pool and batch targets', () => {
  const lib = [
    rec({ score: { keep: true } }),
    rec({ score: { keep: false }, _cols: ['Cưới'] }),
    rec({ _cols: ['Cưới'] }),
    rec({ score: { keep: true }, _cols: ['Cưới'] }),
  ];

  it.each([
    { why: 'no filter: everything', filter: 'all' as const, col: null, want: [0, 1, 2, 3] },
    { why: 'keep verdicts only', filter: 'keep' as const, col: null, want: [0, 3] },
    { why: 'drop verdicts only; unscored photos are neither', filter: 'drop' as const, col: null, want: [1] },
    { why: 'collection first, then culling', filter: 'keep' as const, col: 'Cưới', want: [3] },
  ])('$why', ({ filter, col, want }) => {
    expect(targetPool(lib, filter, col)).toEqual(want);
  });

  it('extra strip filters narrow the pool', () => {
    expect(targetPool(lib, 'all', null, [(im) => !im.score])).toEqual([2]);
  });

  it('batch targets: the whole pool when nothing is selected, else the selected ones in the pool, ascending', () => {
    expect(batchTargetsOf([0, 2, 3], new Set())).toEqual([0, 2, 3]);
    expect(batchTargetsOf([0, 2, 3], new Set([3, 1, 0]))).toEqual([0, 3]);
  });
});
