// Stored parameter records (presets, the session store) carry the version of
// their operator's record (OPERATORS[op].version, from the engine's schema
// table). Reading one brings it up to date through UPGRADES, one step per
// version: when a table's version is bumped in C++, the step from the previous
// version is added here, next to the record it upgrades.
import { OPERATORS, type OperatorName, type OperatorRecords } from './schema.gen';

/** A record as it is stored. */
export interface StoredParams<K extends OperatorName = OperatorName> {
  op: K;
  v: number;
  p: unknown;
}

type Loose = Record<string, unknown>;
/** UPGRADES[op][n]: a record of version n to version n + 1. */
export type Upgrades = { [K in OperatorName]?: Readonly<Record<number, (old: Loose) => Loose>> };

export const UPGRADES: Upgrades = {};

export function storeParams<K extends OperatorName>(op: K, p: OperatorRecords[K]): StoredParams<K> {
  return { op, v: OPERATORS[op].version, p };
}

/**
 * The stored record at the current version. A record from a newer build, or
 * one whose upgrade step is missing, is refused (RangeError): the caller keeps
 * the photo as it is and says so.
 */
export function readParams<K extends OperatorName>(stored: StoredParams<K>, upgrades: Upgrades = UPGRADES, current: number = OPERATORS[stored.op].version): OperatorRecords[K] {
  if (!Number.isInteger(stored.v) || stored.v < 1 || stored.v > current) {
    throw new RangeError(`${stored.op} settings of version ${stored.v} cannot be read by this version (${current})`);
  }
  let p = (stored.p ?? {}) as Loose;
  for (let v = stored.v; v < current; v++) {
    const step = upgrades[stored.op]?.[v];
    if (!step) throw new RangeError(`${stored.op} settings of version ${v} have no upgrade`);
    p = step(p);
  }
  return p as OperatorRecords[K];
}
