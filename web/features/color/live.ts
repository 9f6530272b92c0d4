// The live sections' dispatcher: every slider of a section asks for a render
// here; runs start at most every 110 ms, always from the image the edit
// started on, and one uninterrupted edit of a section owns one history step.
// A section whose renderer is a plan (an engine operator and its values) is
// drawn on screen at the preview size first, then rendered at full size and
// encoded behind it; other renderers hand back a finished image.
import type { ImageOp, ImageOperators, Rgba } from '../../engine/client';
import { engine, isSuperseded } from '../../engine/client';
import { S, cur } from '../../studio/state';
import type { ImageRecord } from '../../studio/types';
import { invalidate } from '../../studio/invalidate';
import { pushResult, refreshUrl } from '../../studio/history/history';
import { _miscCollectAll } from '../../studio/settings/store';
import { flattenLayer } from '../../studio/history/layer';
import { endOthers, finishLive, registerLive, type LiveEdit } from '../../studio/history/live-registry';
import { encode, frameCommitted, hideFrame, release, runOn, showFrame } from './pixels';

export const THROTTLE_MS = 110;
const RETRY_MS = 50;
const WATCHDOG_MS = 4000;

/** A renderer as the page's table holds it: base image in, new image (or null) out. */
export type Renderer = (base: Blob) => Promise<Blob | null>;

/** What a section renders: one engine operator over the live base, or null for nothing to do. */
export type Plan = { op: ImageOp; params: ImageOperators[ImageOp] } | { render: Renderer } | null;

// The table's own renderers carry their plan, so the dispatcher can draw
// frames before the PNG exists; a renderer put in the table by a later
// module is only awaited for its image.
const plans = new WeakMap<Renderer, () => Plan | Promise<Plan>>();

/** A table entry made from a plan: callable like any renderer, fast in the dispatcher. */
export function planned(plan: () => Plan | Promise<Plan>): Renderer {
  const r: Renderer = async (base) => {
    const p = await plan();
    if (!p) return base;
    if ('render' in p) return p.render(base);
    const px = await runOn('crf', base, p.op, p.params, 'crf');
    return encode(px);
  };
  plans.set(r, plan);
  return r;
}

/** Section name to renderer (`_CRF`). */
export const CRF: Record<string, Renderer> = {};

interface Edit {
  im: ImageRecord;
  base: Blob;
  sec: string;
  /** The edit's step exists. */
  on: boolean;
  /** Frames encoded and placed in the history so far (the newest wins). */
  placed: number;
  /** `hi` and `hist.length` after the last placement, to tell a moved history from ours. */
  hi: number;
  len: number;
}

const st = {
  edit: null as Edit | null,
  timer: 0,
  busy: false,
  last: 0,
  sec: '',
  rf: null as Renderer | null,
  /** With the switch off: the last (section, renderer) asked for. */
  held: null as { sec: string; rf: Renderer } | null,
  seq: 0,
};

const liveEdit: LiveEdit = {
  get record() {
    return st.edit ? st.edit.im : null;
  },
  end() {
    st.edit = null;
  },
};
registerLive(liveEdit);

export function liveOn(): boolean {
  const sw = document.getElementById('rt-color') as HTMLInputElement | null;
  return !sw || sw.checked;
}

/** `_liveTrigger`: asks for a render of one section with its renderer. */
export function liveTrigger(sec: string, rf: Renderer | undefined): void {
  if (!cur() || !rf) return;
  if (!liveOn()) {
    st.held = { sec, rf };
    return;
  }
  st.sec = sec;
  st.rf = rf;
  if (st.timer) return;
  st.timer = window.setTimeout(fire, Math.max(0, THROTTLE_MS - (performance.now() - st.last)));
}

/** The "Real-Time Color Adjustments" switch came back on: render the last section asked for, once. */
export function liveSwitched(): void {
  if (!liveOn() || !st.held) return;
  const { sec, rf } = st.held;
  st.held = null;
  liveTrigger(sec, rf);
}

/** `_liveFinalize`: ends the open live edit (and every other live family). */
export function liveFinalize(): void {
  finishLive();
}

