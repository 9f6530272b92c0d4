// A render worker: owns engine.wasm and the decoded bases of the photos being
// edited, so that neither the module's work nor decoding blocks the page.
// Pixels arrive and leave as transferred buffers; one job runs at a time, in
// the order the page sent them. With a peer (the page's second worker) large
// images are split by rows: see splitRow.
import * as E from './index';
import type { FrameParams, Reframed } from './protocol';
import { splitRow, type BaseInfo, type ImageOp, type ImageOperators, type MeasureOp, type MeasureOperators, type PeerMessage, type Reply, type Request, type Source } from './protocol';

interface Image {
  rgba: Uint8ClampedArray;
  width: number;
  height: number;
}

type ImageFn<K extends ImageOp> = (rgba: Uint8ClampedArray, w: number, h: number, p: ImageOperators[K], out?: Uint8ClampedArray) => Uint8ClampedArray;
const IMAGE: { [K in ImageOp]: ImageFn<K> } = {
  lightBake: E.lightBake,
  basic: E.basic,
  levels: E.levels,
  curve: E.curve,
  hsl: E.hsl,
  calibration: E.calibration,
  selective: E.selective,
  grade: E.grade,
  look: E.look,
  filterChain: E.filterChain,
  applyLut3: (rgba, w, h, p, out) => E.applyLut3(rgba, w, h, p.r, p.g, p.b, out),
  boxBlur: E.boxBlur,
  gaussianBlur: E.gaussianBlur,
  applyGains: E.applyGains,
  detail: (rgba, w, h, p, out) => E.structure('detail', rgba, w, h, p, out),
  grain: (rgba, w, h, p, out) => E.structure('grain', rgba, w, h, p, out),
  textureMerge: (rgba, w, h, p, out) => E.structure('textureMerge', rgba, w, h, p, out),
  lens: (rgba, w, h, p, out) => E.structure('lens', rgba, w, h, p, out),
  perspective: (rgba, w, h, p, out) => E.structure('perspective', rgba, w, h, p, out),
  recommendedLook: E.recommendedLook,
};

type MeasureFn<K extends MeasureOp> = (rgba: Uint8ClampedArray, w: number, h: number, p: MeasureOperators[K][0]) => MeasureOperators[K][1];
const MEASURE: { [K in MeasureOp]: MeasureFn<K> } = {
  autoWhiteBalance: (rgba, w, h) => E.autoWhiteBalance(rgba, w, h),
  eyedropperGains: (rgba, w, h, p) => E.eyedropperGains(rgba, w, h, p.x, p.y),
  levelsHistogram: E.levelsHistogram,
  panelHistogram: (rgba, w, h) => E.panelHistogram(rgba, w, h),
};

const PNG_OPS = new Set<string>(['lightBake', 'basic', 'levels', 'curve', 'hsl', 'calibration', 'selective', 'grade', 'look', 'detail', 'grain', 'lens', 'perspective', 'recommendedLook'] satisfies (keyof E.PngOperators)[]);

const bases = new Map<string, Image>();
let loaded: Promise<void> = Promise.reject(new Error('engine: not started'));
loaded.catch(() => {});

// ---- The other worker, when the page runs two.
let peer: MessagePort | null = null;
const mail = new Map<string, PeerMessage[]>();
const waiting = new Map<string, (m: PeerMessage) => void>();
// Buffers of lower halves the first worker is done with, for the next ones.
const spares: ArrayBuffer[] = [];

function listen(port: MessagePort): void {
  peer = port;
  port.onmessage = (ev: MessageEvent<PeerMessage>) => {
    const m = ev.data;
    if (m.tag === 'spare') {
      if (m.rgba && spares.length < 2) spares.push(m.rgba);
      return;
    }
    const w = waiting.get(m.tag);
    if (w) {
      waiting.delete(m.tag);
      w(m);
    } else mail.set(m.tag, [...(mail.get(m.tag) ?? []), m]);
  };
}

function fromPeer(tag: string): Promise<PeerMessage> {
  const queued = mail.get(tag);
  const m = queued?.shift();
  if (queued && !queued.length) mail.delete(tag);
  return m ? Promise.resolve(m) : new Promise((resolve) => waiting.set(tag, resolve));
}

function toPeer(m: PeerMessage): void {
  if (!peer) throw new Error('engine: no second worker');
  peer.postMessage(m, m.rgba ? [m.rgba] : []);
}

// A buffer for a result: the caller's, a spare, or a new one.
function destination(bytes: number, reuse: ArrayBuffer | undefined): Uint8ClampedArray {
  if (reuse && reuse.byteLength === bytes) return new Uint8ClampedArray(reuse);
  const i = spares.findIndex((b) => b.byteLength === bytes);
  if (i >= 0) return new Uint8ClampedArray(spares.splice(i, 1)[0]!);
  return new Uint8ClampedArray(bytes);
}

