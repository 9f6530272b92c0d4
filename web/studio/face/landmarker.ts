// The face-landmark model in the page: the face-mesh runtime shipped with the
// application under assets/mp/ (never the network), loaded once per page.
//
// What this runtime does and how we cope:
// - Its graph runs on WebGL only; without WebGL send() never settles. Loading
//   checks for WebGL first, and every run has a time-out that ends as a
//   transient failure.
// - It is a tracking model with no still-image mode: a photo sent after a
//   different one can come back empty. We reset() whenever the image differs
//   from the last one sent, and an empty answer is confirmed only after a
//   fresh run and a tiled pass (small faces in event photos are missed at
//   the model's input size).
// - It answers through one results listener, so all runs go through one
//   queue, one at a time.
// - It loads its graph and WebAssembly with fetch(), which the host's custom
//   scheme does not serve; XHR does, so fetches of our own assets/mp/ files
//   are answered from XHR.
import type { Pt } from './types';

interface NormalizedLandmark {
  x: number;
  y: number;
}
interface Results {
  multiFaceLandmarks?: NormalizedLandmark[][];
}
interface FaceMeshRuntime {
  setOptions(o: Record<string, unknown>): void;
  onResults(cb: (r: Results) => void): void;
  initialize(): Promise<void>;
  reset(): void;
  send(i: { image: HTMLCanvasElement }): Promise<void>;
}
type FaceMeshCtor = new (cfg: { locateFile: (file: string) => string }) => FaceMeshRuntime;

export const ASSET_DIR = 'assets/mp/';
/** How long after page start loading begins, so the first detection does not wait for it. */
export const LOAD_DELAY_MS = 4000;
const LOAD_TIMEOUT_MS = 90000;
/** The first run also compiles the graph's shaders; later runs take a fraction of it. */
const FIRST_RUN_TIMEOUT_MS = 60000;
const RUN_TIMEOUT_MS = 25000;
/** Long side of the image handed to the model; it works at 192–256 pixels anyway. */
const MODEL_SIDE = 1280;

/** Faces found in one image: each 478 points in natural pixels, the first face first. */
export interface Detection {
  faces: Pt[][];
}

/** Thrown by detect() when the model cannot be used at all (the server path takes over). */
export class LandmarkerUnavailable extends Error {}

let runtime: FaceMeshRuntime | null = null;
let loading: Promise<FaceMeshRuntime> | null = null;
let failure: string | null = null;
let everRan = false;

function assetUrl(file: string): string {
  return new URL(ASSET_DIR + file, document.baseURI).href;
}

function xhrBytes(url: string): Promise<ArrayBuffer> {
  return new Promise((resolve, reject) => {
    const x = new XMLHttpRequest();
    x.open('GET', url);
    x.responseType = 'arraybuffer';
    x.onload = () => {
      // Custom schemes report status 0 on success.
      if ((x.status === 0 || (x.status >= 200 && x.status < 300)) && x.response instanceof ArrayBuffer && x.response.byteLength > 0) resolve(x.response);
      else reject(new Error(`${url.slice(url.lastIndexOf('/') + 1)}: HTTP ${x.status}`));
    };
    x.onerror = () => reject(new Error(`${url.slice(url.lastIndexOf('/') + 1)}: not loaded`));
    x.send();
  });
}

let fetchShimmed = false;
function shimAssetFetch(): void {
  if (fetchShimmed) return;
  fetchShimmed = true;
  const prefix = assetUrl('');
  const inner = window.fetch.bind(window);
  window.fetch = (input: RequestInfo | URL, init?: RequestInit): Promise<Response> => {
    const raw = typeof input === 'string' ? input : input instanceof URL ? input.href : input.url;
    let href = '';
    try {
      href = new URL(raw, document.baseURI).href;
    } catch {
      /* not a URL of ours */
    }
    if (!href.startsWith(prefix)) return inner(input, init);
    return xhrBytes(href).then((bytes) => new Response(bytes, { status: 200, headers: { 'Content-Type': href.endsWith('.wasm') ? 'application/wasm' : 'application/octet-stream' } }));
  };
}

function hasWebGl(): boolean {
  try {
    const c = document.createElement('canvas');
    return !!(c.getContext('webgl2') ?? c.getContext('webgl'));
  } catch {
    return false;
  }
}

function loadScript(src: string): Promise<void> {
  return new Promise((resolve, reject) => {
    const s = document.createElement('script');
    s.src = src;
    s.async = true;
    s.onload = () => resolve();
    s.onerror = () => reject(new Error('face_mesh.js: not loaded'));
    document.head.appendChild(s);
  });
}

function withTimeout<T>(p: Promise<T>, ms: number, what: string): Promise<T> {
  let timer = 0;
  return Promise.race([
    p.finally(() => clearTimeout(timer)),
    new Promise<never>((_, reject) => {
      timer = window.setTimeout(() => reject(new Error(what)), ms);
    }),
  ]);
}

// The one results listener hands each answer to the run waiting for it.
let answer: ((r: Results) => void) | null = null;

