// The landmark record of an image: one shared detection per record, the
// local model first and the processing server only when the model cannot
// load. A found face and a confirmed no-face are kept on the record as
// `mesh`; a transient failure is handed back and never kept.
import type { ImageRecord } from '../types';
import { busyOff, busyOn } from '../ui/busy';
import { detect, LandmarkerUnavailable } from './landmarker';
import type { FaceMesh, Pt } from './types';

const SERVER_WAITS_MS = [700, 1400];

interface Flight {
  gen: number;
  job: Promise<FaceMesh>;
}
const flights = new WeakMap<ImageRecord, Flight>();
const generations = new WeakMap<ImageRecord, number>();

function gen(rec: ImageRecord): number {
  return generations.get(rec) ?? 0;
}

function record(found: boolean, points: Pt[], w: number, h: number, extra: Partial<FaceMesh> = {}): FaceMesh {
  return { found, points, w, h, width: w, height: h, profile: false, tris: [], spots: [], ...extra };
}

export function transient(error: string): FaceMesh {
  return record(false, [], 0, 0, { failed: true, error });
}

/** A kept result: a found face or a confirmed no-face. */
export function kept(rec: ImageRecord): FaceMesh | null {
  const m = rec.mesh as FaceMesh | undefined;
  return m && (m.found || m.noFace) ? m : null;
}

/**
 * The server's reply as a landmark record, or a reason to treat it as a
 * transient failure: a frame of no size or points that are not numbers would
 * turn every landmark into NaN once scaled.
 */
export function fromServer(j: unknown): FaceMesh | string {
  if (!j || typeof j !== 'object') return 'bad reply';
  const o = j as Record<string, unknown>;
  if (o.found !== true) return record(false, [], 0, 0, { noFace: true, source: 'server' });
  const size = (a: unknown, b: unknown): number => {
    const v = typeof a === 'number' && Number.isFinite(a) && a > 0 ? a : b;
    return typeof v === 'number' && Number.isFinite(v) && v > 0 ? v : 0;
  };
  const w = size(o.w, o.width);
  const h = size(o.h, o.height);
  if (!w || !h) return 'reply without a frame size';
  const raw = Array.isArray(o.points) ? o.points : [];
  const points: Pt[] = [];
  for (const p of raw) {
    const x = Array.isArray(p) ? p[0] : (p as { x?: unknown } | null)?.x;
    const y = Array.isArray(p) ? p[1] : (p as { y?: unknown } | null)?.y;
    if (typeof x !== 'number' || typeof y !== 'number' || !Number.isFinite(x) || !Number.isFinite(y)) return 'reply with unusable points';
    points.push([x, y]);
  }
  if (points.length < 468) return 'reply with too few points';
  const spots = Array.isArray(o.spots) ? (o.spots as FaceMesh['spots']).filter((s) => s && [s.x, s.y, s.r].every((v) => typeof v === 'number' && Number.isFinite(v))) : [];
  const tris = Array.isArray(o.tris) ? (o.tris as FaceMesh['tris']) : [];
  return record(true, points, w, h, { profile: o.profile === true, spots, tris, source: 'server' });
}

const sleep = (ms: number): Promise<void> => new Promise((r) => setTimeout(r, ms));

async function viaServer(blob: Blob): Promise<FaceMesh> {
  let error = 'không rõ';
  for (let attempt = 0; attempt <= SERVER_WAITS_MS.length; attempt++) {
    if (attempt) await sleep(SERVER_WAITS_MS[attempt - 1]!);
    try {
      const form = new FormData();
      form.append('file', blob, 'image.png');
      const r = await fetch('/face-mesh', { method: 'POST', body: form });
      if (!r.ok) {
        error = 'HTTP ' + r.status;
        continue;
      }
      const m = fromServer(await r.json());
      if (typeof m !== 'string') return m;
      error = m;
    } catch (e) {
      error = e instanceof Error ? e.message : String(e);
    }
  }
  return transient(error);
}

async function detectOnce(rec: ImageRecord): Promise<FaceMesh> {
  const blob = rec.blob;
  let bmp: ImageBitmap;
  try {
    bmp = await createImageBitmap(blob);
  } catch {
    return transient('ảnh không giải mã được');
  }
  try {
    const d = await detect(bmp, blob);
    const first = d.faces[0];
    if (!first) return record(false, [], bmp.width, bmp.height, { noFace: true, faces: 0, source: 'local' });
    return record(true, first, bmp.width, bmp.height, { faces: d.faces.length, source: 'local' });
  } catch (e) {
    if (e instanceof LandmarkerUnavailable) return viaServer(blob);
    return transient(e instanceof Error ? e.message : String(e));
  } finally {
    bmp.close();
  }
}

/**
 * The landmark record of the image; concurrent calls share one detection.
 * With `show`, the busy overlay covers a detection that has to run. Never rejects.
 */
export function ensureFaceMesh(rec: ImageRecord, show = false): Promise<FaceMesh> {
  const have = kept(rec);
  if (have) return Promise.resolve(have);
  // An overlay already on belongs to another operation: leave it to that one.
  if (show && !document.getElementById('ov')?.classList.contains('on')) {
    busyOn();
    const job = ensureFaceMesh(rec, false);
    void job.finally(() => busyOff());
    return job;
  }
  const g = gen(rec);
  const f = flights.get(rec);
  if (f && f.gen === g) return f.job;
  const job = detectOnce(rec)
    .catch((e: unknown) => transient(e instanceof Error ? e.message : String(e)))
    .then((m) => {
      // A frame change while detecting makes this answer stale: hand it back, keep nothing.
      if (gen(rec) === g && !m.failed) rec.mesh = m;
      if (flights.get(rec)?.job === job) flights.delete(rec);
      return m;
    });
  flights.set(rec, { gen: g, job });
  return job;
}

/** Forgets the record's landmarks and any detection in flight (its answer will not be kept). */
export function forgetMesh(rec: ImageRecord): void {
  generations.set(rec, gen(rec) + 1);
  flights.delete(rec);
  rec.mesh = undefined;
}
