// The named controls whose values each history step remembers, with their
// defaults, and the neutral colour stores that belong to the same part.
// Pure data and functions: tested directly.

const zeros = (...ids: string[]): [string, number][] => ids.map((id) => [id, 0]);

/** Control id to default value, in panel order. */
export const NAMED_DEFAULTS: ReadonlyMap<string, number> = new Map<string, number>([
  ...zeros('s-master', 's-blemish', 's-smooth', 's-porcelain'),
  ['s-radius', 12],
  ...zeros('s-teeth', 's-hairhue'),
  ...zeros('pf-slim', 'pf-teeth', 'pf-eye', 'pf-undereye', 'pf-glow', 'pf-shine', 'pf-rosy'),
  ['s-clohue', 210],
  ['s-closat', 100],
  ...zeros('s-peteye', 's-petcolor', 's-lensblur'),
  ['s-cmatch', 100],
  ...zeros('cb-temp', 'cb-tint', 'cb-exp', 'cb-con', 'cb-lum', 'cb-hl', 'cb-sh', 'cb-white', 'cb-black', 'cb-texture', 'cb-sharpen', 'cb-dehaze'),
  ...zeros('cm-lvb', 'cm-lvw', 'cm-lvg'),
  ...zeros('gd-blend', 'gd-balance'),
  ...zeros('sc-c', 'sc-m', 'sc-y', 'sc-k'),
  ...zeros('cm-sharpen', 'cm-denoise', 'cm-texture', 'cm-grain'),
  ['dt-sh-radius', 1],
  ['dt-sh-detail', 25],
  ['dt-lu-detail', 50],
  ['dt-lu-contrast', 0],
  ['dt-co-detail', 50],
  ['dt-co-smooth', 50],
  ...zeros('cm-lnd', 'cm-lnv', 'cm-lnc'),
  ...zeros('dt-v', 'dt-h', 'dt-rot', 'dt-scale', 'dt-ax', 'dt-ay'),
  ...zeros('cal-rh', 'cal-rs', 'cal-gh', 'cal-gs', 'cal-bh', 'cal-bs'),
  ...zeros('cgl-mid', 'cgl-sh', 'cgl-hi'),
]);

const UNLABELLED = new Set(['cgl-mid', 'cgl-sh', 'cgl-hi']);

/** Id of the number label that shows a named control's value, or null when it has none. */
export function labelIdFor(id: string): string | null {
  if (UNLABELLED.has(id)) return null;
  return 'v-' + (id.startsWith('s-') ? id.slice(2) : id);
}

export const HSL_BANDS = ['red', 'orange', 'yellow', 'green', 'aqua', 'blue', 'purple', 'magenta'] as const;
export const CURVE_INPUTS = [0, 64, 128, 191, 255] as const;
export const SEL_BANDS = ['red', 'yellow', 'green', 'cyan', 'blue', 'magenta', 'white', 'neutral', 'black'] as const;

export type Curve = Record<'rgb' | 'lum' | 'r' | 'g' | 'b', number[]>;
export type Grade = Record<'sh' | 'mid' | 'hi', { h: number; s: number }> & { gl?: { h: number; s: number; l: number } };
/** HSL amounts per band for all three modes. */
export type HslStore = Record<string, { h: number; s: number; l: number }>;
export type Levels = Record<'rgb' | 'r' | 'g' | 'b', { b: number; w: number; g: number; o0: number; o1: number }>;
export type SelColour = Record<string, { c: number; m: number; y: number; k: number }>;

export function neutralCurve(): Curve {
  const id = (): number[] => [...CURVE_INPUTS];
  return { rgb: id(), lum: id(), r: id(), g: id(), b: id() };
}
export function neutralGrade(): Grade {
  return { sh: { h: 0, s: 0 }, mid: { h: 0, s: 0 }, hi: { h: 0, s: 0 } };
}
export function neutralHsl(): HslStore {
  const out: HslStore = {};
  for (const b of HSL_BANDS) out[b] = { h: 0, s: 0, l: 0 };
  return out;
}
export function neutralLevels(): Levels {
  const n = (): Levels['rgb'] => ({ b: 0, w: 100, g: 100, o0: 0, o1: 100 });
  return { rgb: n(), r: n(), g: n(), b: n() };
}
export function neutralSelColour(): SelColour {
  const out: SelColour = {};
  for (const b of SEL_BANDS) out[b] = { c: 0, m: 0, y: 0, k: 0 };
  return out;
}

/** A deep copy of plain snapshot data, so a stored snapshot never aliases live stores. */
export function copyData<T>(v: T): T {
  return v === undefined ? v : (JSON.parse(JSON.stringify(v)) as T);
}

/** Default of a control: its written value; else 0 when 0 is within range, else the minimum. */
export function controlDefault(written: string, min: string, max: string): string {
  if (written !== '') return written;
  const lo = min === '' ? 0 : Number(min);
  const hi = max === '' ? 100 : Number(max);
  return lo <= 0 && 0 <= hi ? '0' : String(lo);
}

/** Controls that belong to the application, never to a photo. */
export const APP_LEVEL_CONTROLS: ReadonlySet<string> = new Set([
  's-zt-old-lv', 's-zt-dup-thr', 's-zt-slide-dur', 's-zt-gal-size', 's-zt-th-every', 'ztAuto', 's-brush', 's-zt-cr-expand',
  // A way of working, kept in local storage by the colour panel: a photo switch or a reset leaves it alone.
  'rt-color',
]);

/** The six editing panels whose controls form the panel part. */
export const EDIT_PANELS = ['sub-retouch', 'sub-color', 'sub-bgadj', 'sub-clothadj', 'sub-petadj', 'sub-ai'] as const;
