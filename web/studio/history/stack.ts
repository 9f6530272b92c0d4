// The edit history of one record as plain data: the step arrays run in
// parallel, step 0 is the original and never leaves, and the list holds at
// most HIST_MAX entries. No DOM and no URLs here, so it is tested directly.

export const HIST_MAX = 25;

export interface HistoryData<B, A = unknown, M = unknown> {
  hist: B[];
  hi: number;
  histAdj: (A | null)[];
  miscHist: (M | null)[];
  _tenBuoc?: (string | undefined)[];
}

/** Keeps the parallel arrays as long as `hist` (older records may lack them). */
function align<B, A, M>(h: HistoryData<B, A, M>): void {
  const n = h.hist.length;
  while (h.histAdj.length < n) h.histAdj.push(null);
  while (h.miscHist.length < n) h.miscHist.push(null);
  if (h._tenBuoc) while (h._tenBuoc.length < n) h._tenBuoc.push(undefined);
}

/**
 * Pushes a new step: the redo branch after `hi` is cut, the step appended and,
 * past the cap, the oldest edit (index 1) removed from every array.
 */
export function pushStep<B, A, M>(h: HistoryData<B, A, M>, blob: B, adj: A | null, misc: M | null): void {
  align(h);
  const keep = h.hi + 1;
  h.hist.length = keep;
  h.histAdj.length = keep;
  h.miscHist.length = keep;
  if (h._tenBuoc) h._tenBuoc.length = keep;
  h.hist.push(blob);
  h.histAdj.push(adj);
  h.miscHist.push(misc);
  if (h._tenBuoc) h._tenBuoc.push(undefined);
  while (h.hist.length > HIST_MAX) {
    h.hist.splice(1, 1);
    h.histAdj.splice(1, 1);
    h.miscHist.splice(1, 1);
    if (h._tenBuoc) h._tenBuoc.splice(1, 1);
  }
  h.hi = h.hist.length - 1;
}

/** The step `hi` would move to for undo (-1), redo (+1), or null when there is none. */
export function stepAfter(h: { hist: unknown[]; hi: number }, d: -1 | 1): number | null {
  const n = h.hi + d;
  return n >= 0 && n < h.hist.length ? n : null;
}

/** A valid jump target, or null. */
export function jumpTarget(h: { hist: unknown[] }, i: number): number | null {
  return Number.isInteger(i) && i >= 0 && i < h.hist.length ? i : null;
}
