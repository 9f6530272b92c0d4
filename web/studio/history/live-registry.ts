// Every live family of the page, so that the core can end them when the
// photo, the step or the tool changes without knowing which panels exist.
import { emit } from '../hooks';
import type { ImageRecord } from '../types';

export interface LiveEdit {
  /** The record this live edit runs on, or null. */
  readonly record: ImageRecord | null;
  /** Ends the live edit; the step it made stays in the history. */
  end(): void;
}

const families = new Set<LiveEdit>();

export function registerLive(f: LiveEdit): void {
  families.add(f);
}

/** Ends every family except `keep` (a family that starts ends the others). */
export function endOthers(keep: LiveEdit): void {
  for (const f of families) if (f !== keep) f.end();
}

/** Ends the live edits running on `im` (another result is about to become its current step). */
export function finishLiveOn(im: ImageRecord): void {
  for (const f of families) if (f.record === im) f.end();
}

/** Ends every live edit (photo change, undo/redo/jump, tool change, import). */
export function finishLive(): void {
  for (const f of families) f.end();
  emit('liveEnded');
}
