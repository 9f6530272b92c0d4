// Library-level state of the page. Layers and the host read these through
// window; the properties there are live views of this one object.
import type { ImageRecord } from './types';

export type Mode = 'library' | 'edit';

export const S = {
  lib: [] as ImageRecord[],
  active: -1,
  mode: 'library' as Mode,
  sel: new Set<number>(),
  filter: 'all' as 'all' | 'keep' | 'drop',
  colFilter: null as string | null,
  trash: [] as ImageRecord[],
  collections: [] as string[],
  projects: [] as string[],
  relatedFolders: [] as string[],
  labBusy: false,
  _lastEngine: '',
  curTool: 'color',
};

export type StateKey = keyof typeof S;

/** The open record, or null. */
export function cur(): ImageRecord | null {
  return S.active >= 0 && S.active < S.lib.length ? S.lib[S.active]! : null;
}

/** Publishes every state field on window as a live read/write property. */
export function publishState(): void {
  for (const key of Object.keys(S) as StateKey[]) {
    Object.defineProperty(window, key, {
      configurable: true,
      enumerable: true,
      get: () => S[key],
      set: (v: never) => {
        (S as Record<StateKey, unknown>)[key] = v;
      },
    });
  }
}
