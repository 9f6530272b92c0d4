// The face context of a record for a working image of one size, and the
// body-skin masks asked of the server per image and size.
import type { ImageRecord } from '../types';
import { ensureFaceMesh, forgetMesh, kept } from './mesh';
import { faceMetrics } from './metrics';
import type { FaceContext, FaceMesh, Pt } from './types';

interface Cached {
  key: string;
  ctx: FaceContext | null;
}
const contexts = new WeakMap<ImageRecord, Cached>();
const skinMasks = new WeakMap<ImageRecord, Map<string, Promise<Blob | null>>>();

const sizeKey = (W: number, H: number): string => W + 'x' + H;

/** The landmark record scaled into a W × H working image. */
export function scaleMesh(m: FaceMesh, W: number, H: number): FaceContext | null {
  if (!m.found || !(m.w > 0) || !(m.h > 0)) return null;
  const kx = W / m.w;
  const ky = H / m.h;
  const P = m.points.map(([x, y]) => [x * kx, y * ky] as Pt);
  const kr = (kx + ky) / 2;
  return {
    P,
    M: faceMetrics(P),
    spots: m.spots.map((s) => ({ x: s.x * kx, y: s.y * ky, r: s.r * kr, k: s.k })),
    profile: m.profile,
  };
}

/**
 * The body-skin mask of the record's current image for this size, asked of
 * the server once (concurrent callers share the request); null when the
 * server has none (the skin colour test stands in).
 */
export function bodySkinMask(rec: ImageRecord, W: number, H: number): Promise<Blob | null> {
  let byKey = skinMasks.get(rec);
  if (!byKey) skinMasks.set(rec, (byKey = new Map()));
  const key = sizeKey(W, H);
  let p = byKey.get(key);
  if (!p) {
    const form = new FormData();
    form.append('file', rec.blob, 'image.png');
    p = fetch('/da-co-the', { method: 'POST', body: form })
      .then(async (r) => {
        if (!r.ok || !(r.headers.get('content-type') ?? '').includes('image')) throw new Error('HTTP ' + r.status);
        return await r.blob();
      })
      .catch((e: unknown) => {
        console.info('[Norvan] body-skin mask unavailable, using the skin colour test:', e instanceof Error ? e.message : e);
        return null;
      });
    byKey.set(key, p);
  }
  return p;
}

/** The body-skin mask already asked for this record and size, if any. */
export function pendingBodySkin(rec: ImageRecord, W: number, H: number): Promise<Blob | null> | null {
  return skinMasks.get(rec)?.get(sizeKey(W, H)) ?? null;
}

let retrying = false;

/** The face context for a W × H working image of the record, or null when it has no face. */
export async function ctxFor(rec: ImageRecord, W: number, H: number): Promise<FaceContext | null> {
  void bodySkinMask(rec, W, H);
  const key = sizeKey(W, H);
  const have = contexts.get(rec);
  if (have && have.key === key) return have.ctx;
  // Built for another size: the frame changed (crop, turn, expand).
  if (have) dropFace(rec);
  const m = await ensureFaceMesh(rec, false);
  const ctx = m.found ? scaleMesh(m, W, H) : null;
  // A transient failure is not an answer to keep.
  if (!m.failed) contexts.set(rec, { key, ctx });
  if (!ctx && !kept(rec)?.noFace && !retrying) {
    retrying = true;
    try {
      forgetMesh(rec);
      contexts.delete(rec);
      return await ctxFor(rec, W, H);
    } finally {
      retrying = false;
    }
  }
  return ctx;
}

/** Forgets the record's landmarks, face context and body-skin masks. */
export function dropFace(rec: ImageRecord): void {
  forgetMesh(rec);
  contexts.delete(rec);
  skinMasks.delete(rec);
}
