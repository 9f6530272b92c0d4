// The page's pixel engine: typed functions over engine.wasm. Each takes an
// ImageData-compatible RGBA buffer and returns a new buffer (or numbers); the
// module's working buffers are allocated once and grow only when an image is
// larger than any before.
import { instantiateEngine, type EngineExports } from './loader';
import {
  packBasic,
  packCalibration,
  packCurve,
  packFilterChain,
  packGrade,
  packHsl,
  packLevels,
  packLight,
  packLook,
  packSelective,
  packRetouchStep,
  type KernelStep,
  type BasicParams,
  type CalibrationParams,
  type CurveStore,
  type FilterStep,
  type GradeParams,
  type HslParams,
  type LevelsStore,
  type LightParams,
  type LookParams,
  type SelectiveParams,
  OPERATORS,
  type OperatorRecords,
  type OperatorSpec,
} from './params';

export * from './params';
import type { FrameParams } from './protocol';

const PARAM_DOUBLES = 1024;
const OUT_DOUBLES = 1024;

interface State {
  ex: EngineExports;
  img: number;
  imgCap: number;
  par: number;
  out: number;
}

let state: State | null = null;
let loading: Promise<void> | null = null;
let resolveReady: () => void = () => {};
/** Resolves once the engine has loaded (after the first successful init()). */
export const ready: Promise<void> = new Promise<void>((r) => {
  resolveReady = r;
});

/** Loads engine.wasm (relative to the document, or to the worker's script) once; later calls share the load. */
export function init(url?: string): Promise<void> {
  if (!loading) {
    const base = typeof document !== 'undefined' ? document.baseURI : globalThis.location.href;
    const href = url ?? new URL('engine.wasm', base).href;
    loading = instantiateEngine(href).then(
      (ex) => {
        const par = ex.norvan_alloc(PARAM_DOUBLES * 8);
        const out = ex.norvan_alloc(OUT_DOUBLES * 8);
        if (!par || !out) throw new Error('engine: out of memory');
        state = { ex, img: 0, imgCap: 0, par, out };
        resolveReady();
      },
      (err: unknown) => {
        loading = null; // a later init() may try again
        throw err;
      },
    );
  }
  return loading;
}

/** True once init() has finished. */
export function isReady(): boolean {
  return state !== null;
}

function engine(): State {
  if (!state) throw new Error('engine: not loaded, await init() first');
  return state;
}

// Copies the image into the module's buffer, growing it when needed.
function stage(s: State, rgba: ArrayLike<number> & { length: number }, width: number, height: number): number {
  if (!Number.isInteger(width) || !Number.isInteger(height) || width <= 0 || height <= 0) {
    throw new RangeError(`engine: bad size ${width}x${height}`);
  }
  // The module's limit (engine/wasm/abi.cpp): 2^28 pixels, 1 GiB of RGBA.
  if (width * height > 2 ** 28) throw new RangeError(`engine: ${width}x${height} is too large`);
  const bytes = width * height * 4;
  if (rgba.length !== bytes) throw new RangeError(`engine: ${rgba.length} bytes for a ${width}x${height} image`);
  if (bytes > s.imgCap) {
    if (s.img) s.ex.norvan_free(s.img);
    s.img = 0;
    s.imgCap = 0;
    const p = s.ex.norvan_alloc(bytes);
    if (!p) throw new Error('engine: out of memory');
    s.img = p;
    s.imgCap = bytes;
  }
  new Uint8Array(s.ex.memory.buffer, s.img, bytes).set(rgba as ArrayLike<number>);
  return bytes;
}

function setParams(s: State, values: readonly number[]): void {
  if (values.length > PARAM_DOUBLES) throw new RangeError('engine: too many parameters');
  new Float64Array(s.ex.memory.buffer, s.par, values.length).set(values);
}

function check(rc: number, what: string): void {
  if (rc !== 0) throw new Error(`engine: ${what} rejected its arguments`);
}

type ImageEntry = (rgba: number, w: number, h: number, p: number) => number;

