// Parameter records of the engine operators and their flat layouts (the
// double arrays of engine/wasm/abi.hpp). Missing values count as their default.

export interface LightParams {
  exposure?: number;
  contrast?: number;
  highlights?: number;
  shadows?: number;
  temperature?: number;
  tint?: number;
  saturation?: number;
  vibrance?: number;
}

export interface BasicParams {
  temp?: number;
  tint?: number;
  exposure?: number;
  contrast?: number;
  brightness?: number;
  highlights?: number;
  shadows?: number;
  white?: number;
  black?: number;
  texture?: number;
  clarity?: number;
  dehaze?: number;
  vibrance?: number;
  saturation?: number;
  /** Steps the server already applied; the local fallback skips them. */
  serverDone?: { texture?: boolean; clarity?: boolean; dehaze?: boolean };
}

/** One levels channel in percent of full scale (gamma x 100). */
export interface LevelsChannel {
  b: number;
  w: number;
  g: number;
  o0?: number;
  o1?: number;
}
export interface LevelsStore {
  rgb: LevelsChannel;
  r: LevelsChannel;
  g: LevelsChannel;
  b: LevelsChannel;
}

/** Five output levels for the inputs 0, 64, 128, 191, 255. */
export type CurvePoints = readonly [number, number, number, number, number];
export interface CurveStore {
  rgb: CurvePoints;
  lum?: CurvePoints;
  r: CurvePoints;
  g: CurvePoints;
  b: CurvePoints;
}

export const HSL_BANDS = ['red', 'orange', 'yellow', 'green', 'aqua', 'blue', 'purple', 'magenta'] as const;
export type HslBandName = (typeof HSL_BANDS)[number];
export interface HslValue {
  h: number;
  s: number;
  l: number;
}
export type HslParams = Partial<Record<HslBandName, HslValue>>;

export interface CalibrationParams {
  rh?: number;
  rs?: number;
  gh?: number;
  gs?: number;
  bh?: number;
  bs?: number;
}

export const SELECTIVE_BANDS = ['red', 'yellow', 'green', 'cyan', 'blue', 'magenta', 'white', 'neutral', 'black'] as const;
export type SelectiveBandName = (typeof SELECTIVE_BANDS)[number];
export interface Cmyk {
  c: number;
  m: number;
  y: number;
  k: number;
}
export interface SelectiveParams {
  bands: Partial<Record<SelectiveBandName, Cmyk>>;
  /** Relative (default) or Absolute. */
  relative?: boolean;
}

/** A grading wheel: hue in degrees, strength 0..1, lightness -100..100. */
export interface GradeZone {
  h: number;
  s: number;
  l?: number;
}
export interface GradeParams {
  sh?: GradeZone;
  mid?: GradeZone;
  hi?: GradeZone;
  gl?: GradeZone;
  /** 0..100 */
  blend: number;
  /** -100..100 */
  balance: number;
}

/** Look codes in the engine's table order. */
export const LOOK_CODES = [
  'P01', 'P02', 'P03', 'P04', 'P05', 'P06', 'P07', 'P08', 'P09',
  'C01', 'C02', 'C03', 'C04', 'C05', 'C06', 'C07', 'C08', 'C09', 'C10',
  'L01', 'L02', 'L03', 'L04', 'L05', 'L06', 'L07', 'L08',
  'LS01', 'LS02', 'LS03', 'LS04',
  'V01', 'V02', 'V03', 'V04', 'V05', 'V06', 'V07', 'V08', 'V09', 'V10',
  'B01', 'B02',
] as const;
export type LookCode = (typeof LOOK_CODES)[number];
export type ProfileName = 'Standard' | 'B&W' | 'Basic';
export interface LookParams {
  look?: LookCode | null;
  /** Amount 0..100. */
  amount: number;
  profile?: ProfileName;
}

export type FilterFn = 'brightness' | 'contrast' | 'saturate' | 'grayscale' | 'sepia' | 'hue-rotate';
export interface FilterStep {
  fn: FilterFn;
  /** Factor, proportion 0..1, or degrees for hue-rotate. */
  amount: number;
}

const n = (v: number | undefined, d = 0): number => (typeof v === 'number' && Number.isFinite(v) ? v : d);

export function packLight(p: LightParams): number[] {
  return [p.exposure, p.contrast, p.highlights, p.shadows, p.temperature, p.tint, p.saturation, p.vibrance].map((v) => n(v));
}

export function packBasic(p: BasicParams): number[] {
  const d = p.serverDone ?? {};
  return [
    ...[p.temp, p.tint, p.exposure, p.contrast, p.brightness, p.highlights, p.shadows, p.white, p.black, p.texture, p.clarity, p.dehaze, p.vibrance, p.saturation].map((v) => n(v)),
    d.texture ? 1 : 0,
    d.clarity ? 1 : 0,
    d.dehaze ? 1 : 0,
  ];
}

export function packLevels(s: LevelsStore): number[] {
  return [s.rgb, s.r, s.g, s.b].flatMap((c) => [n(c.b), n(c.w, 100), n(c.g, 100), n(c.o0), n(c.o1, 100)]);
}

const IDENTITY: CurvePoints = [0, 64, 128, 191, 255];
export function packCurve(s: CurveStore): number[] {
  return [s.lum ? 1 : 0, ...[s.rgb, s.lum ?? IDENTITY, s.r, s.g, s.b].flatMap((c) => c.map((v) => n(v)))];
}

export function packHsl(p: HslParams): number[] {
  return HSL_BANDS.flatMap((b) => {
    const v = p[b];
    return [n(v?.h), n(v?.s), n(v?.l)];
  });
}

export function packCalibration(p: CalibrationParams): number[] {
  return [p.rh, p.rs, p.gh, p.gs, p.bh, p.bs].map((v) => n(v));
}

export function packSelective(p: SelectiveParams): number[] {
  return [
    p.relative === false ? 0 : 1,
    ...SELECTIVE_BANDS.flatMap((b) => {
      const v = p.bands[b];
      return [n(v?.c), n(v?.m), n(v?.y), n(v?.k)];
    }),
  ];
}

export function packGrade(p: GradeParams): number[] {
  const z = (v: GradeZone | undefined) => [n(v?.h), n(v?.s), n(v?.l)];
  return [n(p.blend, 50), n(p.balance), ...z(p.sh), ...z(p.mid), ...z(p.hi), ...z(p.gl)];
}

export function packLook(p: LookParams): number[] {
  const index = p.look ? LOOK_CODES.indexOf(p.look) : -1;
  if (p.look && index < 0) throw new RangeError(`engine: unknown look ${String(p.look)}`);
  const profile = p.profile === 'B&W' ? 1 : p.profile === 'Basic' ? 2 : 0;
  return [index, n(p.amount, 80), profile];
}

const FILTER_KIND: Record<FilterFn, number> = { brightness: 0, contrast: 1, saturate: 2, grayscale: 3, sepia: 4, 'hue-rotate': 5 };
export function packFilterChain(steps: readonly FilterStep[]): number[] {
  return [steps.length, ...steps.flatMap((s) => [FILTER_KIND[s.fn], n(s.amount, 1)])];
}
