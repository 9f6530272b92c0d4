// The stored shape of a library and how it is taken from the records. Pure
// data work: no DOM and no database, so it is tested directly.
//
// Images are not inside the stored value: each one lives under its own key
// and the value names it. An image keeps its key for as long as the same
// blob object is in a record (blobs never change), so a write after one edit
// only adds the one new image.
import type { ImageRecord, NamedPart, PanelPart } from '../types';

export const FORMAT = 1;

/** A stored image: its key in the store, its size and type. */
export interface BlobRef {
  k: string;
  size: number;
  type: string;
}

export interface EntryOf<B> {
  name: string;
  rating: number;
  score: ImageRecord['score'];
  status: ImageRecord['status'];
  edited: boolean;
  miscVals: NamedPart | null;
  adjVals: Record<string, unknown> | null;
  allVals: PanelPart | null;
  histAdj: Record<string, unknown> | null;
  miscHist: NamedPart | null;
  goc: B | null;
  nay: B | null;
  thieuAnh: boolean;
}

export interface SessionOf<B> {
  v: number;
  ts: number;
  active: number;
  mode: string;
  curTool: string;
  soThieuAnh: number;
  soTran: number;
  soKhongCo: number;
  byte: number;
  anh: EntryOf<B>[];
}

/** The value under "current" (images as keys) and as read back (images as blobs). */
export type StoredSession = SessionOf<BlobRef>;
export type Session = SessionOf<Blob>;
export type Entry = EntryOf<Blob>;

// ---- blob keys -------------------------------------------------------------------

const keys = new WeakMap<Blob, string>();
let seq = 0;
const runId = Date.now().toString(36) + Math.random().toString(36).slice(2, 6);

export const BLOB_PREFIX = 'img:';

/** The store key of a blob: the one it was read under, or a new one for this blob object. */
export function blobKey(b: Blob): string {
  let k = keys.get(b);
  if (!k) {
    k = BLOB_PREFIX + runId + '-' + (++seq).toString(36);
    keys.set(b, k);
  }
  return k;
}

export function knownKey(b: Blob): string | undefined {
  return keys.get(b);
}

/** A blob read from the store (or a file made from one) keeps the key it was stored under. */
export function adoptKey(b: Blob, k: string): void {
  keys.set(b, k);
}

// ---- taking a snapshot -----------------------------------------------------------

export interface LibraryView {
  lib: ImageRecord[];
  active: number;
  mode: string;
  curTool: string;
}

export interface Taken {
  value: StoredSession;
  /** Every image the value names, by key. */
  blobs: Map<string, Blob>;
}

/**
 * The param-layer values worth keeping for the current step. Only two images
 * are stored, so a restored layer always gets the original as its base; a
 * layer that sat on a later step (a light layer over a retouch) would then
 * drop that step at the next slider move. Such a layer is kept flat instead.
 */
export function storableLayer(im: Pick<ImageRecord, 'hi' | 'histAdj'>): Record<string, unknown> | null {
  const top = im.histAdj[im.hi] ?? null;
  if (!top) return null;
  let k = im.hi;
  while (k > 0 && im.histAdj[k]) k--;
  return k === 0 ? top : null;
}

/**
 * The stored value of the library. Images go in library order while the
 * running total stays within `budget`; past it an entry keeps its values but
 * no pixels. `unreadable` holds images that could not be stored before
 * (their entries are kept without pixels too).
 */
export function takeSnapshot(view: LibraryView, budget: number, unreadable: WeakSet<Blob>, now = Date.now()): Taken {
  const blobs = new Map<string, Blob>();
  const ref = (b: Blob): BlobRef => {
    const k = blobKey(b);
    blobs.set(k, b);
    return { k, size: b.size, type: b.type };
  };
  let total = 0;
  let soTran = 0;
  let soKhongCo = 0;
  const anh = view.lib.map((im, i): EntryOf<BlobRef> => {
    const original: Blob | undefined = im.hist[0] ?? im.file;
    const current: Blob | undefined = im.hist[im.hi] ?? im.blob ?? original;
    const entry: EntryOf<BlobRef> = {
      name: im.name || 'anh_' + (i + 1),
      rating: im.rating || 0,
      score: im.score ?? null,
      status: im.status ?? null,
      edited: !!im.edited,
      miscVals: im.miscVals ?? null,
      adjVals: im.adjVals ?? null,
      allVals: im._allVals ?? null,
      histAdj: storableLayer(im),
      miscHist: im.miscHist[im.hi] ?? null,
      goc: null,
      nay: null,
      thieuAnh: true,
    };
    if (!original || unreadable.has(original) || (current && unreadable.has(current))) {
      soKhongCo++;
      return entry;
    }
    const differs = !!current && current !== original;
    const size = original.size + (differs ? current.size : 0);
    if (total + size > budget) {
      soTran++;
      return entry;
    }
    total += size;
    entry.goc = ref(original);
    if (differs) entry.nay = ref(current);
    entry.thieuAnh = false;
    return entry;
  });
  const value: StoredSession = {
    v: FORMAT,
    ts: now,
    active: view.active,
    mode: view.mode,
    curTool: view.curTool,
    soThieuAnh: soTran + soKhongCo,
    soTran,
    soKhongCo,
    byte: total,
    anh,
  };
  return { value, blobs };
}

/** The keys of the images a stored value names. */
export function referencedKeys(v: SessionOf<BlobRef> | null | undefined): Set<string> {
  const out = new Set<string>();
  for (const e of v?.anh ?? []) {
    if (e.goc) out.add(e.goc.k);
    if (e.nay) out.add(e.nay.k);
  }
  return out;
}

/** Cheap change detection: no image bytes are read, only sizes. */
export function fingerprint(lib: ImageRecord[], active: number): string {
  const parts: string[] = [String(active), String(lib.length)];
  for (const im of lib) {
    const cur = im.hist[im.hi] ?? im.blob;
    parts.push(im.name + '\u0001' + im.hi + '\u0001' + (cur ? cur.size : -1) + '\u0001' + im.rating + '\u0001' + (im.edited ? 1 : 0) + '\u0001' + (im.status ?? ''));
  }
  return parts.join('\u0002');
}

/** The write interval after a write that took `lastMs`. */
export function nextInterval(lastMs: number): number {
  return Math.max(4000, Math.min(120000, 3 * lastMs));
}
