// The page's door to the engine: every operator runs in the render workers,
// on a base image cached there per record (or on pixels handed over with the
// call). Pixels move by transfer: an array handed to these functions is
// detached afterwards, and each result is a buffer of the caller's own.
import { WorkerLink, type Body } from './link';
import { ROW_EXACT, type BaseInfo, type ImageOp, type ImageOperators, type KernelCall, type KernelResult, type MeasureOp, type MeasureOperators, type Rgba, type Rows, type Source } from './protocol';

export type { FrameParams, Reframed } from './protocol';
import type { FrameParams, Reframed } from './protocol';
export type { BaseInfo, ImageOp, ImageOperators, KernelCall, KernelResult, MeasureOp, MeasureOperators, Rgba, Size } from './protocol';
export { ROW_EXACT } from './protocol';

/** Raw RGBA8 pixels (an ImageData fits). */
export interface Pixels {
  data: Uint8ClampedArray;
  width: number;
  height: number;
}

/** What a base or an encode can be made from; blobs are decoded in the worker. */
export type ImageInput = Pixels | Blob | ImageBitmap | HTMLCanvasElement | OffscreenCanvas;

export interface RunOptions {
  /**
   * Jobs with the same key supersede each other: a newer one rejects the
   * older with a superseded error at once, and an older one not yet started
   * never runs (live sliders render only the latest position).
   */
  key?: string;
  /** A buffer of a previous result, of the same size, to receive this one. */
  reuse?: Uint8ClampedArray;
  /** Only these rows of the base. */
  rows?: Rows;
}

const SUPERSEDED = 'engine: superseded by a newer job';

/** True for the rejection of a job that a newer one of the same key replaced. */
export function isSuperseded(e: unknown): boolean {
  return e instanceof Error && e.message === SUPERSEDED;
}

interface Lane {
  /** A job of this key is in the worker (possibly already rejected). */
  busy: boolean;
  running: ((e: Error) => void) | null;
  waiting: { go: () => void; reject: (e: Error) => void } | null;
}

const keys = new WeakMap<object, string>();
let keyCount = 0;
/** A stable base key for an object (a library record) for as long as it lives. */
export function recordKey(o: object): string {
  let k = keys.get(o);
  if (!k) keys.set(o, (k = `r${++keyCount}`));
  return k;
}

function whole(p: Pixels): boolean {
  return p.data.byteOffset === 0 && p.data.byteLength === p.data.buffer.byteLength;
}

async function toSource(img: ImageInput): Promise<[Exclude<Source, { base: string }>, Transferable[]]> {
  if (img instanceof Blob) return [{ blob: img }, []];
  if (typeof ImageBitmap !== 'undefined' && img instanceof ImageBitmap) return [{ bitmap: img }, [img]];
  if ((typeof HTMLCanvasElement !== 'undefined' && img instanceof HTMLCanvasElement) || (typeof OffscreenCanvas !== 'undefined' && img instanceof OffscreenCanvas)) {
    // Reading a 2D canvas here costs one readback; a snapshot read in the
    // worker costs a draw and a readback there, about twice the time to the
    // finished PNG at 24 MP. Other canvases (WebGL) can only be snapshotted.
    const ctx = img.getContext('2d') as CanvasRenderingContext2D | OffscreenCanvasRenderingContext2D | null;
    if (ctx) {
      const data = ctx.getImageData(0, 0, img.width, img.height).data;
      return [{ rgba: data.buffer, width: img.width, height: img.height }, [data.buffer]];
    }
    const bmp = await createImageBitmap(img);
    return [{ bitmap: bmp }, [bmp]];
  }
  const p = img as Pixels;
  const data = whole(p) ? p.data : p.data.slice();
  return [{ rgba: data.buffer, width: p.width, height: p.height }, [data.buffer]];
}

export interface EngineOptions {
  /** The worker's script; default render-worker.js beside the page. */
  workerUrl?: string;
  /** The module; default engine.wasm beside the page. */
  wasmUrl?: string;
  /**
   * Two (the default) splits row-exact work on large bases between two
   * workers; on two cores that is about twice as fast (`make bench`).
   */
  workers?: 1 | 2;
}

/** How long the workers may take to load the module before they count as failed. */
const LOAD_TIMEOUT_MS = 30000;

export class RenderEngine {
  private readonly links: WorkerLink[];
  private readonly wasmUrl: string;
  private loaded: Promise<void> | null = null;
  private readonly bases = new Map<string, BaseInfo>();
  private readonly lanes = new Map<string, Lane>();
  // Result buffers nobody holds any more (superseded or released), for the next results.
  private readonly spares: ArrayBuffer[] = [];
  private joins = 0;

  constructor(opts: EngineOptions = {}) {
    const base = typeof document !== 'undefined' ? document.baseURI : self.location.href;
    const url = new URL(opts.workerUrl ?? 'render-worker.js', base).href;
    this.wasmUrl = new URL(opts.wasmUrl ?? 'engine.wasm', base).href;
    this.links = Array.from({ length: opts.workers ?? 2 }, () => new WorkerLink(url, (m) => this.fail(m)));
  }