// The result goes to `out` when one is given (it may be `rgba` itself): a fresh
// buffer of a large image costs more than most operators, because every page
// of it is faulted in and zeroed before the copy.
function deliver(view: Uint8ClampedArray, out: Uint8ClampedArray | undefined): Uint8ClampedArray {
  if (!out) return view.slice();
  if (out.length !== view.length) throw new RangeError(`engine: ${out.length} bytes to receive a ${view.length}-byte image`);
  out.set(view);
  return out;
}

function runImage(
  entry: (ex: EngineExports) => ImageEntry,
  name: string,
  rgba: Uint8ClampedArray,
  width: number,
  height: number,
  params: readonly number[],
  out?: Uint8ClampedArray,
): Uint8ClampedArray {
  const s = engine();
  const bytes = stage(s, rgba, width, height);
  setParams(s, params);
  check(entry(s.ex).call(s.ex, s.img, width, height, s.par), name);
  return deliver(new Uint8ClampedArray(s.ex.memory.buffer, s.img, bytes), out);
}

/** Operators whose result is usually handed on as PNG, with their parameter records. */
export type PngOperators = Pick<OperatorRecords, 'lightBake' | 'basic' | 'levels' | 'curve' | 'hsl' | 'calibration' | 'selective' | 'grade' | 'look' | StructureOp | 'recommendedLook'>;

function exportNamed(name: string): (ex: EngineExports) => ImageEntry {
  return (ex) => ex[name as keyof EngineExports] as unknown as ImageEntry;
}

/** The structure sections' operators: Detail, Grain, Lens Corrections and Transform Correction. */
export type StructureOp = 'detail' | 'grain' | 'lens' | 'perspective' | 'textureMerge';

/** Runs a structure operator; its export and packing come from the schema table. */
export function structure<K extends StructureOp>(op: K, rgba: Uint8ClampedArray, width: number, height: number, params: OperatorRecords[K], out?: Uint8ClampedArray): Uint8ClampedArray {
  const spec = OPERATORS[op] as OperatorSpec<OperatorRecords[K]>;
  return runImage(exportNamed(spec.entry), op, rgba, width, height, spec.pack(params), out);
}

/**
 * Runs an operator and encodes its result as PNG in one pass over the module's
 * buffer: the pixels are copied in once and only the PNG bytes come out.
 */
export function renderPng<K extends keyof PngOperators>(op: K, rgba: Uint8ClampedArray, width: number, height: number, params: PngOperators[K], out?: Uint8Array): Uint8Array {
  // The export and the packing come from the engine's own schema table.
  const spec = OPERATORS[op] as OperatorSpec<PngOperators[K]>;
  const entry = exportNamed(spec.entry);
  const s = engine();
  stage(s, rgba, width, height);
  setParams(s, spec.pack(params));
  check(entry(s.ex).call(s.ex, s.img, width, height, s.par), op);
  return pngBytes(s, width, height, out);
}

/** A recommended look of the Presets panel (norvan/looks_recommended.hpp). */
export function recommendedLook(rgba: Uint8ClampedArray, width: number, height: number, p: OperatorRecords['recommendedLook'], out?: Uint8ClampedArray): Uint8ClampedArray {
  return runImage(exportNamed(OPERATORS.recommendedLook.entry), 'recommendedLook', rgba, width, height, OPERATORS.recommendedLook.pack(p), out);
}

/** The light bake (`_bakeAdjust` pixels). */
export function lightBake(rgba: Uint8ClampedArray, width: number, height: number, p: LightParams, out?: Uint8ClampedArray): Uint8ClampedArray {
  return runImage((e) => e.norvan_light_bake, 'lightBake', rgba, width, height, packLight(p), out);
}

/** The Basic block: light bake, then the local Dehaze, Texture and Clarity steps. */
export function basic(rgba: Uint8ClampedArray, width: number, height: number, p: BasicParams, out?: Uint8ClampedArray): Uint8ClampedArray {
  return runImage((e) => e.norvan_basic, 'basic', rgba, width, height, packBasic(p), out);
}

/** Filter Effects functions in order, each clamped to bytes. */
export function filterChain(rgba: Uint8ClampedArray, width: number, height: number, steps: readonly FilterStep[], out?: Uint8ClampedArray): Uint8ClampedArray {
  return runImage((e) => e.norvan_filter_chain, 'filterChain', rgba, width, height, packFilterChain(steps), out);
}

