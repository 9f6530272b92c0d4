// Live edits: a control family that is dragged many times makes one history
// step, always rendered from the image as it was before the first move, so
// repeated moves never compound. Families are registered here; the core ends
// them all when the photo, the step or the tool changes.
import { P } from '../page';
import { S } from '../state';
import type { ImageRecord } from '../types';
import { flattenLayer } from './layer';

export interface LiveFamilyOptions {
  /** Record field holding the live base blob (for example "_pbase"). */
  baseKey: string;
  /** Record field of the "made its step" flag (for example "_pliveOn"). */
  onKey: string;
  /** Quiet time after the last change before rendering; 0 renders at once. */
  debounceMs: number;
  /** True when every control of the family is at its neutral value. */
  isNeutral(): boolean;
  /** Renders from the live base; null keeps the last committed result. */
  render(base: Blob, im: ImageRecord): Promise<Blob | null>;
}

const families = new Set<LiveFamily>();

export class LiveFamily {
  private timer = 0;
  private running = false;
  private pending = false;
  /** Bumped whenever the live edit ends, so late results of an ended edit are dropped. */
  private generation = 0;
  private im: ImageRecord | null = null;

  constructor(readonly opts: LiveFamilyOptions) {
    families.add(this);
  }

  /** The record this family's live edit runs on, or null. */
  get record(): ImageRecord | null {
    return this.im;
  }

  /** A control of the family changed. */
  touch(): void {
    const open = S.active >= 0 ? S.lib[S.active] : undefined;
    if (!open) return;
    if (this.im !== open || !open[this.opts.baseKey]) this.start(open);
    window.clearTimeout(this.timer);
    if (this.opts.isNeutral()) {
      this.restoreBase();
      return;
    }
    if (this.opts.debounceMs > 0) this.timer = window.setTimeout(() => void this.run(), this.opts.debounceMs);
    else void this.run();
  }

  private start(im: ImageRecord): void {
    for (const f of families) if (f !== this) f.end();
    flattenLayer(im);
    this.end();
    this.im = im;
    im[this.opts.baseKey] = im.hist[im.hi];
    im[this.opts.onKey] = false;
  }

  /** Neutral values: the step the live edit made shows the live base again, with no server call. */
  private restoreBase(): void {
    const im = this.im;
    if (!im || !im[this.opts.onKey]) return;
    const base = im[this.opts.baseKey] as Blob | null;
    if (!base) return;
    this.generation++;
    im.hist[im.hi] = base;
    P.refreshUrl(im);
    redraw(im);
  }

  private async run(): Promise<void> {
    if (this.running) {
      this.pending = true;
      return;
    }
    const im = this.im;
    const base = im ? (im[this.opts.baseKey] as Blob | null) : null;
    if (!im || !base) return;
    this.running = true;
    const gen = this.generation;
    try {
      const out = await this.opts.render(base, im);
      if (out && gen === this.generation && this.im === im && S.lib.includes(im)) this.commit(im, out);
    } finally {
      this.running = false;
    }
    if (this.pending) {
      this.pending = false;
      if (!this.opts.isNeutral()) void this.run();
    }
  }

  private commit(im: ImageRecord, blob: Blob): void {
    if (!im[this.opts.onKey]) {
      P.setBlob(S.lib.indexOf(im), blob);
      im[this.opts.onKey] = true;
    } else {
      im.hist[im.hi] = blob;
      P.refreshUrl(im);
    }
    redraw(im);
  }

  /** Ends the live edit; the step it made stays in the history. */
  end(): void {
    window.clearTimeout(this.timer);
    this.pending = false;
    this.generation++;
    if (this.im) {
      this.im[this.opts.baseKey] = null;
      this.im[this.opts.onKey] = false;
    }
    this.im = null;
  }
}

function redraw(im: ImageRecord): void {
  P.renderStrip();
  if (S.lib[S.active] === im) P.renderView();
}

/** Ends the live edits running on `im` (another result is about to become its current step). */
export function finishLiveOn(im: ImageRecord): void {
  for (const f of families) if (f.record === im) f.end();
}

/** Ends every live edit (photo change, undo/redo/jump, tool change, import). */
export function finishLive(): void {
  for (const f of families) f.end();
  const hook = (window as unknown as { ztFinishLive?: () => void }).ztFinishLive;
  if (typeof hook === 'function') {
    try {
      hook();
    } catch (e) {
      console.warn('[Norvan] live edit end failed', e);
    }
  }
}
