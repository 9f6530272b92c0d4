// The Sync Settings store (`norvan_syncset`): the mask mode and a tick per
// panel group. Only the portrait tick changes what Sync does today; the rest
// is remembered for when it does. Pure: tested directly.
import type { PairKey, PlainKey } from '../../i18n';

export const SYNC_KEY = 'norvan_syncset';
export type Tick = true | false | 'mot-phan';
export interface SyncSettings {
  maskMode: 'replace' | 'add';
  nhom: Record<string, Tick>;
}

/** The groups of the dialog (those of the New Preset dialog) and which of them have sub-items. */
export const SYNC_GROUPS: readonly { code: string; label: PairKey & PlainKey; subs: boolean }[] = [
  { code: 'aicolor', label: 'presets.grp.aicolor', subs: false },
  { code: 'color', label: 'presets.grp.color', subs: true },
  { code: 'portrait', label: 'presets.grp.portrait', subs: true },
  { code: 'bg', label: 'presets.grp.bg', subs: true },
  { code: 'cloth', label: 'presets.grp.cloth', subs: true },
  { code: 'pet', label: 'presets.grp.pet', subs: true },
  { code: 'crop', label: 'presets.grp.crop', subs: true },
];

export const defaultSync = (): SyncSettings => ({
  maskMode: 'add',
  nhom: { aicolor: true, color: 'mot-phan', portrait: true, bg: true, cloth: true, pet: true, crop: false },
});

/** The stored settings over the defaults; unreadable parts take their default. */
export function readSync(text: string | null): SyncSettings {
  const out = defaultSync();
  try {
    const j = JSON.parse(text ?? '') as Partial<SyncSettings>;
    if (j.maskMode === 'replace' || j.maskMode === 'add') out.maskMode = j.maskMode;
    for (const g of SYNC_GROUPS) {
      const v = j.nhom?.[g.code];
      if (v === true || v === false || v === 'mot-phan') out.nhom[g.code] = v;
    }
  } catch {
    /* defaults */
  }
  return out;
}