export function liveState(): { base: Blob | null; on: boolean; sec: string; busy: boolean; last: number } {
  return { base: st.edit?.base ?? null, on: !!st.edit?.on, sec: st.edit?.sec ?? '', busy: st.busy, last: st.last };
}

function fire(): void {
  st.timer = 0;
  if (st.busy) {
    st.timer = window.setTimeout(fire, RETRY_MS);
    return;
  }
  const im = cur();
  const rf = st.rf;
  if (!im || !rf) return;
  const sec = st.sec;
  let ed = st.edit;
  if (!ed || ed.sec !== sec || ed.im !== im) {
    endOthers(liveEdit);
    // The layer's result is part of the image this edit starts from.
    flattenLayer(im);
    ed = st.edit = { im, base: im.hist[im.hi]!, sec, on: false, placed: 0, hi: im.hi, len: im.hist.length };
  }
  st.busy = true;
  st.last = performance.now();
  const watchdog = window.setTimeout(() => (st.busy = false), WATCHDOG_MS);
  const done = (): void => {
    window.clearTimeout(watchdog);
    st.busy = false;
  };
  const seq = ++st.seq;
  const plan = plans.get(rf);
  const job = plan ? runPlan(ed, plan, seq, st.last) : runRenderer(ed, rf, seq);
  job.then(done, (e: unknown) => {
    done();
    if (!isSuperseded(e)) console.warn('[Norvan] live render failed', e);
  });
}

async function runRenderer(ed: Edit, rf: Renderer, seq: number): Promise<void> {
  const out = await rf(ed.base);
  if (out) place(ed, out, seq);
}

async function runPlan(ed: Edit, plan: () => Plan | Promise<Plan>, seq: number, started: number): Promise<void> {
  const p = await plan();
  if (!p) return;
  if ('render' in p) return runRenderer(ed, p.render, seq);
  // The screen-size frame is what the slider waits for; the full-size render
  // follows behind it (a newer one supersedes it) and only the newest is encoded.
  // Operators that read neighbours (sharpening, grain) look a little stronger
  // in that frame than in the full render that replaces it: a fair price for
  // a slider that answers at 24 MP.
  const small = await runOn('live:s', ed.base, p.op, p.params, 'live:s', true);
  const shown = await showFrame(small, started);
  release(small, true);
  void runOn('live', ed.base, p.op, p.params, 'live').then(
    (full) => {
      if (seq !== st.seq && st.edit === ed) engine.release(full.rgba);
      else return encodeAndPlace(ed, full, seq, shown);
    },
    (e: unknown) => {
      if (!isSuperseded(e)) console.warn('[Norvan] live render failed', e);
    },
  );
}

async function encodeAndPlace(ed: Edit, px: Rgba, seq: number, shown: number): Promise<void> {
  try {
    const blob = await encode(px);
    if (place(ed, blob, seq)) frameCommitted(shown);
  } catch (e) {
    console.warn('[Norvan] live encode failed', e);
  }
}

/** Writes a result into the edit's step (or makes it); false when it no longer belongs there. */
function place(ed: Edit, blob: Blob, seq: number): boolean {
  const im = ed.im;
  if (seq < ed.placed || !S.lib.includes(im)) return false;
  // An ended edit still gets its last image, unless the history moved since.
  if (st.edit !== ed && (im.hi !== ed.hi || im.hist.length !== ed.len)) return false;
  ed.placed = seq;
  if (ed.on) {
    im.hist[im.hi] = blob;
    im.miscHist[im.hi] = snapshot();
    refreshUrl(im);
  } else {
    ed.on = true;
    pushResult(im, blob);
  }
  ed.hi = im.hi;
  ed.len = im.hist.length;
  const open = S.lib[S.active] === im;
  invalidate({ strip: true, view: open, history: open });
  if (open) resultHook(im);
  return true;
}

function snapshot(): Record<string, unknown> | null {
  try {
    return _miscCollectAll();
  } catch {
    return null;
  }
}

let resultHook: (im: ImageRecord) => void = () => {};
/** Runs after each live result lands on the open photo (the panel's histogram). */
export function onLiveResult(fn: (im: ImageRecord) => void): void {
  resultHook = fn;
}

/** Ends the edit's frame on screen (photo or step changed). */
export function dropFrames(): void {
  hideFrame();
}
