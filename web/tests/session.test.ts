import { describe, expect, it } from 'vitest';
import { blobKey, fingerprint, nextInterval, storableLayer, takeSnapshot, type Entry } from '../studio/session/snapshot';
import { rebuildRecord, restoreMessage } from '../studio/session/rebuild';
import type { ImageRecord } from '../studio/types';

const bytes = (n: number, fill = 1): Blob => new Blob([new Uint8Array(n).fill(fill)], { type: 'image/png' });

function rec(over: Partial<ImageRecord> & { hist: Blob[] }): ImageRecord {
  const hi = over.hi ?? over.hist.length - 1;
  return {
    name: 'a.png',
    file: over.hist[0] as File,
    hi,
    histAdj: over.hist.map(() => null),
    miscHist: over.hist.map(() => null),
    blob: over.hist[hi]!,
    rating: 0,
    edited: hi > 0,
    score: null,
    status: null,
    ...over,
  } as ImageRecord;
}

const view = (lib: ImageRecord[]) => ({ lib, active: 0, mode: 'edit', curTool: 'color' });

describe('taking a snapshot', () => {
  it('stores images in library order while they fit the budget; later photos keep an entry without pixels', () => {
    const a = rec({ hist: [bytes(40), bytes(30)] });
    const b = rec({ hist: [bytes(50)] });
    const c = rec({ hist: [bytes(20)] });
    const { value, blobs } = takeSnapshot(view([a, b, c]), 100, new WeakSet());
    expect(value.anh.map((e) => [!!e.goc, !!e.nay, e.thieuAnh])).toEqual([
      [true, true, false],
      [false, false, true],
      [true, false, false],
    ]);
    expect([value.byte, value.soTran, value.soKhongCo, value.soThieuAnh, blobs.size]).toEqual([90, 1, 0, 1, 3]);
  });

  it('an image the database refused is left out and counted as having none', () => {
    const gone = bytes(10);
    const { value } = takeSnapshot(view([rec({ hist: [gone] })]), 1e9, new WeakSet([gone]));
    expect([value.anh[0]!.thieuAnh, value.soKhongCo]).toEqual([true, 1]);
  });

  it('the same blob keeps its key from one snapshot to the next, a new blob gets a new one', () => {
    const orig = bytes(10);
    const im = rec({ hist: [orig] });
    const first = takeSnapshot(view([im]), 1e9, new WeakSet()).value.anh[0]!.goc!.k;
    im.hist.push(bytes(12));
    im.hi = 1;
    const second = takeSnapshot(view([im]), 1e9, new WeakSet()).value.anh[0]!;
    expect(second.goc!.k).toBe(first);
    expect(second.nay!.k).not.toBe(first);
    expect(blobKey(orig)).toBe(first);
  });

  it.each([
    { why: 'no layer on the current step', histAdj: [null, null], want: null },
    { why: 'a layer straight on the original is kept', histAdj: [null, { exp: 20 }], want: { exp: 20 } },
    { why: 'layer steps stacked on the original are kept', histAdj: [null, { exp: 10 }, { exp: 20 }], want: { exp: 20 } },
    { why: 'a layer over a retouch step is dropped (its base would be lost)', histAdj: [null, null, { exp: 20 }], want: null },
  ])('layer values: $why', ({ histAdj, want }) => {
    expect(storableLayer({ hi: histAdj.length - 1, histAdj })).toEqual(want);
  });
});

describe('fingerprint and interval', () => {
  it('changes with size, step, rating and status, but reads no bytes', () => {
    const im = rec({ hist: [bytes(10), bytes(20)] });
    const base = fingerprint([im], 0);
    expect(fingerprint([{ ...im, hist: [im.hist[0]!, bytes(20, 9)] }], 0)).toBe(base);
    for (const change of [{ hist: [im.hist[0]!, bytes(21)] }, { hi: 0 }, { rating: 2 }, { status: 'error' as const }]) {
      expect(fingerprint([{ ...im, ...change }], 0)).not.toBe(base);
    }
    expect(fingerprint([im], -1)).not.toBe(base);
  });

  it.each([
    [0, 4000],
    [2000, 6000],
    [60000, 120000],
  ])('after a write of %i ms the next comes %i ms later', (last, want) => {
    expect(nextInterval(last)).toBe(want);
  });
});

describe('rebuilding a record', () => {
  const entry = (over: Partial<Entry> = {}): Entry => ({
    name: 'x.jpg',
    rating: 3,
    score: null,
    status: null,
    edited: true,
    miscVals: { 's-smooth': '40' },
    adjVals: null,
    allVals: null,
    histAdj: null,
    miscHist: null,
    goc: new Blob([new Uint8Array(8)]),
    nay: bytes(6),
    thieuAnh: false,
    ...over,
  });

  it('gives the import shape with [original, current], the original typed image/jpeg when it had no type', () => {
    const im = rebuildRecord(entry());
    expect([im.hist.length, im.hi, im.blob === im.hist[1], im.file === im.hist[0], im.file.type, im.file.name, im.rating, im.edited]).toEqual([2, 1, true, true, 'image/jpeg', 'x.jpg', 3, true]);
    expect([im.histAdj, im.miscHist.length, im.miscVals, im._autoDone]).toEqual([[null, null], 2, { 's-smooth': '40' }, true]);
  });

  it.each([
    { status: 'queued' as const, want: null },
    { status: 'processing' as const, want: null },
    { status: 'error' as const, want: 'error' },
  ])('a stored batch status "$status" comes back as $want', ({ status, want }) => {
    expect(rebuildRecord(entry({ status })).status).toBe(want);
  });

  it('a layer on the current step gets the original as its base and stays on', () => {
    const im = rebuildRecord(entry({ histAdj: { exp: 20 } }));
    expect([im._layBase === im.hist[0], im._layOn, im.adjVals]).toEqual([true, true, { exp: 20 }]);
  });
});

it.each([
  { n: 3, missing: 0, damaged: 0, want: 'Đã khôi phục 3 ảnh từ phiên trước' },
  { n: 2, missing: 1, damaged: 1, want: 'Đã khôi phục 2 ảnh; 1 ảnh không còn điểm ảnh (quá trần dung lượng lúc cất); 1 ảnh đọc lại bị hỏng' },
])('restore message for $n restored, $missing without pixels, $damaged damaged', ({ n, missing, damaged, want }) => {
  expect(restoreMessage(n, missing, damaged).text).toBe(want);
});
