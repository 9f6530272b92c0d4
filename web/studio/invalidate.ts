// One redraw per animation frame, whatever asked for it. Code that changes
// what the strip, viewer, counters, trash list or History list show marks
// those parts dirty instead of calling the renderers itself, so a burst of
// changes (an import of 500 photos, a batch run) redraws once.
import { P } from './page';
import { emit } from './hooks';

export interface Dirty {
  strip?: boolean;
  view?: boolean;
  counts?: boolean;
  trash?: boolean;
  history?: boolean;
}

const HISTORY_DELAY_MS = 60;
// rAF stops in a hidden window; the timer still lets a redraw happen soon after.
const FALLBACK_MS = 100;

let pending: Dirty = {};
let frame = 0;
let timer = 0;
let histTimer = 0;

export function invalidate(parts: Dirty): void {
  pending = {
    strip: pending.strip || parts.strip,
    view: pending.view || parts.view,
    counts: pending.counts || parts.counts,
    trash: pending.trash || parts.trash,
  };
  // The History list follows 60 ms after an open, jump, undo or redo.
  if (parts.history) {
    window.clearTimeout(histTimer);
    histTimer = window.setTimeout(() => emit('historyChanged'), HISTORY_DELAY_MS);
  }
  if (!(pending.strip || pending.view || pending.counts || pending.trash) || frame) return;
  frame = window.requestAnimationFrame(flush);
  timer = window.setTimeout(flush, FALLBACK_MS);
}

/** Runs the pending redraws now (also what the frame callback does). */
export function flush(): void {
  window.cancelAnimationFrame(frame);
  window.clearTimeout(timer);
  frame = 0;
  timer = 0;
  const d = pending;
  pending = {};
  // Through the published names: a layer that wraps a renderer sees every redraw.
  if (d.strip) P.renderStrip();
  if (d.view) P.renderView();
  if (d.counts) P.updateCounts();
  if (d.trash) P.renderTrash();
}
