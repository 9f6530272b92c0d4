// The param layer: the light and effects values kept as numbers on top of a
// fixed base image and re-rendered from that base whenever they settle, so a
// value is never applied twice. Each commit is a history step carrying its
// values, which undo and redo bring back into the controls.
import type { Rgba } from '../../engine/client';
import type { CurveStore, LevelsStore, LightParams } from '../../engine/params';
import { engine } from '../../engine/client';
import { S, cur } from '../../studio/state';
import type { ImageRecord } from '../../studio/types';
import { setBlob } from '../../studio/history/history';
import { call } from '../../studio/history/call';
import { invalidate } from '../../studio/invalidate';
import { toast } from '../../studio/ui/toast';
import { t } from '../../i18n';
import { encode, ensureBase, runOn } from './pixels';
import { gated } from './gate';
import { num, setSlider } from './widgets';
import { copyData } from '../../studio/settings/named';

export const ADJ = ['exposure', 'contrast', 'highlights', 'shadows', 'temperature', 'tint', 'saturation', 'vibrance'] as const;
export const EFF = ['clarity', 'sharpen', 'vignette', 'grain'] as const;
export const LOCK = ['lexp', 'lcon', 'lsat', 'ltmp'] as const;
export const DET = ['denoise', 'texture', 'dehaze'] as const;
export const LEN = ['lnd', 'lnv', 'lnc', 'lnb'] as const;
export const PSP = ['psv', 'psh', 'psr'] as const;
/** Every value key of a layer, in order (`_layerKeys`). */
export const LAYER_KEYS: readonly string[] = [...ADJ, ...EFF, ...LOCK, ...DET, ...LEN, ...PSP];

/**
 * Saturation and vibrance sliders belong to the Basic live section: the layer
 * neither reads nor writes them, so one slider move renders once.
 */
const LIVE_OWNED = new Set(['saturation', 'vibrance']);

export type LayerVals = Record<string, unknown> & {
  _loc?: { shape: string; inv: boolean; rad: number };
  _curve?: CurveStore;
  _levels?: LevelsStore;
};

type Channel = 'rgb' | 'r' | 'g' | 'b';
const CHANNELS: Channel[] = ['rgb', 'r', 'g', 'b'];
const ID5 = [0, 64, 128, 191, 255];

/** The light tab's curve (`curveData`) and levels (`ltData`). */
export const light = {
  curve: identityCurve(),
  levels: identityLevels(),
};

export function identityCurve(): Record<Channel, number[]> {
  return { rgb: [...ID5], r: [...ID5], g: [...ID5], b: [...ID5] };
}
export function identityLevels(): Record<Channel, { b: number; w: number; g: number; o0: number; o1: number }> {
  const n = () => ({ b: 0, w: 100, g: 100, o0: 0, o1: 100 });
  return { rgb: n(), r: n(), g: n(), b: n() };
}
export function curveIsIdentity(c: Record<string, number[]>): boolean {
  return CHANNELS.every((k) => (c[k] ?? ID5).every((v, i) => v === ID5[i]));
}
export function levelsIsIdentity(l: Record<string, { b: number; w: number; g: number; o0?: number; o1?: number }>): boolean {
  return CHANNELS.every((k) => {
    const c = l[k];
    return !c || (c.b === 0 && c.w === 100 && c.g === 100 && (c.o0 ?? 0) === 0 && (c.o1 ?? 100) === 100);
  });
}

const checkbox = (id: string): boolean => !!(document.getElementById(id) as HTMLInputElement | null)?.checked;

/** `_collectLayer`: the values the controls show now. */
export function collectLayer(): LayerVals {
  const v: LayerVals = {};
  for (const k of LAYER_KEYS) v[k] = LIVE_OWNED.has(k) ? 0 : num('s-' + k);
  const shape = (document.getElementById('local-shape') as HTMLSelectElement | null)?.value;
  v._loc = { shape: shape === 'graduated' ? 'graduated' : 'radial', inv: checkbox('local-inv'), rad: document.getElementById('s-lrad') ? num('s-lrad') : 50 };
  if (!curveIsIdentity(light.curve)) v._curve = copyData(light.curve) as unknown as CurveStore;
  if (!levelsIsIdentity(light.levels)) v._levels = copyData(light.levels);
  return v;
}

const nz = (v: LayerVals, keys: readonly string[]): boolean => keys.some((k) => Number(v[k] ?? 0) !== 0);

