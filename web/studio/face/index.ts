// Face landmarks and facial regions: puts the face names on ZT, gates the
// region table, starts the model a little after the page and keeps the
// landmarks tied to the frame they were found on.
import { on } from '../hooks';
import { cur } from '../state';
import { ZT } from '../surface';
import type { ImageRecord } from '../types';
import { toast } from '../ui/toast';
import { t } from '../../i18n';
import { ctxFor, dropFace } from './context';
import { installGate, refusals } from './gate';
import { LOAD_DELAY_MS, loadLandmarker } from './landmarker';
import { makeMask } from './mask';
import { ensureFaceMesh } from './mesh';
import { L, bboxOf, faceMetrics, idxPts, irisGeom, noFaceMetrics } from './metrics';
import { hideFaceOverlay, showFaceOverlay } from './overlay';
import { CATALOGUE } from './regions';
import type { FaceMesh } from './types';

/** Forgets the landmarks of a record (default: the open photo) after its frame changed. */
export function dropCache(rec?: ImageRecord): void {
  const im = rec ?? cur();
  if (!im) return;
  dropFace(im);
  framed.add(im);
}

/** The re-detect button: clear, detect again and say what came of it. */
export async function redetectFace(rec?: ImageRecord): Promise<FaceMesh | null> {
  const im = rec ?? cur();
  if (!im) return null;
  dropFace(im);
  toast(t('face.redetecting'));
  const m = await ensureFaceMesh(im, true);
  if (m.found) toast(t('face.redetected', { n: m.points.length }));
  else if (m.failed) toast(t('face.redetectFailed', { error: m.error || 'không rõ' }), 'err');
  else toast(t('face.noFaceHere'), 'err');
  return m;
}

// Records whose frame has changed at some step (crop, turn, flip, expand):
// moving through their history may cross that step, so their landmarks go.
const framed = new WeakSet<ImageRecord>();
const seen = new WeakMap<ImageRecord, { len: number; hi: number; blob: Blob }>();

function watchFrames(): void {
  on('photoShown', (im) => {
    if (!im) return;
    const was = seen.get(im);
    seen.set(im, { len: im.hist.length, hi: im.hi, blob: im.blob });
    if (!was || !framed.has(im) || was.blob === im.blob) return;
    // A new step on top keeps the frame it was made on; a move through the history may not.
    const committed = im.hist.length > was.len && im.hi === im.hist.length - 1;
    if (!committed) dropFace(im);
  });
}

let installed = false;

export function installFace(): void {
  if (installed) return;
  installed = true;
  Object.assign(ZT.REGION, CATALOGUE);
  installGate(ZT);
  Object.assign(ZT, {
    ensureFaceMesh,
    ctxFor,
    dropCache,
    redetectFace,
    L,
    idxPts,
    bboxOf,
    faceMetrics,
    noFaceMetrics,
    irisGeom,
    Mask: makeMask,
    regionRefusals: refusals,
    showFaceOverlay,
    hideFaceOverlay,
  });
  watchFrames();
  setTimeout(() => void loadLandmarker(), LOAD_DELAY_MS);
}
