// Live edits: a control family that is dragged many times makes one history
// step, always rendered from the image as it was before the first move, so
// repeated moves never compound. Families are registered here; the core ends
// them all when the photo, the step or the tool changes.
import { S } from '../state';
import type { ImageRecord } from '../types';
import { invalidate } from '../invalidate';
import { flattenLayer } from './layer';
import { pushResult, refreshUrl } from './history';
import { endOthers, registerLive, type LiveEdit } from './live-registry';

export { finishLive, finishLiveOn } from './live-registry';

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

export class LiveFamily implements LiveEdit {
  private timer = 0;
  private running = false;
  private pending = false;
  /** Bumped whenever the live edit ends, so late results of an ended edit are dropped. */
  private generation = 0;
  private im: ImageRecord | null = null;

  constructor(readonly opts: LiveFamilyOptions) {
    registerLive(this);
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
      // A render still running for the earlier values must not land after the
      // slider came back to neutral: the photo would change while it reads 0.
      this.generation++;
      this.pending = false;
      this.restoreBase();
      return;
    }
    if (this.opts.debounceMs > 0) this.timer = window.setTimeout(() => void this.run(), this.opts.debounceMs);
    else void this.run();
  }

  private start(im: ImageRecord): void {
    endOthers(this);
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
    im.hist[im.hi] = base;
    refreshUrl(im);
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
      // Not setBlob: that ends the live edits on the record, this one included.
      pushResult(im, blob);
      im[this.opts.onKey] = true;
    } else {
      im.hist[im.hi] = blob;
      refreshUrl(im);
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
  invalidate({ strip: true, view: S.lib[S.active] === im, history: true });
}
