// The Level block: the levels store of the colour panel (`cmLvData`) edited
// through the Levels widget, plus the three named sliders of the selected
// channel (`cm-lvb`, `cm-lvw`, `cm-lvg`) that presets and snapshots carry.
import type { LevelsStore } from '../../../engine/params';
import { gammaToMidtones, midtonesToGamma } from '../../../engine/tone-math';
import { stores } from '../../../studio/settings/stores';
import { CRF, liveTrigger, planned } from '../live';
import { levelsEditor, type LevelsEditor, type LvStore } from '../levels-editor';
import { num, section, setSlider, slider, type Section } from '../widgets';

/** `_crLevels`: the master table, then each channel's. */
export const crLevels = planned(() => ({ op: 'levels', params: stores.lv2 as LevelsStore }));
CRF.levels = crLevels;

let editor: LevelsEditor | null = null;
const rec = () => stores.lv2[editor?.channel() ?? 'rgb'];

function showSliders(): void {
  const c = rec();
  setSlider('cm-lvb', Math.round(c.b));
  setSlider('cm-lvw', Math.round(100 - c.w));
  setSlider('cm-lvg', Math.round(gammaToMidtones(c.g) * 100));
}

/** The widget and the selected channel's sliders follow the store (quietly). */
export function syncLevelSliders(): void {
  showSliders();
  editor?.sync();
}

/** The sliders moved: write them into the store (the routing renders). */
export function levelSlidersMoved(): void {
  const c = rec();
  c.b = Math.min(num('cm-lvb'), 100 - num('cm-lvw') - 0.8);
  c.w = Math.max(100 - num('cm-lvw'), c.b + 0.8);
  c.g = midtonesToGamma(num('cm-lvg') / 100);
  editor?.sync();
}

/** Recomputes the strip's histogram when the image changed. */
export function refreshLevelsHistogram(force = false): void {
  editor?.refreshHistogram(force);
}

export function resetLevels(): void {
  for (const k of ['rgb', 'r', 'g', 'b'] as const) stores.lv2[k] = { b: 0, w: 100, g: 100, o0: 0, o1: 100 };
  syncLevelSliders();
  liveTrigger('levels', CRF.levels);
}

export function buildLevels(peek: (on: boolean) => void): Section {
  const s = section('levels', 'Level', { reset: resetLevels, peek });
  editor = levelsEditor({
    id: 'cmLv',
    store: () => stores.lv2 as LvStore,
    moved: showSliders,
    hook: () => liveTrigger('levels', CRF.levels),
    histKey: 'lvhist',
  });
  s.body.append(
    editor.el,
    slider({ id: 'cm-lvb', label: 'Shadows', min: 0, max: 100, valId: 'v-cm-lvb' }),
    slider({ id: 'cm-lvg', label: 'Midtones', min: -100, max: 100, valId: 'v-cm-lvg' }),
    slider({ id: 'cm-lvw', label: 'Highlights', min: 0, max: 100, valId: 'v-cm-lvw' }),
  );
  s.head.addEventListener('click', () => window.setTimeout(() => refreshLevelsHistogram(), 260));
  return s;
}
