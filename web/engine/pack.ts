// Helpers of the generated packing functions (schema.gen.ts): each turns one
// field of a page record into its values in the flat layout the engine's
// WebAssembly interface reads. A missing or non-finite value counts as the
// field's default.

export function num(v: number | undefined, d: number): number {
  return typeof v === 'number' && Number.isFinite(v) ? v : d;
}

export function flag(v: boolean | undefined, d: boolean): number {
  return (v ?? d) ? 1 : 0;
}

/** The index of a choice; null is -1 (none), a name not in the list is refused. */
export function choice(v: string | null | undefined, names: readonly string[], d: number, field: string): number {
  if (v === undefined) return d;
  if (v === null) return -1;
  const i = names.indexOf(v);
  if (i < 0) throw new RangeError(`engine: unknown ${field} ${String(v)}`);
  return i;
}

export function tuple(v: readonly number[] | undefined, d: readonly number[]): number[] {
  return d.map((x, i) => num(v?.[i], x));
}

/** Presence flag, then the values (zeros when absent). */
export function optionalTuple(v: readonly number[] | null | undefined, length: number): number[] {
  const zeros = new Array<number>(length).fill(0);
  return v ? [1, ...tuple(v, zeros)] : [0, ...zeros];
}

/** One field of an operator's record, by its dotted name ("bands.red.c"). */
export type FieldSpec =
  | { name: string; kind: 'number'; min: number; max: number; default: number }
  | { name: string; kind: 'flag'; default: boolean }
  | { name: string; kind: 'choice'; options: readonly string[]; none: boolean; default: string | null }
  | { name: string; kind: 'tuple'; min: number; max: number; default: readonly number[] }
  | { name: string; kind: 'optionalTuple'; min: number; max: number; length: number };

/** An image operator of engine.wasm as the generated table lists it. */
export interface OperatorSpec<R> {
  /** The export: (rgba, width, height, params) -> 0 or a negative value. */
  entry: string;
  /** The record's name. */
  record: string;
  /** The record's version, for stored records (see param-upgrades.ts). */
  version: number;
  /** The record in the flat layout the export reads. */
  pack(p: R): number[];
  fields: readonly FieldSpec[];
}
