// Records rebuilt from a stored session, in the shape an import gives them,
// with the stored original and current image as their history.
import type { ImageRecord } from '../types';
import { adoptKey, knownKey, type BlobRef, type Entry, type Session, type StoredSession } from './snapshot';

/** The stored value with its image keys turned back into blobs (a missing image becomes null). */
export function resolveImages(v: StoredSession, images: Map<string, Blob>): Session {
  const get = (r: BlobRef | null): Blob | null => {
    if (!r) return null;
    const b = images.get(r.k);
    if (!b) return null;
    adoptKey(b, r.k);
    return b;
  };
  return { ...v, anh: (v.anh || []).map((e) => ({ ...e, goc: get(e.goc), nay: get(e.nay) })) };
}

/** A file that carries the stored image's key, so that the next write does not store it again. */
function asFile(b: Blob, name: string): File {
  const f = new File([b], name, { type: b.type || 'image/jpeg' });
  const k = knownKey(b);
  if (k) adoptKey(f, k);
  return f;
}

export interface Rebuilt {
  records: ImageRecord[];
  missing: number;
  damaged: number;
}

/** Rebuilds one record; throws on an entry it cannot use. */
export function rebuildRecord(e: Entry): ImageRecord {
  const goc = e.goc!;
  const name = String(e.name);
  const original = asFile(goc, name);
  const hist: Blob[] = [original];
  if (e.nay) hist.push(asFile(e.nay, name));
  const hi = hist.length - 1;
  const histAdj: (Record<string, unknown> | null)[] = hist.map(() => null);
  const miscHist: (Record<string, unknown> | null)[] = hist.map(() => null);
  histAdj[hi] = e.histAdj ?? null;
  miscHist[hi] = e.miscHist ?? null;
  const blob = hist[hi]!;
  const url = URL.createObjectURL(blob);
  let origUrl = '';
  try {
    origUrl = URL.createObjectURL(original);
  } catch (err) {
    URL.revokeObjectURL(url);
    throw err;
  }
  const edited = !!e.edited;
  const im: ImageRecord = {
    file: original,
    name,
    hist,
    hi,
    histAdj,
    miscHist,
    blob,
    url,
    origUrl,
    score: e.score ?? null,
    // A batch that was running when the snapshot was taken is not running now.
    status: e.status === 'error' ? 'error' : null,
    edited,
    analysis: null,
    analyzing: false,
    rating: Math.max(0, Math.min(5, Math.round(Number(e.rating) || 0))),
  };
  if (e.miscVals) im.miscVals = e.miscVals;
  if (e.allVals) im._allVals = e.allVals;
  // The param layer's base: the newest image below the steps that only applied layer values.
  let k = hi;
  while (k > 0 && histAdj[k]) k--;
  im._layBase = hist[k]!;
  im._layOn = !!histAdj[hi];
  im.adjVals = histAdj[hi] ?? null;
  if (edited) {
    im._analyzed = true;
    im._autoDone = true;
  }
  return im;
}

/** Rebuilds every entry on its own: a bad entry is counted and the others go on. */
export function rebuildAll(s: Session): Rebuilt {
  const out: Rebuilt = { records: [], missing: 0, damaged: 0 };
  for (const e of s.anh || []) {
    if (!e || !e.goc) {
      out.missing++;
      continue;
    }
    try {
      out.records.push(rebuildRecord(e));
    } catch (err) {
      console.warn('[Norvan] a stored photo could not be rebuilt', err);
      out.damaged++;
    }
  }
  return out;
}

/** The restore message: all back, or what was lost and why. */
export function restoreMessage(n: number, missing: number, damaged: number): { text: string; ok: boolean } {
  if (!missing && !damaged) return { text: 'Đã khôi phục ' + n + ' ảnh từ phiên trước', ok: true };
  const lost: string[] = [];
  if (missing) lost.push(missing + ' ảnh không còn điểm ảnh (quá trần dung lượng lúc cất)');
  if (damaged) lost.push(damaged + ' ảnh đọc lại bị hỏng');
  return { text: 'Đã khôi phục ' + n + ' ảnh; ' + lost.join('; '), ok: false };
}
