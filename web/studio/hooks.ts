// Named page events that feature modules subscribe to, in place of arrays of
// callbacks hung on the shared namespace. Every listener runs even when an
// earlier one throws: one broken panel must not stop the others.
import type { ImageRecord } from './types';

/** Each event and the arguments its listeners receive. */
export interface HookMap {
  /** The core ended every live edit (photo change, undo/redo/jump, tool change, import). */
  liveEnded: [];
  /** A reset: features forget the strengths they remember per photo. */
  forgetStrengths: [];
  /** Control values were restored quietly; re-evaluate parent/child locks. */
  settingsRestored: [];
  /** The colour stores were replaced; redraw their widgets. */
  colourStoresChanged: [];
  /** The param-layer controls take the values a history step applied (null: defaults). */
  layerRestore: [vals: Record<string, unknown> | null];
  /** The param layer ended: its controls go back to their defaults. */
  layerReset: [];
  /** The open photo's pixels or the open photo itself changed (histogram, AI Lab view). */
  photoShown: [im: ImageRecord | null];
  /** The user jumped to a history step. */
  historyJumped: [im: ImageRecord, step: number];
  /** The History list must be redrawn. */
  historyChanged: [];
  /** A record or the library changed in a way the session store must write (pixels, step, order, rating, values). */
  libraryChanged: [];
}

export type HookName = keyof HookMap;
type Listener<K extends HookName> = (...args: HookMap[K]) => void;

const listeners: { [K in HookName]?: Listener<K>[] } = {};

/** Subscribes to an event; the returned function unsubscribes. */
export function on<K extends HookName>(name: K, fn: Listener<K>): () => void {
  const list = (listeners[name] ??= []) as Listener<K>[];
  list.push(fn);
  return () => {
    const at = list.indexOf(fn);
    if (at >= 0) list.splice(at, 1);
  };
}

export function emit<K extends HookName>(name: K, ...args: HookMap[K]): void {
  const list = listeners[name] as Listener<K>[] | undefined;
  if (!list) return;
  for (const fn of [...list]) {
    try {
      fn(...args);
    } catch (e) {
      console.warn('[Norvan] ' + name + ' listener failed', e);
    }
  }
}
