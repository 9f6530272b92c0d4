// The colour panel's non-slider state (curve, grading wheels, levels,
// selective colour). The colour tools read and change these; the settings
// store saves and restores them with each photo and step.
import { emit } from '../hooks';
import { neutralCurve, neutralGrade, neutralHsl, neutralLevels, neutralSelColour, copyData, type Curve, type Grade, type HslStore, type Levels, type SelColour } from './named';

export interface ColourStores {
  curve: Curve;
  grade: Grade;
  lv2: Levels;
  sel2: SelColour;
  hsl: HslStore;
}

export const stores: ColourStores = {
  curve: neutralCurve(),
  grade: neutralGrade(),
  lv2: neutralLevels(),
  sel2: neutralSelColour(),
  hsl: neutralHsl(),
};

/** Replaces every store by a copy of the stored value or by its neutral form, then redraws the widgets. */
export function restoreStores(p: { _curve?: unknown; _grade?: unknown; _lv2?: unknown; _sel2?: unknown; _hsl3?: unknown } | null): void {
  stores.curve = p && p._curve ? copyData(p._curve as Curve) : neutralCurve();
  stores.grade = p && p._grade ? copyData(p._grade as Grade) : neutralGrade();
  stores.lv2 = p && p._lv2 ? copyData(p._lv2 as Levels) : neutralLevels();
  stores.sel2 = p && p._sel2 ? copyData(p._sel2 as SelColour) : neutralSelColour();
  stores.hsl = p && p._hsl3 ? copyData(p._hsl3 as HslStore) : neutralHsl();
  emit('colourStoresChanged');
}

export function storesSnapshot(): { _curve: Curve; _grade: Grade; _lv2: Levels; _sel2: SelColour; _hsl3: HslStore } {
  return { _curve: copyData(stores.curve), _grade: copyData(stores.grade), _lv2: copyData(stores.lv2), _sel2: copyData(stores.sel2), _hsl3: copyData(stores.hsl) };
}
