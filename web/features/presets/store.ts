// The user's presets and preset groups in local storage. A store that cannot
// be read is never written over: its text is kept under a side key first, so
// a save after a damaged store loses nothing. Writes report whether they
// happened (a full or blocked storage must not be told as "Saved").

export const PRESETS_KEY = 'pervia_presets';
export const GROUPS_KEY = 'norvan_preset_groups';

export const LIGHT_KEYS = ['exposure', 'contrast', 'highlights', 'shadows', 'temperature', 'tint', 'saturation', 'vibrance'] as const;
export type LightKey = (typeof LIGHT_KEYS)[number];
export type LightVals = Partial<Record<LightKey, string | number>>;

export const PTYPES = ['combo', 'portrait', 'color', 'aicolor'] as const;
export type PresetType = (typeof PTYPES)[number];

/** Values captured from the panels: param layer, portrait part, raw scans per group. */
export interface PresetLook {
  layer?: Record<string, unknown>;
  portrait?: { r: Record<string, [string, string | null]>; c: Record<string, boolean>; g?: boolean[]; l?: boolean[] };
  gen?: Record<string, { r: Record<string, string>; c: Record<string, boolean> }>;
}

export interface SimplePreset {
  name: string;
  vals: LightVals;
}

export interface FullPreset extends SimplePreset {
  group: string;
  ptype: PresetType;
  nhom: string[];
  con: Record<string, string[]>;
  look: PresetLook;
  ts: string;
}

export type Preset = SimplePreset | FullPreset;

export const isFull = (p: Preset): p is FullPreset => typeof (p as FullPreset).look === 'object' && (p as FullPreset).look !== null;

export const NAME_MAX = 80;
export const GROUP_MAX = 20;

interface Read<T> {
  list: T[];
  /** The stored text, when it held something this reader could not take whole. */
  damaged: string | null;
}

function rawGet(key: string): string | null {
  try {
    return window.localStorage.getItem(key);
  } catch {
    return null;
  }
}

function rawSet(key: string, value: string): boolean {
  try {
    window.localStorage.setItem(key, value);
    return window.localStorage.getItem(key) === value;
  } catch {
    return false;
  }
}

function readList<T>(key: string, valid: (v: unknown) => v is T): Read<T> {
  const text = rawGet(key);
  if (text === null || text === '') return { list: [], damaged: null };
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return { list: [], damaged: text };
  }
  if (!Array.isArray(parsed)) return { list: [], damaged: text };
  const list = parsed.filter(valid);
  return { list, damaged: list.length === parsed.length ? null : text };
}

/** Side key that keeps the text of a damaged store (`pervia_presets_unreadable_<time>`). */
export function sideKey(key: string, now = new Date()): string {
  return key + '_unreadable_' + now.toISOString();
}

/** Keeps a damaged store's text aside; false when even that could not be written. */
function keepDamaged(key: string, damaged: string | null): boolean {
  if (damaged === null) return true;
  for (let i = 0; ; i++) {
    const k = sideKey(key) + (i ? '_' + i : '');
    if (rawGet(k) === damaged) return true;
    if (rawGet(k) === null) return rawSet(k, damaged);
  }
}

function writeList(key: string, list: unknown[], valid: (v: unknown) => boolean): boolean {
  const before = readList(key, valid as (v: unknown) => v is unknown);
  if (!keepDamaged(key, before.damaged)) return false;
  return rawSet(key, JSON.stringify(list));
}

const isPreset = (v: unknown): v is Preset =>
  !!v && typeof v === 'object' && typeof (v as Preset).name === 'string' && (v as Preset).name !== '';

const isGroup = (v: unknown): v is string => typeof v === 'string' && v.length >= 1 && v.length <= GROUP_MAX;

/** `getPresets`: the parsed store; empty when missing or unreadable. */
export function getPresets(): Preset[] {
  return readList(PRESETS_KEY, isPreset).list;
}

/** `savePresets`: writes the store; false when the write did not happen. */
export function savePresets(list: readonly Preset[]): boolean {
  return writeList(PRESETS_KEY, [...list], isPreset);
}

export function getGroups(): string[] {
  const out: string[] = [];
  for (const g of readList(GROUPS_KEY, isGroup).list) if (!out.includes(g)) out.push(g);
  return out;
}

export function saveGroups(list: readonly string[]): boolean {
  return writeList(GROUPS_KEY, [...list], isGroup);
}

/** The stored text of both stores, compared by the panel's change check. */
export function storeStamp(): string {
  return (rawGet(PRESETS_KEY) ?? '') + '\u0000' + (rawGet(GROUPS_KEY) ?? '');
}

/** "Untitled Preset(n)" with the smallest n from 1 that no preset uses. */
export function untitledName(names: readonly string[]): string {
  const used = new Set(names);
  let n = 1;
  while (used.has(`Untitled Preset(${n})`)) n++;
  return `Untitled Preset(${n})`;
}

/** Where a preset is now: by name and creation time, since indices move when others are saved or deleted. */
export function findPreset(list: readonly Preset[], p: Preset): number {
  const ts = isFull(p) ? p.ts : undefined;
  return list.findIndex((q) => q.name === p.name && (isFull(q) ? q.ts : undefined) === ts && JSON.stringify(q) === JSON.stringify(p));
}

/** The eight light values of a layer's values (0 where absent), as the simple apply path reads them. */
export function lightOf(layer: Record<string, unknown> | undefined): Record<LightKey, number> {
  const out = {} as Record<LightKey, number>;
  for (const k of LIGHT_KEYS) out[k] = Number(layer?.[k] ?? 0) || 0;
  return out;
}