/** Applies 256-entry red, green and blue tables (alpha untouched). */
export function applyLut3(
  rgba: Uint8ClampedArray,
  width: number,
  height: number,
  r: ArrayLike<number>,
  g: ArrayLike<number>,
  b: ArrayLike<number>,
  out?: Uint8ClampedArray,
): Uint8ClampedArray {
  const s = engine();
  const bytes = stage(s, rgba, width, height);
  const luts = new Uint8Array(s.ex.memory.buffer, s.par, 768);
  luts.set(r, 0);
  luts.set(g, 256);
  luts.set(b, 512);
  check(s.ex.norvan_apply_lut3(s.img, width, height, s.par), 'applyLut3');
  return deliver(new Uint8ClampedArray(s.ex.memory.buffer, s.img, bytes), out);
}

export function levels(rgba: Uint8ClampedArray, width: number, height: number, store: LevelsStore, out?: Uint8ClampedArray): Uint8ClampedArray {
  return runImage((e) => e.norvan_levels, 'levels', rgba, width, height, packLevels(store), out);
}

export function curve(rgba: Uint8ClampedArray, width: number, height: number, store: CurveStore, out?: Uint8ClampedArray): Uint8ClampedArray {
  return runImage((e) => e.norvan_curve, 'curve', rgba, width, height, packCurve(store), out);
}

export function hsl(rgba: Uint8ClampedArray, width: number, height: number, p: HslParams, out?: Uint8ClampedArray): Uint8ClampedArray {
  return runImage((e) => e.norvan_hsl, 'hsl', rgba, width, height, packHsl(p), out);
}

export function calibration(rgba: Uint8ClampedArray, width: number, height: number, p: CalibrationParams, out?: Uint8ClampedArray): Uint8ClampedArray {
  return runImage((e) => e.norvan_calibration, 'calibration', rgba, width, height, packCalibration(p), out);
}

export function selective(rgba: Uint8ClampedArray, width: number, height: number, p: SelectiveParams, out?: Uint8ClampedArray): Uint8ClampedArray {
  return runImage((e) => e.norvan_selective, 'selective', rgba, width, height, packSelective(p), out);
}

export function grade(rgba: Uint8ClampedArray, width: number, height: number, p: GradeParams, out?: Uint8ClampedArray): Uint8ClampedArray {
  return runImage((e) => e.norvan_grade, 'grade', rgba, width, height, packGrade(p), out);
}

/** A profile and a look of the Filters block at an Amount. */
export function look(rgba: Uint8ClampedArray, width: number, height: number, p: LookParams, out?: Uint8ClampedArray): Uint8ClampedArray {
  return runImage((e) => e.norvan_look, 'look', rgba, width, height, packLook(p), out);
}

/** Box blur, cost independent of the radius. */
export function boxBlur(rgba: Uint8ClampedArray, width: number, height: number, radius: number, out?: Uint8ClampedArray): Uint8ClampedArray {
  return runImage((e) => e.norvan_box_blur, 'boxBlur', rgba, width, height, [radius], out);
}

/** Gaussian blur with the canvas blur() semantics (sigma = radius in pixels). */
export function gaussianBlur(rgba: Uint8ClampedArray, width: number, height: number, sigma: number, out?: Uint8ClampedArray): Uint8ClampedArray {
  return runImage((e) => e.norvan_gaussian_blur, 'gaussianBlur', rgba, width, height, [sigma], out);
}

/** Multiplies each channel by its gain, capped at 255. */
export function applyGains(rgba: Uint8ClampedArray, width: number, height: number, gains: readonly [number, number, number], out?: Uint8ClampedArray): Uint8ClampedArray {
  return runImage((e) => e.norvan_apply_gains, 'applyGains', rgba, width, height, gains, out);
}

// Encodes the staged image. The bytes go to the front of `out` when they fit
// (the result is then a view of `out`), else to a new array.
function pngBytes(s: State, width: number, height: number, out: Uint8Array | undefined): Uint8Array {
  const n = s.ex.norvan_png_encode(s.img, width, height);
  if (n < 0) throw new Error('engine: encodePng failed');
  const bytes = new Uint8Array(s.ex.memory.buffer, s.ex.norvan_png_data(), n);
  if (!out || out.length < n) return bytes.slice();
  out.set(bytes);
  return out.subarray(0, n);
}