async function decode(src: ImageBitmap | Blob): Promise<Image> {
  const bmp = src instanceof Blob ? await createImageBitmap(src) : src;
  try {
    const { width, height } = bmp;
    if (!width || !height) throw new Error('engine: the image is empty');
    const ctx = new OffscreenCanvas(width, height).getContext('2d', { willReadFrequently: true });
    if (!ctx) throw new Error('engine: no 2D context in the worker');
    ctx.drawImage(bmp, 0, 0);
    return { rgba: ctx.getImageData(0, 0, width, height).data, width, height };
  } finally {
    bmp.close();
  }
}

function base(key: string): Image {
  const b = bases.get(key);
  if (!b) throw new Error(`engine: no base image "${key}"`);
  return b;
}

async function pixels(src: Source): Promise<Image> {
  if ('base' in src) {
    const b = base(src.base);
    if (!src.rows) return b;
    const [from, to] = src.rows;
    if (!Number.isInteger(from) || !Number.isInteger(to) || from < 0 || to > b.height || from >= to) throw new RangeError(`engine: rows ${from}..${to} of ${b.height}`);
    return { rgba: b.rgba.subarray(from * b.width * 4, to * b.width * 4), width: b.width, height: to - from };
  }
  if ('rgba' in src) {
    const { width, height } = src;
    if (src.rgba.byteLength !== width * height * 4) throw new RangeError(`engine: ${src.rgba.byteLength} bytes for a ${width}x${height} image`);
    return { rgba: new Uint8ClampedArray(src.rgba), width, height };
  }
  return decode('bitmap' in src ? src.bitmap : src.blob);
}

function render(op: ImageOp, img: Image, params: unknown, out: Uint8ClampedArray): Uint8ClampedArray {
  const fn = IMAGE[op] as ImageFn<ImageOp> | undefined;
  if (!fn) throw new Error(`engine: no operator "${String(op)}"`);
  return fn(img.rgba, img.width, img.height, params as never, out);
}

// The encoded bytes are copied once more into the Blob; a buffer kept for
// them between encodes would hold a photo's worth of memory for nothing.
function pngBlob(img: Image, op: ImageOp | undefined, params: unknown): Blob {
  let bytes: Uint8Array;
  if (!op) bytes = E.encodePng(img.rgba, img.width, img.height);
  else if (PNG_OPS.has(op)) bytes = E.renderPng(op as keyof E.PngOperators, img.rgba, img.width, img.height, params as never);
  else bytes = E.encodePng(render(op, img, params, destination(img.rgba.length, undefined)), img.width, img.height);
  return new Blob([bytes], { type: 'image/png' });
}

// The peer hears exactly once of every base, whatever happens here: it is
// waiting for this key before its next job.
async function setBase(key: string, src: Source): Promise<BaseInfo> {
  const tag = `base:${key}`;
  let told = !peer;
  try {
    const img = await pixels(src);
    // A view into someone else's buffer would pin all of it; bases own theirs.
    const own = img.rgba.byteOffset === 0 && img.rgba.byteLength === img.rgba.buffer.byteLength ? img : { ...img, rgba: img.rgba.slice() };
    bases.set(key, own);
    const split = peer ? splitRow(own.width, own.height) : 0;
    if (!told) {
      const lower = split ? own.rgba.slice(split * own.width * 4).buffer : undefined;
      told = true;
      toPeer({ tag, ...(lower ? { rgba: lower, width: own.width, height: own.height - split } : {}) });
    }
    return { width: own.width, height: own.height, split };
  } catch (e) {
    bases.delete(key);
    if (!told) toPeer({ tag, error: e instanceof Error ? e.message : String(e) });
    throw e;
  }
}

async function peerBase(key: string): Promise<null> {
  const m = await fromPeer(`base:${key}`);
  bases.delete(key);
  if (m.error) throw new Error(m.error);
  if (m.rgba) bases.set(key, { rgba: new Uint8ClampedArray(m.rgba), width: m.width!, height: m.height! });
  return null;
}

type Run = Extract<Request, { t: 'run' }>;

// The upper rows here, the lower rows from the peer, into one buffer. The
// peer always answers, so its half is taken even after a failure here.
async function runJoined(m: Run & { join: string }): Promise<[Uint8ClampedArray, number]> {
  let out: Uint8ClampedArray | null = null;
  let upperBytes = 0;
  let width = 0;
  let failed: unknown = null;
  try {
    const upper = await pixels(m.src);
    const whole = 'base' in m.src ? base(m.src.base) : upper;
    out = destination(whole.width * whole.height * 4, m.reuse);
    upperBytes = upper.rgba.length;
    width = upper.width;
    render(m.op, upper, m.params, out.subarray(0, upperBytes));
  } catch (e) {
    failed = e;
  }
  const lower = await fromPeer(m.join);
  try {
    if (failed) throw failed;
    if (!lower.rgba) throw new Error(lower.error ?? 'engine: the second worker sent nothing');
    if (upperBytes + lower.rgba.byteLength !== out!.length) throw new Error('engine: the halves do not make up the image');
    out!.set(new Uint8ClampedArray(lower.rgba), upperBytes);
    return [out!, width];
  } finally {
    // Its buffer goes back for the peer's next half.
    if (lower.rgba) toPeer({ tag: 'spare', rgba: lower.rgba });
  }
}