  /** Starts the workers and loads the module (once); rejects with a short message when that fails. */
  ready(): Promise<void> {
    if (!this.loaded) {
      const ch = this.links.length > 1 ? new MessageChannel() : null;
      const ports = ch ? [ch.port1, ch.port2] : [];
      const loads = this.links.map((l, i) => {
        const port = ports[i];
        const init: Body = { t: 'init', wasm: this.wasmUrl, ...(port ? { peer: port } : {}) };
        return l.start(init, port ? [port] : []);
      });
      let timer = 0;
      const timeout = new Promise<never>((_, reject) => {
        timer = self.setTimeout(() => reject(new Error('engine: the render worker did not start')), LOAD_TIMEOUT_MS);
      });
      const loading: Promise<void> = Promise.race([Promise.all(loads), timeout]).then(
        () => self.clearTimeout(timer),
        (e: Error) => {
          self.clearTimeout(timer);
          if (this.loaded === loading) this.fail(e.message);
          throw e;
        },
      );
      this.loaded = loading;
    }
    return this.loaded;
  }

  /** Decodes or takes `img` as the base of `key`, replacing any earlier one; its size and split row. */
  async setBase(key: string, img: ImageInput): Promise<BaseInfo> {
    this.bases.delete(key);
    const [src, transfer] = await toSource(img);
    await this.ready();
    const [first, second] = this.links;
    const [info] = await Promise.all([
      first!.send<BaseInfo>({ t: 'setBase', key, src }, transfer),
      ...(second ? [second.send<null>({ t: 'peerBase', key })] : []),
    ]);
    this.bases.set(key, info as BaseInfo);
    return info as BaseInfo;
  }

  /** Forgets the base of `key`, or every base. */
  dropBase(key?: string): void {
    if (key === undefined) this.bases.clear();
    else this.bases.delete(key);
    for (const l of this.links) if (l.running) l.send({ t: 'drop', key: key ?? null }).catch(() => {});
  }

  /** Runs an operator on the base of `key`. */
  run<K extends ImageOp>(op: K, key: string, params: ImageOperators[K], opts: RunOptions = {}): Promise<Rgba> {
    const [first, second] = this.links;
    return this.lane(opts.key, async () => {
      await this.ready();
      const info = this.bases.get(key);
      let reuse = opts.reuse && whole({ data: opts.reuse, width: 0, height: 0 }) ? opts.reuse.buffer : undefined;
      if (!reuse && info && !opts.rows) reuse = this.spare(info.width * info.height * 4);
      const keep = reuse ? [reuse] : [];
      const base = { base: key, ...(opts.rows ? { rows: opts.rows } : {}) };
      let r: { rgba: ArrayBuffer; width: number; height: number };
      if (second && info?.split && !opts.rows && ROW_EXACT.has(op)) {
        const tag = `j${++this.joins}`;
        [r] = await Promise.all([
          first!.send<typeof r>({ t: 'run', op, src: { base: key, rows: [0, info.split] }, params, join: tag, ...(reuse ? { reuse } : {}) }, keep),
          second.send<null>({ t: 'run', op, src: { base: key }, params, toPeer: tag }),
        ]);
      } else r = await first!.send<typeof r>({ t: 'run', op, src: base, params, ...(reuse ? { reuse } : {}) }, keep);
      return { rgba: new Uint8ClampedArray(r.rgba), width: r.width, height: r.height };
    });
  }

  /** Runs an operator on pixels handed over with the call (the result comes back in the same buffer). */
  apply<K extends ImageOp>(op: K, img: Pixels, params: ImageOperators[K], opts: Pick<RunOptions, 'key'> = {}): Promise<Rgba> {
    const data = whole(img) ? img.data : img.data.slice();
    return this.lane(opts.key, async () => {
      await this.ready();
      const r = await this.links[0]!.send<{ rgba: ArrayBuffer; width: number; height: number }>({ t: 'run', op, src: { rgba: data.buffer, width: img.width, height: img.height }, params }, [data.buffer]);
      return { rgba: new Uint8ClampedArray(r.rgba), width: r.width, height: r.height };
    });
  }

  /** Runs an operator on the base of `key` and encodes the result as PNG. */
  runPng<K extends ImageOp>(op: K, key: string, params: ImageOperators[K], opts: Pick<RunOptions, 'key'> = {}): Promise<Blob> {
    return this.lane(opts.key, () => this.first<Blob>({ t: 'png', src: { base: key }, op, params }));
  }

  /** Lossless PNG by the engine's encoder, of a base (by key) or of an image. */
  async png(img: ImageInput | { base: string }): Promise<Blob> {
    const [src, transfer] = !(img instanceof Blob) && 'base' in img ? [img, []] : await toSource(img);
    return this.first<Blob>({ t: 'png', src }, transfer);
  }

