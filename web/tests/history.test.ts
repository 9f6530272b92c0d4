import { describe, expect, it } from 'vitest';
import { HIST_MAX, jumpTarget, pushStep, stepAfter, type HistoryData } from '../studio/history/stack';

type H = HistoryData<string, string, string>;

function fresh(): H {
  return { hist: ['orig'], hi: 0, histAdj: [null], miscHist: [null], _tenBuoc: [undefined] };
}

/** Runs a little script: "e" edits, "u" undo, "r" redo, "jN" jump to step N. */
function run(script: string[]): H {
  const h = fresh();
  let n = 0;
  for (const op of script) {
    if (op === 'e') {
      n++;
      pushStep(h, 'e' + n, 'adj' + n, 'misc' + n);
      h._tenBuoc![h.hi] = 'label' + n;
    } else if (op === 'u' || op === 'r') {
      const to = stepAfter(h, op === 'u' ? -1 : 1);
      if (to !== null) h.hi = to;
    } else if (op.startsWith('j')) {
      const to = jumpTarget(h, Number(op.slice(1)));
      if (to !== null) h.hi = to;
    }
  }
  return h;
}

const times = (k: number, op: string): string[] => Array.from({ length: k }, () => op);

describe('edit history', () => {
  it.each([
    { why: 'one edit adds a step after the original', script: ['e'], hist: ['orig', 'e1'], hi: 1 },
    { why: 'undo moves back, keeps the step for redo', script: ['e', 'e', 'u'], hist: ['orig', 'e1', 'e2'], hi: 1 },
    { why: 'undo twice then an edit cuts the redo branch', script: ['e', 'e', 'e', 'u', 'u', 'e'], hist: ['orig', 'e1', 'e4'], hi: 2 },
    { why: 'undo stops at the original', script: ['e', 'u', 'u', 'u'], hist: ['orig', 'e1'], hi: 0 },
    { why: 'redo stops at the last step', script: ['e', 'r', 'r'], hist: ['orig', 'e1'], hi: 1 },
    { why: 'jump to step 2 of 5 then redo goes to step 3', script: [...times(5, 'e'), 'j2', 'r'], hist: ['orig', 'e1', 'e2', 'e3', 'e4', 'e5'], hi: 3 },
    { why: 'jump keeps the branch after it', script: [...times(3, 'e'), 'j0'], hist: ['orig', 'e1', 'e2', 'e3'], hi: 0 },
    { why: 'jump outside the history is ignored', script: ['e', 'j7', 'j-1', 'j0.5'], hist: ['orig', 'e1'], hi: 1 },
    { why: 'an edit at step 0 replaces every later step', script: ['e', 'e', 'j0', 'e'], hist: ['orig', 'e3'], hi: 1 },
  ])('$why', ({ script, hist, hi }) => {
    const h = run(script);
    expect(h.hist).toEqual(hist);
    expect(h.hi).toBe(hi);
    expect(h.histAdj).toHaveLength(h.hist.length);
    expect(h.miscHist).toHaveLength(h.hist.length);
    expect(h._tenBuoc).toHaveLength(h.hist.length);
  });

  it('24 edits fill the history to 25 entries with nothing lost', () => {
    const h = run(times(24, 'e'));
    expect(h.hist).toHaveLength(HIST_MAX);
    expect(h.hist[1]).toBe('e1');
  });

  it('the 25th edit drops the oldest edit from every array and keeps the original', () => {
    const h = run(times(25, 'e'));
    expect(h.hist).toHaveLength(25);
    expect(h.hist[0]).toBe('orig');
    expect(h.hist[1]).toBe('e2');
    expect(h.hist[24]).toBe('e25');
    expect(h.histAdj.slice(0, 2)).toEqual([null, 'adj2']);
    expect(h.miscHist.slice(0, 2)).toEqual([null, 'misc2']);
    expect(h._tenBuoc!.slice(0, 2)).toEqual([undefined, 'label2']);
    expect(h.hi).toBe(24);
  });

  it('40 edits still hold the original and the newest 24', () => {
    const h = run(times(40, 'e'));
    expect(h.hist).toEqual(['orig', ...Array.from({ length: 24 }, (_, k) => 'e' + (k + 17))]);
  });

  it('a record without step labels gets none and its arrays stay aligned', () => {
    const h: H = { hist: ['orig'], hi: 0, histAdj: [], miscHist: [] };
    pushStep(h, 'x', null, null);
    expect(h).toEqual({ hist: ['orig', 'x'], hi: 1, histAdj: [null, null], miscHist: [null, null] });
  });
});