async function run(m: Run): Promise<[unknown, Transferable[]]> {
  if (m.toPeer) {
    // The peer waits for this half (or for why there is none).
    try {
      const img = await pixels(m.src);
      const r = render(m.op, img, m.params, destination(img.rgba.length, undefined));
      toPeer({ tag: m.toPeer, rgba: r.buffer, width: img.width, height: img.height });
    } catch (e) {
      toPeer({ tag: m.toPeer, error: e instanceof Error ? e.message : String(e) });
      throw e;
    }
    return [null, []];
  }
  let out: Uint8ClampedArray;
  let width: number;
  if (m.join) [out, width] = await runJoined(m as Run & { join: string });
  else {
    const img = await pixels(m.src);
    width = img.width;
    // Pixels handed over with the job are overwritten in place and sent back;
    // a base is shared by every job on it, so its results go elsewhere.
    out = render(m.op, img, m.params, 'base' in m.src ? destination(img.rgba.length, m.reuse) : img.rgba);
  }
  return [{ rgba: out.buffer, width, height: out.length / 4 / width }, [out.buffer]];
}

async function handle(m: Request): Promise<[unknown, Transferable[]]> {
  switch (m.t) {
    case 'init':
      if (m.peer) listen(m.peer);
      loaded = E.init(m.wasm);
      await loaded;
      return [null, []];
    case 'drop':
      if (m.key === null) bases.clear();
      else bases.delete(m.key);
      return [null, []];
    case 'setBase':
      return [await setBase(m.key, m.src), []];
    case 'peerBase':
      return [await peerBase(m.key), []];
  }
  await loaded;
  if (m.t === 'run') return run(m);
  if (m.t === 'frame') return [await reframed(m.src, m.frame), []];
  if (m.t === 'kernel') return kernel(m);
  if (m.t === 'crc') return [await blobCrc(m.blob), []];
  if (m.t === 'mask') {
    const img = m.src ? await pixels(m.src) : null;
    const w = E.faceMask(m.program, m.box, img);
    return [w, [w.buffer]];
  }
  const img = await pixels(m.src);
  if (m.t === 'png') return [pngBlob(img, m.op, m.params), []];
  const fn = MEASURE[m.op] as MeasureFn<MeasureOp> | undefined;
  if (!fn) throw new Error(`engine: no measure "${String(m.op)}"`);
  return [fn(img.rgba, img.width, img.height, m.params as never), []];
}

// Read as a stream: its small chunks die young, where slices of a few MiB
// each (a hundred photos' worth in one archive) pile up until a full
// collection and hold hundreds of MiB meanwhile.
async function blobCrc(blob: Blob): Promise<number> {
  const reader = blob.stream().getReader();
  let crc = 0;
  for (let r = await reader.read(); !r.done; r = await reader.read()) crc = E.crc32(r.value, crc);
  return crc;
}

// The box comes back in its own buffer, changed in place.
function kernel(m: Extract<Request, { t: 'kernel' }>): [unknown, Transferable[]] {
  const box = new Uint8ClampedArray(m.rgba);
  if (box.length !== m.width * m.height * 4) throw new RangeError(`engine: ${box.length} bytes for a ${m.width}x${m.height} box`);
  const c = m.call;
  let outcome: E.RsbOutcome = 'done';
  if (c.k === 'retouch') E.retouch(box, m.width, m.height, c.weights, c.steps, c.gate ?? 'none', box);
  else if (c.k === 'warp') E.warp(box, m.width, m.height, c.ops, box);
  else outcome = E.rsbWarp(box, m.width, m.height, c.ops, box).outcome;
  return [{ rgba: box.buffer, width: m.width, height: m.height, outcome }, [box.buffer]];
}

async function reframed(src: Source, frame: FrameParams): Promise<Reframed> {
  const img = await pixels(src);
  const r = E.reframePng(img.rgba, img.width, img.height, frame);
  return { blob: new Blob([r.png], { type: 'image/png' }), width: r.width, height: r.height };
}

const scope = self as unknown as { onmessage: ((ev: MessageEvent<Request>) => void) | null; postMessage(m: Reply, t: Transferable[]): void };

// One job at a time: a job's awaits (decoding, loading, the peer) must not
// let the next one overtake it.
let queue: Promise<void> = Promise.resolve();
scope.onmessage = (ev) => {
  const m = ev.data;
  queue = queue.then(async () => {
    try {
      const [value, transfer] = await handle(m);
      scope.postMessage({ id: m.id, ok: true, value }, transfer);
    } catch (e) {
      scope.postMessage({ id: m.id, ok: false, error: e instanceof Error ? e.message : String(e) }, []);
    }
  });
};