async function create(): Promise<FaceMeshRuntime> {
  if (!hasWebGl()) throw new Error('no WebGL');
  shimAssetFetch();
  const w = window as unknown as { FaceMesh?: FaceMeshCtor };
  if (!w.FaceMesh) await loadScript(assetUrl('face_mesh.js'));
  if (!w.FaceMesh) throw new Error('face_mesh.js did not define FaceMesh');
  const fm = new w.FaceMesh({ locateFile: (file) => assetUrl(file) });
  fm.setOptions({ maxNumFaces: 5, refineLandmarks: true, minDetectionConfidence: 0.5, minTrackingConfidence: 0.5, selfieMode: false });
  fm.onResults((r) => {
    const a = answer;
    answer = null;
    a?.(r);
  });
  await withTimeout(fm.initialize(), LOAD_TIMEOUT_MS, 'the model did not start');
  return fm;
}

/** Starts loading the model (once); a failure is remembered for the page's life. Never rejects. */
export function loadLandmarker(): Promise<FaceMeshRuntime | null> {
  if (failure) return Promise.resolve(null);
  if (runtime) return Promise.resolve(runtime);
  loading ??= create().then(
    (fm) => (runtime = fm),
    (e: unknown) => {
      failure = e instanceof Error ? e.message : String(e);
      console.warn('[Norvan] face landmarker unavailable, using the server:', failure);
      throw e;
    },
  );
  return loading.catch(() => null);
}

/** Why the model cannot be used, once that is known. */
export function landmarkerFailure(): string | null {
  return failure;
}

export function landmarkerReady(): boolean {
  return runtime !== null;
}

let queue: Promise<unknown> = Promise.resolve();
let lastSent: object | null = null;
let hung = false;

/** One run of the model on a canvas; resolves to its faces in normalised coordinates. */
function runOnce(fm: FaceMeshRuntime, canvas: HTMLCanvasElement, token: object, fresh: boolean): Promise<NormalizedLandmark[][]> {
  const job = queue.then(async () => {
    // A run that never answered may have left the graph mid-frame.
    if (fresh || hung || token !== lastSent) fm.reset();
    lastSent = token;
    const got = new Promise<Results>((resolve) => {
      answer = resolve;
    });
    const limit = everRan ? RUN_TIMEOUT_MS : FIRST_RUN_TIMEOUT_MS;
    try {
      const sent = fm.send({ image: canvas });
      const r = await withTimeout(Promise.all([got, sent]).then(([res]) => res), limit, 'the face model did not answer in time');
      everRan = true;
      hung = false;
      return r.multiFaceLandmarks ?? [];
    } catch (e) {
      answer = null;
      hung = true;
      throw e;
    }
  });
  queue = job.catch(() => undefined);
  return job;
}

/** Draws part of the image at a size the model takes: [canvas, scale x, scale y]. */
function modelCanvas(img: ImageBitmap, sx: number, sy: number, sw: number, sh: number): HTMLCanvasElement {
  const k = Math.min(1, MODEL_SIDE / Math.max(sw, sh));
  const c = document.createElement('canvas');
  c.width = Math.max(1, Math.round(sw * k));
  c.height = Math.max(1, Math.round(sh * k));
  const g = c.getContext('2d');
  if (!g) throw new Error('no 2D canvas');
  g.imageSmoothingQuality = 'high';
  g.drawImage(img, sx, sy, sw, sh, 0, 0, c.width, c.height);
  return c;
}

function toPixels(face: NormalizedLandmark[], x0: number, y0: number, w: number, h: number): Pt[] {
  return face.map((p) => [x0 + p.x * w, y0 + p.y * h] as Pt);
}

/**
 * Overlapping tiles of the frame, three by three, each 40 % of each side: a
 * face up to a tenth of the frame lies wholly in one of them, enlarged 2.5
 * times for the model (which misses faces under about a tenth of its input).
 */
export function tilesOf(W: number, H: number): [number, number, number, number][] {
  const tw = Math.ceil(W * 0.4);
  const th = Math.ceil(H * 0.4);
  const out: [number, number, number, number][] = [];
  for (const fy of [0, 0.5, 1]) {
    for (const fx of [0, 0.5, 1]) out.push([Math.round((W - tw) * fx), Math.round((H - th) * fy), tw, th]);
  }
  return out;
}

/**
 * Faces in a decoded image at its natural size. An empty answer is confirmed
 * by a fresh run and a tiled pass before it is believed. Rejects with
 * LandmarkerUnavailable when the model cannot load, or with a transient error
 * (a time-out) that must not be remembered.
 */
export async function detect(img: ImageBitmap, token: object): Promise<Detection> {
  const fm = await loadLandmarker();
  if (!fm) throw new LandmarkerUnavailable(failure ?? 'face model unavailable');
  const W = img.width;
  const H = img.height;
  const whole = modelCanvas(img, 0, 0, W, H);
  let faces = await runOnce(fm, whole, token, false);
  if (!faces.length) faces = await runOnce(fm, whole, token, true);
  if (faces.length) return { faces: faces.map((f) => toPixels(f, 0, 0, W, H)) };
  for (const [x, y, w, h] of tilesOf(W, H)) {
    const tile = await runOnce(fm, modelCanvas(img, x, y, w, h), {}, true);
    if (tile.length) return { faces: tile.map((f) => toPixels(f, x, y, w, h)) };
  }
  return { faces: [] };
}