/** A values object has content when any key is non-zero or it has a curve or levels. */
export function hasContent(v: LayerVals | null | undefined): boolean {
  return !!v && (nz(v, LAYER_KEYS) || !!v._curve || !!v._levels);
}

/** `_layerAnyConfirmed`. */
export function layerAnyConfirmed(): boolean {
  return hasContent(collectLayer());
}

let uiHook: () => void = () => {};
/** The light group redraws its curve and levels widgets after the layer's values change. */
export function onLayerUi(fn: () => void): void {
  uiHook = fn;
}

/** `_applyLayerToUI`: the controls show `vals`, or their defaults for null. */
export function applyLayerToUI(vals: LayerVals | null): void {
  for (const k of LAYER_KEYS) {
    if (LIVE_OWNED.has(k)) continue;
    setSlider('s-' + k, Number(vals?.[k] ?? 0) || 0);
  }
  const loc = vals?._loc;
  const shape = document.getElementById('local-shape') as HTMLSelectElement | null;
  if (shape) shape.value = loc?.shape ?? 'radial';
  const inv = document.getElementById('local-inv') as HTMLInputElement | null;
  if (inv) inv.checked = !!loc?.inv;
  setSlider('s-lrad', loc?.rad ?? 50);
  light.curve = vals?._curve ? (copyData(vals._curve) as unknown as Record<Channel, number[]>) : identityCurve();
  light.levels = vals?._levels ? (copyData(vals._levels) as ReturnType<typeof identityLevels>) : identityLevels();
  uiHook();
}

/** `_syncLayerFromHistory`: after undo, redo or a jump. */
export function syncLayerFromHistory(im: ImageRecord): void {
  const vals = (im.histAdj[im.hi] ?? null) as LayerVals | null;
  im.adjVals = vals;
  let k = im.hi;
  while (k > 0 && im.histAdj[k]) k--;
  im._layBase = im.hist[k] ?? null;
  im._layOn = !!vals;
  let shown = vals;
  for (let j = im.hi - 1; !shown && j >= 0; j--) shown = (im.histAdj[j] ?? null) as LayerVals | null;
  applyLayerToUI(shown);
}

/** `_syncPanelFromImage`. */
export function syncPanelFromImage(im: ImageRecord | null): void {
  applyLayerToUI((im?.adjVals ?? null) as LayerVals | null);
}

const lightOf = (v: LayerVals): LightParams => Object.fromEntries(ADJ.map((k) => [k, Number(v[k] ?? 0)])) as LightParams;

function form(blob: Blob, fields: Record<string, string | number>): FormData {
  const f = new FormData();
  f.append('file', blob, 'image.png');
  for (const [k, v] of Object.entries(fields)) f.append(k, String(v));
  return f;
}

/** Where a render is: pixels from the engine, or an image from the server (or the base). */
type Stage = { px: Rgba | null; blob: Blob };

async function asBlob(s: Stage): Promise<Blob> {
  if (s.px) {
    s.blob = await encode(s.px);
    s.px = null;
  }
  return s.blob;
}

async function server(s: Stage, path: string, fields: Record<string, string | number>, text: string): Promise<boolean> {
  const out = await call(path, form(await asBlob(s), fields), null, null, text);
  if (!out) return false;
  s.blob = out;
  return true;
}

async function lookup(s: Stage, op: 'levels' | 'curve', params: LevelsStore | CurveStore): Promise<void> {
  if (s.px) s.px = await engine.apply(op, { data: s.px.rgba, width: s.px.width, height: s.px.height }, params as never);
  else s.px = await runOn('layer:t', s.blob, op, params as never, 'layer');
}