/** Bytes summed per call: the image buffer is reused, so a checksum never grows it much. */
const CRC_SLICE = 1 << 22;

/** CRC-32 (the ZIP and PNG checksum) of `bytes`, continuing from `crc` (0 to start). */
export function crc32(bytes: Uint8Array, crc = 0): number {
  const s = engine();
  for (let at = 0; at < bytes.length; at += CRC_SLICE) {
    const part = bytes.subarray(at, at + CRC_SLICE);
    if (part.length > s.imgCap) {
      if (s.img) s.ex.norvan_free(s.img);
      s.img = s.ex.norvan_alloc(CRC_SLICE);
      s.imgCap = s.img ? CRC_SLICE : 0;
      if (!s.img) throw new Error('engine: out of memory');
    }
    new Uint8Array(s.ex.memory.buffer, s.img, part.length).set(part);
    crc = s.ex.norvan_crc32(crc, s.img, part.length) >>> 0;
  }
  return crc >>> 0;
}

/** Lossless PNG of an RGBA image; see pngBytes for `out`. */
export function encodePng(rgba: Uint8ClampedArray, width: number, height: number, out?: Uint8Array): Uint8Array {
  const s = engine();
  stage(s, rgba, width, height);
  return pngBytes(s, width, height, out);
}

// FrameParams in the order of its schema table (engine/include/norvan/transform.hpp).
function packFrame(p: FrameParams): number[] {
  return [p.quarters ?? 0, p.flipH ? 1 : 0, p.flipV ? 1 : 0, p.angle ?? 0, p.x ?? 0, p.y ?? 0, p.w ?? 1, p.h ?? 1];
}

/** Turns, mirrors, straightens and cuts in one pass, and encodes the result as PNG. */
export function reframePng(rgba: Uint8ClampedArray, width: number, height: number, p: FrameParams): { png: Uint8Array; width: number; height: number } {
  const s = engine();
  stage(s, rgba, width, height);
  setParams(s, packFrame(p));
  check(s.ex.norvan_frame_size(width, height, s.par, s.out), 'reframe');
  const size = new Float64Array(s.ex.memory.buffer, s.out, 2);
  const w = size[0]!, h = size[1]!;
  const dst = s.ex.norvan_alloc(w * h * 4);
  if (!dst) throw new Error('engine: out of memory');
  try {
    check(s.ex.norvan_reframe(s.img, width, height, s.par, dst), 'reframe');
    const n = s.ex.norvan_png_encode(dst, w, h);
    if (n < 0) throw new Error('engine: encodePng failed');
    return { png: new Uint8Array(s.ex.memory.buffer, s.ex.norvan_png_data(), n).slice(), width: w, height: h };
  } finally {
    s.ex.norvan_free(dst);
  }
}

function outDoubles(s: State, count: number): Float64Array {
  return new Float64Array(s.ex.memory.buffer, s.out, count).slice();
}

/** Grey-world white balance: Temp and Tint for the sliders. */
export function autoWhiteBalance(rgba: Uint8ClampedArray, width: number, height: number): { temp: number; tint: number } {
  const s = engine();
  stage(s, rgba, width, height);
  check(s.ex.norvan_auto_white_balance(s.img, width, height, s.out), 'autoWhiteBalance');
  const o = outDoubles(s, 2);
  return { temp: o[0] ?? 0, tint: o[1] ?? 0 };
}

/** Eyedropper gains at a full-resolution pixel. */
export function eyedropperGains(rgba: Uint8ClampedArray, width: number, height: number, x: number, y: number): [number, number, number] {
  const s = engine();
  stage(s, rgba, width, height);
  setParams(s, [x, y]);
  check(s.ex.norvan_eyedropper_gains(s.img, width, height, s.par, s.out), 'eyedropperGains');
  const o = outDoubles(s, 3);
  return [o[0] ?? 1, o[1] ?? 1, o[2] ?? 1];
}

export type HistogramChannel = 'rgb' | 'r' | 'g' | 'b';

