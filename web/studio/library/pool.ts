// Which records the film strip shows and batch work targets. Pure, tested directly.
import type { ImageRecord } from '../types';

export type RecordFilter = (im: ImageRecord) => boolean;

export function passesCulling(im: ImageRecord, filter: 'all' | 'keep' | 'drop'): boolean {
  if (filter === 'keep') return !!im.score && im.score.keep === true;
  if (filter === 'drop') return !!im.score && im.score.keep === false;
  return true;
}

/** Indices of the records that pass the collection filter, then the culling filter, then any extra filters. */
export function targetPool(lib: readonly ImageRecord[], filter: 'all' | 'keep' | 'drop', colFilter: string | null, extra: readonly RecordFilter[] = []): number[] {
  const out: number[] = [];
  lib.forEach((im, i) => {
    if (colFilter && !(im._cols || []).includes(colFilter)) return;
    if (!passesCulling(im, filter)) return;
    if (extra.some((f) => !f(im))) return;
    out.push(i);
  });
  return out;
}

/** The selected indices inside the pool, ascending; the whole pool when nothing is selected. */
export function batchTargetsOf(pool: readonly number[], sel: ReadonlySet<number>): number[] {
  if (sel.size === 0) return [...pool];
  return pool.filter((i) => sel.has(i));
}

/** The selection after record `i` left the library: `i` leaves, later indices move down. */
export function selAfterDelete(sel: ReadonlySet<number>, i: number): Set<number> {
  const out = new Set<number>();
  for (const s of sel) if (s < i) out.add(s);
  else if (s > i) out.add(s - 1);
  return out;
}

/** The selection after a record was inserted at `pos`: indices from `pos` move up. */
export function selAfterInsert(sel: ReadonlySet<number>, pos: number): Set<number> {
  const out = new Set<number>();
  for (const s of sel) out.add(s >= pos ? s + 1 : s);
  return out;
}

/** The open index after deleting `i` from a library that now holds `n` records. */
export function activeAfterDelete(active: number, i: number, n: number): number {
  if (n === 0) return -1;
  if (active === i) return Math.min(i, n - 1);
  return active > i ? active - 1 : active;
}

/** Wrapping navigation. */
export function navIndex(active: number, d: number, n: number): number {
  return (((active + d) % n) + n) % n;
}
