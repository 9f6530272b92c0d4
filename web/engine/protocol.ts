// What the page and the render workers say to each other: types, and the
// rules both sides follow to split an image between two workers.
import type * as Engine from './index';
import type { FilterStep, HistogramChannel, KernelStep, LumaGate, PngOperators, RsbOutcome, WarpOp } from './index';

/** Operators from an image to an image of the same size, with their parameters. */
export interface ImageOperators extends PngOperators {
  filterChain: readonly FilterStep[];
  /** Red, green and blue tables of 256 entries. */
  applyLut3: { r: ArrayLike<number>; g: ArrayLike<number>; b: ArrayLike<number> };
  /** Radius in pixels. */
  boxBlur: number;
  /** Sigma in pixels. */
  gaussianBlur: number;
  applyGains: readonly [number, number, number];
}
export type ImageOp = keyof ImageOperators;

/** Operators that read an image and return numbers: [parameters, result]. */
export interface MeasureOperators {
  autoWhiteBalance: [null, ReturnType<typeof Engine.autoWhiteBalance>];
  /** A full-resolution pixel. */
  eyedropperGains: [{ x: number; y: number }, ReturnType<typeof Engine.eyedropperGains>];
  levelsHistogram: [HistogramChannel, ReturnType<typeof Engine.levelsHistogram>];
  panelHistogram: [null, ReturnType<typeof Engine.panelHistogram>];
}
export type MeasureOp = keyof MeasureOperators;

/** A retouch call on a box: kernels under its weights (null: 1 everywhere), or a warp. */
export type KernelCall =
  | { k: 'retouch'; weights: Float32Array | null; steps: readonly KernelStep[]; gate?: LumaGate }
  | { k: 'warp'; ops: readonly WarpOp[] }
  | { k: 'rsbWarp'; ops: readonly WarpOp[] };

/** The box after a kernel call, and what a bounded warp did ('done' for the others). */
export interface KernelResult extends Rgba {
  outcome: RsbOutcome;
}

/**
 * Operators whose every output pixel depends on that input pixel alone, so a
 * band of rows renders to exactly the same bytes as it does in the whole image.
 */
export const ROW_EXACT: ReadonlySet<ImageOp> = new Set<ImageOp>(['lightBake', 'levels', 'curve', 'hsl', 'calibration', 'selective', 'grade', 'applyLut3', 'applyGains', 'filterChain', 'look']);

/** A band of rows [from, to) of an image. */
export type Rows = readonly [number, number];

/**
 * The page runs two workers: the first holds every base whole and does all the
 * work that needs the whole image; the second holds the lower half of each
 * large base, and row-exact operators run on both halves at once. The second
 * sends its half to the first over their own channel, so the result reaches
 * the page as one buffer.
 */
export const SPLIT_MIN_PIXELS = 1 << 18;

/** The first row of the lower half, or 0 when the image is not split. */
export function splitRow(width: number, height: number): number {
  return height >= 2 && width * height >= SPLIT_MIN_PIXELS ? height >> 1 : 0;
}

/** Pixels a job reads: a cached base (optionally a band of its rows) or an image handed over with the job. */
export type Source =
  | { base: string; rows?: Rows }
  | { rgba: ArrayBuffer; width: number; height: number }
  | { bitmap: ImageBitmap }
  | { blob: Blob };

/** Turns, mirrors, straightens and cuts (norvan/transform.hpp FrameParams). */
export interface FrameParams {
  /** Clockwise quarter turns, first (0..3). */
  quarters?: number;
  /** Then mirrored left to right, and top to bottom. */
  flipH?: boolean;
  flipV?: boolean;
  /** Then rotated about the turned frame's centre, degrees clockwise, without scaling. */
  angle?: number;
  /** Then cut: the box as fractions of the turned frame (default the whole). */
  x?: number;
  y?: number;
  w?: number;
  h?: number;
}

/** A reframed image: its PNG and its size. */
export interface Reframed {
  blob: Blob;
  width: number;
  height: number;
}

export type Request =
  | { t: 'init'; id: number; wasm: string; peer?: MessagePort }
  | { t: 'frame'; id: number; src: Source; frame: FrameParams }
  | { t: 'setBase'; id: number; key: string; src: Exclude<Source, { base: string }> }
  /** The lower half of the base of `key` (or none) arrives from the first worker. */
  | { t: 'peerBase'; id: number; key: string }
  | { t: 'drop'; id: number; key: string | null }
  /**
   * `join`: the lower rows come from the peer under this tag and follow the
   * rendered ones; `toPeer`: the result goes to the peer under this tag.
   */
  | { t: 'run'; id: number; op: ImageOp; src: Source; params: unknown; reuse?: ArrayBuffer; join?: string; toPeer?: string }
  | { t: 'png'; id: number; src: Source; op?: ImageOp; params?: unknown }
  | { t: 'measure'; id: number; op: MeasureOp; src: Source; params: unknown }
  /** Weights of a facial-region mask program over `box` (x, y, w, h); `src` only for steps that read pixels. */
  | { t: 'mask'; id: number; program: Float64Array; box: readonly [number, number, number, number]; src?: Source }
  /** Retouch kernels or a warp on pixels handed over with the job (a region's box), done in place. */
  | { t: 'kernel'; id: number; call: KernelCall; rgba: ArrayBuffer; width: number; height: number }
  /** CRC-32 of a file's bytes, read a slice at a time (archives of large photos). */
  | { t: 'crc'; id: number; blob: Blob };

/** Between the two workers: a lower half (of a base or of a result), or why there is none. */
export interface PeerMessage {
  tag: string;
  rgba?: ArrayBuffer;
  width?: number;
  height?: number;
  error?: string;
}

/** An image result: RGBA8, row-major, `width * height * 4` bytes. */
export interface Rgba {
  rgba: Uint8ClampedArray;
  width: number;
  height: number;
}

export interface Size {
  width: number;
  height: number;
}

/** A base as the first worker holds it; `split` is the first row the second worker holds (0: none). */
export interface BaseInfo extends Size {
  split: number;
}

export type Reply = { id: number; ok: true; value: unknown } | { id: number; ok: false; error: string };