/** Levels-widget histogram: drawn bin heights 0..1 and the peak count. */
export function levelsHistogram(rgba: Uint8ClampedArray, width: number, height: number, channel: HistogramChannel): { heights: Float64Array; peak: number } {
  const s = engine();
  stage(s, rgba, width, height);
  setParams(s, [['rgb', 'r', 'g', 'b'].indexOf(channel)]);
  check(s.ex.norvan_levels_histogram(s.img, width, height, s.par, s.out), 'levelsHistogram');
  const o = outDoubles(s, 257);
  return { heights: o.subarray(0, 256), peak: o[256] ?? 1 };
}

/** Colour-panel histogram: smoothed, normalised R, G, B and luma counts. */
export function panelHistogram(rgba: Uint8ClampedArray, width: number, height: number): { r: Float64Array; g: Float64Array; b: Float64Array; luma: Float64Array } {
  const s = engine();
  stage(s, rgba, width, height);
  check(s.ex.norvan_panel_histogram(s.img, width, height, s.out), 'panelHistogram');
  const o = outDoubles(s, 1024);
  return { r: o.subarray(0, 256), g: o.subarray(256, 512), b: o.subarray(512, 768), luma: o.subarray(768, 1024) };
}

// ---- Facial-region masks (engine/include/norvan/face.hpp).

/** Box blur of a one-channel float plane (window 2r+1, r = max(1, round(radius)), edge values repeated); a new plane. */
export function boxBlurPlane(values: Float32Array, width: number, height: number, radius: number): Float32Array {
  const s = engine();
  if (!Number.isInteger(width) || !Number.isInteger(height) || width <= 0 || height <= 0 || values.length !== width * height) throw new RangeError(`engine: ${values.length} values for a ${width}x${height} plane`);
  const at = s.ex.norvan_alloc(values.length * 4);
  try {
    if (!at) throw new Error('engine: out of memory');
    new Float32Array(s.ex.memory.buffer, at, values.length).set(values);
    check(s.ex.norvan_box_blur_plane(at, width, height, radius), 'boxBlurPlane');
    return new Float32Array(s.ex.memory.buffer, at, values.length).slice();
  } finally {
    if (at) s.ex.norvan_free(at);
  }
}

/**
 * Runs a mask program over the box [x, y, w, h] of an image and returns its
 * w × h weights 0..1. `image` (the whole image) is needed only by steps that
 * read pixels (skin test, a mask handed over as an image).
 */
export function faceMask(program: Float64Array, box: readonly [number, number, number, number], image?: { rgba: Uint8ClampedArray; width: number; height: number } | null): Float32Array {
  const s = engine();
  const [x, y, w, h] = box;
  if (![x, y, w, h].every(Number.isInteger) || x < 0 || y < 0 || w <= 0 || h <= 0 || w * h > 2 ** 28) throw new RangeError(`engine: bad mask box ${box.join(',')}`);
  if (image) stage(s, image.rgba, image.width, image.height);
  const prog = s.ex.norvan_alloc(Math.max(8, program.length * 8));
  const out = s.ex.norvan_alloc(w * h * 4);
  try {
    if (!prog || !out) throw new Error('engine: out of memory');
    new Float64Array(s.ex.memory.buffer, prog, program.length).set(program);
    const rc = s.ex.norvan_face_mask(image ? s.img : 0, image?.width ?? 0, image?.height ?? 0, prog, program.length, x, y, w, h, out);
    if (rc === -2) throw new Error('engine: this mask needs the image pixels');
    check(rc, 'faceMask');
    return new Float32Array(s.ex.memory.buffer, out, w * h).slice();
  } finally {
    if (prog) s.ex.norvan_free(prog);
    if (out) s.ex.norvan_free(out);
  }
}

// ---- Retouch kernels and warps on a region's box (engine/include/norvan/retouch.hpp).

/** A warp operation in the pixels of the image it runs on: push moves the content along (dx, dy) × k near the centre; bloat magnifies (k > 0) or shrinks (k < 0) around it. */
export interface WarpOp {
  type: 'push' | 'bloat';
  cx: number;
  cy: number;
  r: number;
  k: number;
  dx?: number;
  dy?: number;
}

