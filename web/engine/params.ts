// Parameter records of the engine operators. The records of the image
// operators and their packing are generated from the engine's schema tables
// (schema.gen.ts); this file adds the few shapes that are no record and the
// names the page used before the records were generated.
import type { BasicRender, HslBand } from './schema.gen';
import { packLightBake } from './schema.gen';
import { num } from './pack';

export * from './schema.gen';
export type { FieldSpec, OperatorSpec } from './pack';

/** The Basic block's sliders and the steps the server already did. */
export type BasicParams = BasicRender;
/** One HSL band's amounts. */
export type HslValue = HslBand;
export const packLight = packLightBake;

export type FilterFn = 'brightness' | 'contrast' | 'saturate' | 'grayscale' | 'sepia' | 'hue-rotate';
export interface FilterStep {
  fn: FilterFn;
  /** Factor, proportion 0..1, or degrees for hue-rotate. */
  amount: number;
}

const FILTER_KIND: Record<FilterFn, number> = { brightness: 0, contrast: 1, saturate: 2, grayscale: 3, sepia: 4, 'hue-rotate': 5 };
/** A chain's flat layout: count, then (kind, amount) pairs. */
export function packFilterChain(steps: readonly FilterStep[]): number[] {
  return [steps.length, ...steps.flatMap((s) => [FILTER_KIND[s.fn], num(s.amount, 1)])];
}