/** `_renderLayer`: the values over `_layBase` in the fixed order; null when a step failed. */
export async function renderLayer(im: ImageRecord, v: LayerVals): Promise<Blob | null> {
  const base = im._layBase;
  if (!base) return null;
  const s: Stage = { px: null, blob: base };
  const n = (k: string): number => Number(v[k] ?? 0);
  if (nz(v, ADJ)) s.px = await runOn('layer', base, 'lightBake', lightOf(v), 'layer');
  if (nz(v, EFF) && !(await server(s, '/effects', { clarity: n('clarity'), sharpen: n('sharpen'), vignette: n('vignette'), grain: n('grain') }, t('color.layer.effects')))) return null;
  if (nz(v, LOCK)) {
    const loc = v._loc ?? { shape: 'radial', inv: false, rad: 50 };
    const fields = { exposure: n('lexp'), contrast: n('lcon'), saturation: n('lsat'), temperature: n('ltmp'), shape: loc.shape, invert: loc.inv ? '1' : '0', radius: loc.rad };
    if (!(await server(s, '/local-adjust', fields, t('color.layer.local')))) return null;
  }
  if (nz(v, DET) && !(await server(s, '/detail', { denoise: n('denoise'), texture: n('texture'), dehaze: n('dehaze') }, t('color.layer.detail')))) return null;
  if (nz(v, LEN)) {
    const fields = { distortion: n('lnd'), vignette_fix: n('lnv'), ca: n('lnc'), crop_lock: checkbox('tgl-lncrop') ? '1' : '0', lens_blur: n('lnb'), midpoint: document.getElementById('s-lnm') ? num('s-lnm') : 50 };
    if (!(await server(s, '/lens', fields, t('color.layer.lens')))) return null;
  }
  if (nz(v, PSP) && !(await server(s, '/perspective', { vertical: n('psv'), horizontal: n('psh'), rotate: n('psr') }, t('color.layer.perspective')))) return null;
  if (v._levels) await lookup(s, 'levels', v._levels);
  if (v._curve) await lookup(s, 'curve', v._curve);
  return asBlob(s);
}

let layerHook: (im: ImageRecord) => void = () => {};
/** After a layer step lands on the open photo (preview hidden, histogram redrawn). */
export function onLayerCommitted(fn: (im: ImageRecord) => void): void {
  layerHook = fn;
}

/** `applyParamLayer`: collect, render and commit the layer now. */
export async function applyParamLayer(): Promise<void> {
  const im = cur();
  if (!im) {
    toast(t('photo.chooseFirst'), 'err');
    return;
  }
  if (!im._layBase) im._layBase = im.hist[im.hi]!;
  const vals = collectLayer();
  im.adjVals = vals;
  if (!hasContent(vals)) {
    if (im._layOn) {
      // The layer comes off visibly and undoably: the base again, as a step.
      setBlob(S.lib.indexOf(im), im._layBase, {});
      im._layOn = false;
    }
    layerHook(im);
    return;
  }
  let out: Blob | null = null;
  try {
    out = await renderLayer(im, vals);
  } catch (e) {
    console.warn('[Norvan] param layer render failed', e);
  }
  const i = S.lib.indexOf(im);
  if (!out || i < 0) return;
  setBlob(i, out, copyValsForHistory(vals));
  im._layOn = true;
  invalidate({ strip: true, view: S.lib[S.active] === im, history: true });
  layerHook(im);
}

function copyValsForHistory(v: LayerVals): LayerVals {
  return copyData(v);
}

// ---- settle timers ----------------------------------------------------------

const SETTLE_MS = 450;
const timers = { auto: 0, layer: 0 };
const running = { auto: false, layer: false };

function schedule(which: 'auto' | 'layer'): void {
  window.clearTimeout(timers[which]);
  timers[which] = window.setTimeout(() => {
    timers[which] = 0;
    if (!cur() || running[which] || (which === 'auto' && S.labBusy)) return;
    running[which] = true;
    void applyParamLayer().finally(() => (running[which] = false));
  }, SETTLE_MS);
}

/** Light sliders released: bake 450 ms later (deferred while a slider is held). */
export function scheduleAutoAdjust(): void {
  if (gated('scheduleAutoAdjust', scheduleAutoAdjust)) return;
  schedule('auto');
}

/** Effects, detail, lens, perspective, local, light levels and light curve. */
export function scheduleParamLayer(): void {
  if (gated('scheduleParamLayer', scheduleParamLayer)) return;
  schedule('layer');
}

/** Cancels both settle timers; true when one was pending. */
export function cancelSettle(): boolean {
  const had = !!(timers.auto || timers.layer);
  window.clearTimeout(timers.auto);
  window.clearTimeout(timers.layer);
  timers.auto = timers.layer = 0;
  return had;
}

/** A layer render of either scheduler is running. */
export function layerBusy(): boolean {
  return running.auto || running.layer;
}

/** `_bakeAdjust`: full-resolution light bake as PNG; the input itself when it cannot be decoded. */
export async function bakeAdjust(image: Blob, vals: Partial<Record<string, number>>): Promise<Blob> {
  try {
    await ensureBase('bake', image);
    return await engine.runPng('lightBake', 'bake', lightOf(vals as LayerVals));
  } catch (e) {
    console.warn('[Norvan] light bake failed', e);
    return image;
  }
}