/**
 * A mask some recipes read from the pixels instead of a region (times the
 * weights): 'dark' 1 − Y/70 below luma 70, 'mid' 1 where 25 < Y < 120.
 */
export type LumaGate = 'none' | 'dark' | 'mid';
const LUMA_GATES: readonly LumaGate[] = ['none', 'dark', 'mid'];

/** What the bounded warp did: warped, reached nothing, or refused a frame over 30 million pixels. */
export type RsbOutcome = 'done' | 'untouched' | 'tooLarge';

// Scratch memory in the module for one call (weights of a large box, long
// operation lists); freed when the call returns.
function withScratch<T>(s: State, bytes: number, fn: (ptr: number) => T): T {
  const p = s.ex.norvan_alloc(bytes);
  if (!p) throw new Error('engine: out of memory');
  try {
    return fn(p);
  } finally {
    s.ex.norvan_free(p);
  }
}

function packWarp(ops: readonly WarpOp[]): number[] {
  const flat = [ops.length];
  for (const o of ops) flat.push(o.type === 'bloat' ? 1 : 0, o.cx, o.cy, o.r, o.k, o.dx ?? 0, o.dy ?? 0);
  return flat;
}

/**
 * Runs retouch kernels in order on a box: `weights` holds one weight 0..1 per
 * pixel of the box (null: 1 everywhere), optionally gated by luma. Alpha is
 * left alone.
 */
export function retouch(rgba: Uint8ClampedArray, width: number, height: number, weights: Float32Array | null, steps: readonly KernelStep[], gate: LumaGate = 'none', out?: Uint8ClampedArray): Uint8ClampedArray {
  const s = engine();
  const bytes = stage(s, rgba, width, height);
  if (weights && weights.length !== width * height) throw new RangeError(`engine: ${weights.length} weights for a ${width}x${height} box`);
  const params = [steps.length, LUMA_GATES.indexOf(gate), ...steps.flatMap(packRetouchStep)];
  return withScratch(s, params.length * 8 + (weights ? weights.byteLength : 0), (p) => {
    new Float64Array(s.ex.memory.buffer, p, params.length).set(params);
    const wp = weights ? p + params.length * 8 : 0;
    if (weights) new Float32Array(s.ex.memory.buffer, wp, weights.length).set(weights);
    check(s.ex.norvan_retouch(s.img, width, height, wp, p), 'retouch');
    return deliver(new Uint8ClampedArray(s.ex.memory.buffer, s.img, bytes), out);
  });
}

/** The plain inverse-mapped warp of a box (pixels no operation reaches are left alone). */
export function warp(rgba: Uint8ClampedArray, width: number, height: number, ops: readonly WarpOp[], out?: Uint8ClampedArray): Uint8ClampedArray {
  const s = engine();
  const bytes = stage(s, rgba, width, height);
  const params = packWarp(ops);
  return withScratch(s, params.length * 8, (p) => {
    new Float64Array(s.ex.memory.buffer, p, params.length).set(params);
    check(s.ex.norvan_warp(s.img, width, height, p), 'warp');
    return deliver(new Uint8ClampedArray(s.ex.memory.buffer, s.img, bytes), out);
  });
}

/** The bounded fixed-point warp of the reshape controls, with what it did. */
export function rsbWarp(rgba: Uint8ClampedArray, width: number, height: number, ops: readonly WarpOp[], out?: Uint8ClampedArray): { rgba: Uint8ClampedArray; outcome: RsbOutcome } {
  const s = engine();
  const bytes = stage(s, rgba, width, height);
  const params = packWarp(ops);
  return withScratch(s, params.length * 8, (p) => {
    new Float64Array(s.ex.memory.buffer, p, params.length).set(params);
    const rc = s.ex.norvan_rsb_warp(s.img, width, height, p);
    if (rc < 0 || rc > 2) check(rc, 'rsbWarp');
    const outcome: RsbOutcome = rc === 0 ? 'done' : rc === 1 ? 'untouched' : 'tooLarge';
    return { rgba: deliver(new Uint8ClampedArray(s.ex.memory.buffer, s.img, bytes), out), outcome };
  });
}