  /** CRC-32 of a blob's bytes, summed by the engine in the worker without reading the blob whole. */
  crc32(data: Blob): Promise<number> {
    return this.first<number>({ t: 'crc', blob: data });
  }

  /**
   * Retouch kernels or a warp on a region's box handed over with the call; the
   * box comes back changed, in the same buffer (the array passed is detached).
   */
  async kernel(call: KernelCall, box: Pixels): Promise<KernelResult> {
    const data = whole(box) ? box.data : box.data.slice();
    const r = await this.first<{ rgba: ArrayBuffer; width: number; height: number; outcome: KernelResult['outcome'] }>({ t: 'kernel', call, rgba: data.buffer, width: box.width, height: box.height }, [data.buffer]);
    return { rgba: new Uint8ClampedArray(r.rgba), width: r.width, height: r.height, outcome: r.outcome };
  }

  /**
   * Weights 0..1 of a facial-region mask program (engine/include/norvan/face.hpp)
   * over `box` of an image; the image (a base or pixels) only when a step reads it.
   */
  async mask(program: Float64Array, box: readonly [number, number, number, number], img?: ImageInput | { base: string }): Promise<Float32Array> {
    const [src, transfer] = !img ? [undefined, []] : !(img instanceof Blob) && 'base' in img ? [img, []] : await toSource(img);
    return this.first<Float32Array>({ t: 'mask', program, box, ...(src ? { src } : {}) }, transfer);
  }

  /** Turns, mirrors, straightens and cuts an image (a blob is decoded upright in the worker); the result as PNG. */
  async reframe(img: ImageInput, frame: FrameParams): Promise<Reframed> {
    const [src, transfer] = await toSource(img);
    return this.first<Reframed>({ t: 'frame', src, frame }, transfer);
  }

  /** Numbers read from the base of `key` (white balance, gains, histograms). */
  measure<K extends MeasureOp>(op: K, key: string, params: MeasureOperators[K][0]): Promise<MeasureOperators[K][1]> {
    return this.first({ t: 'measure', op, src: { base: key }, params });
  }

  /** Gives a result's buffer back for later results (the array is detached when it is used). */
  release(rgba: Uint8ClampedArray): void {
    if (whole({ data: rgba, width: 0, height: 0 }) && rgba.byteLength && this.spares.length < 2) this.spares.push(rgba.buffer);
  }

  /** Rejects the running and waiting jobs of `key` as superseded. */
  cancel(key: string): void {
    const lane = this.lanes.get(key);
    if (!lane) return;
    lane.waiting?.reject(new Error(SUPERSEDED));
    lane.waiting = null;
    lane.running?.(new Error(SUPERSEDED));
    lane.running = null;
  }

  /** Stops the workers: pending jobs are rejected and the bases are gone; the next call starts new ones. */
  terminate(): void {
    this.fail('engine: the render worker was stopped');
  }

  private async first<T>(body: Body, transfer: Transferable[] = []): Promise<T> {
    await this.ready();
    return this.links[0]!.send<T>(body, transfer);
  }

  private spare(bytes: number): ArrayBuffer | undefined {
    const i = this.spares.findIndex((b) => b.byteLength === bytes);
    return i >= 0 ? this.spares.splice(i, 1)[0] : undefined;
  }

  private fail(message: string): void {
    this.loaded = null;
    this.bases.clear();
    for (const l of this.links) l.stop(message);
  }

  // At most one job per key in the workers and at most one waiting behind it:
  // a newer job takes the waiting place and rejects whatever it replaces.
  private lane<T>(key: string | undefined, start: () => Promise<T>): Promise<T> {
    if (key === undefined) return start();
    this.cancel(key);
    let lane = this.lanes.get(key);
    if (!lane) this.lanes.set(key, (lane = { busy: false, running: null, waiting: null }));
    const l = lane;
    return new Promise<T>((resolve, reject) => {
      const go = (): void => {
        l.busy = true;
        let settled = false;
        const settle = (): boolean => !settled && (settled = true);
        l.running = (e) => settle() && reject(e);
        start()
          .then(
            (v) => {
              if (settle()) resolve(v);
              // Nobody will look at a superseded image: its buffer serves the next one.
              else if (v && typeof v === 'object' && 'rgba' in v) this.release((v as unknown as Rgba).rgba);
            },
            (e: Error) => settle() && reject(e),
          )
          .finally(() => {
            l.busy = false;
            l.running = null;
            const next = l.waiting;
            l.waiting = null;
            if (next) next.go();
            else if (this.lanes.get(key) === l) this.lanes.delete(key);
          });
      };
      if (l.busy) l.waiting = { go, reject };
      else go();
    });
  }
}

/** The page's engine. */
export const engine = new RenderEngine();

/** Starts the page's engine; safe to call again (a failed start is retried). */
export function ensureEngine(): Promise<void> {
  return engine.ready();
}
