// Applying presets: the user's (simple and full records), the recommended
// looks (one engine operator on the open photo) and the studio retouch
// presets (the server's skin retouch, then its light adjustment).
//
// Panels render their own effect when their controls fire input and change;
// the colour dispatcher keeps only the latest request and a new live family
// ends the others, so values are applied one family at a time and each
// family's render is waited for before the next one starts.
import { engine } from '../../engine/client';
import { t } from '../../i18n';
import { S, cur } from '../../studio/state';
import type { ImageRecord } from '../../studio/types';
import { P } from '../../studio/page';
import { toast } from '../../studio/ui/toast';
import { call } from '../../studio/history/call';
import { commitBlob } from '../../studio/history/history';
import { jumpQuiet } from '../../studio/history/navigate';
import { emit } from '../../studio/hooks';
import { paintRange, setQuiet } from '../../studio/settings/controls';
import { PANEL_GROUPS } from './capture';
import { LIGHT_KEYS, isFull, type FullPreset, type Preset } from './store';
import type { RecPreset } from './recommended';

const byId = <T extends HTMLElement = HTMLInputElement>(id: string): T | null => document.getElementById(id) as T | null;
const sleep = (ms: number): Promise<void> => new Promise((r) => window.setTimeout(r, ms));

const FIRST_CHANGE_MS = 3000;
const QUIET_MS = 600;
const SETTLE_CAP_MS = 30000;

/**
 * Resolves once the open photo's history has stopped moving: after its first
 * change (waited for up to 3 s) it must stay the same for 600 ms.
 */
export async function settled(im: ImageRecord | null): Promise<void> {
  if (!im) return;
  const sig = (): string => `${im.hist.length}|${im.hi}|${S.labBusy}`;
  const blob = (): Blob | undefined => im.hist[im.hi];
  const t0 = performance.now();
  let last = sig();
  let lastBlob = blob();
  let changedAt = -1;
  while (performance.now() - t0 < SETTLE_CAP_MS) {
    await sleep(50);
    const now = performance.now();
    if (sig() !== last || blob() !== lastBlob) {
      last = sig();
      lastBlob = blob();
      changedAt = now;
      continue;
    }
    if (changedAt < 0 ? now - t0 >= FIRST_CHANGE_MS : now - changedAt >= QUIET_MS && !S.labBusy) return;
  }
}

function fire(el: HTMLInputElement): void {
  el.dispatchEvent(new Event('input', { bubbles: true }));
  el.dispatchEvent(new Event('change', { bubbles: true }));
}

/** The block whose renderer a control drives (its live section, group or panel). */
function familyOf(el: HTMLElement): Element {
  return el.closest('.cm-sec[data-sec], .pt-grp, .grp, .subpanel, #ptStack') ?? document.body;
}

/** Sets the values quietly, then fires the changed ones one family at a time, waiting for each render. */
async function setByFamily(ranges: Record<string, string>, checks: Record<string, boolean>, im: ImageRecord | null): Promise<void> {
  const changed = new Map<Element, HTMLInputElement[]>();
  const note = (el: HTMLInputElement): void => {
    const fam = familyOf(el);
    changed.set(fam, [...(changed.get(fam) ?? []), el]);
  };
  for (const [id, v] of Object.entries(ranges)) {
    const el = byId(id);
    if (!el || el.type !== 'range' || el.value === String(v)) continue;
    setQuiet(el, v);
    note(el);
  }
  for (const [id, v] of Object.entries(checks)) {
    const el = byId(id);
    if (!el || el.type !== 'checkbox' || el.checked === v) continue;
    el.checked = v;
    note(el);
  }
  for (const els of changed.values()) {
    for (const el of els) fire(el);
    await settled(im);
  }
}

/** The slider ids the param layer owns (set through the layer, never fired). */
const layerIds = (layer: Record<string, unknown>): Set<string> => new Set(Object.keys(layer).filter((k) => !k.startsWith('_')).map((k) => 's-' + k));

async function applyFull(p: FullPreset): Promise<void> {
  const im = cur();
  const look = p.look;
  const owned = look.layer ? layerIds(look.layer) : new Set<string>();
  if (look.layer) {
    P._applyLayerToUI({ ...look.layer });
    await P.applyParamLayer();
  }
  if (look.portrait && byId('ptStack')) await setByFamily(Object.fromEntries(Object.entries(look.portrait.r).map(([id, [v]]) => [id, v])), look.portrait.c ?? {}, im);
  for (const g of PANEL_GROUPS) {
    const scan = look.gen?.[g.code];
    // A group whose panels are not in this page is skipped.
    if (!scan || !g.panels.some((id) => byId(id))) continue;
    const r = Object.fromEntries(Object.entries(scan.r).filter(([id]) => !owned.has(id)));
    await setByFamily(r, scan.c ?? {}, im);
  }
}

async function applySimple(p: Preset): Promise<void> {
  const im = cur();
  const layerVals: Record<string, unknown> = { ...P._collectLayer() };
  for (const k of LIGHT_KEYS) layerVals[k] = Number(p.vals?.[k] ?? 0) || 0;
  P._applyLayerToUI(layerVals);
  await P.applyParamLayer();
  // Saturation and vibrance are the Basic block's sliders: that block renders them.
  await setByFamily({ 's-saturation': String(layerVals.saturation), 's-vibrance': String(layerVals.vibrance) }, {}, im);
}

let applying = false;

/** `applyPreset` for a record (the list's entry at the time of the click). */
export async function applyUserPreset(p: Preset): Promise<void> {
  if (!cur()) {
    toast(t('photo.chooseFirst'), 'err');
    return;
  }
  if (applying) return;
  applying = true;
  try {
    if (isFull(p)) await applyFull(p);
    else await applySimple(p);
    toast(t('presets.applied', { name: p.name }), 'ok');
  } catch (e) {
    toast(t('presets.applyFailed', { error: e instanceof Error ? e.message : String(e) }), 'err');
  } finally {
    applying = false;
  }
}

// ---- recommended looks -------------------------------------------------------

let recBusy = false;
let seed = 1;

/** Decodes the open photo, runs the look in the engine, commits the PNG. */
export async function applyRecommended(r: RecPreset): Promise<void> {
  const im = cur();
  if (!im) {
    toast(t('photo.chooseFirst'), 'err');
    return;
  }
  if (recBusy) return;
  recBusy = true;
  const key = 'preset:rec';
  try {
    await engine.setBase(key, im.hist[im.hi]!);
    const png = await engine.runPng('recommendedLook', key, { ...r.p, seed: seed++ });
    if (!S.lib.includes(im)) return;
    commitBlob(im, png);
    toast(t('presets.recApplied', { name: r.name }), 'ok');
  } catch (e) {
    toast(t('presets.applyFailed', { error: e instanceof Error ? e.message : String(e) }), 'err');
  } finally {
    engine.dropBase(key);
    recBusy = false;
  }
}

/** `resetLook`: back to the original step, light sliders at 0; the history is kept. */
export function resetLook(): void {
  const im = cur();
  if (!im) {
    toast(t('photo.chooseFirst'), 'err');
    return;
  }
  if (S.labBusy) {
    toast(t('presets.busy'), 'err');
    return;
  }
  if (!jumpQuiet(0)) return;
  for (const k of LIGHT_KEYS) {
    const el = byId('s-' + k);
    if (el) {
      el.value = '0';
      paintRange(el);
    }
  }
  emit('layerReset');
  toast(t('presets.resetDone'), 'ok');
}

// ---- studio retouch presets ---------------------------------------------------

export interface StudioPreset {
  id: string;
  name?: string;
  label?: string;
  desc?: string;
  params?: Partial<Record<'amount' | 'smooth' | 'porcelain' | 'temp' | 'tint' | 'contrast', number>>;
}

function setSliderValue(id: string, v: number): void {
  const el = byId(id);
  if (!el) return;
  el.value = String(v);
  paintRange(el);
}

const diffusionOn = (): boolean => ['diffPro'].some((id) => !!byId(id)?.checked);

function imageForm(blob: Blob, fields: Record<string, string>): FormData {
  const f = new FormData();
  f.append('file', blob, 'image.png');
  for (const [k, v] of Object.entries(fields)) f.append(k, v);
  return f;
}

/** Sets the sliders from the preset, then /retouch and /adjust; stops at the first failure. */
export async function applyStudio(sp: StudioPreset, button?: HTMLElement): Promise<void> {
  const im = cur();
  if (!im) {
    toast(t('photo.chooseFirst'), 'err');
    return;
  }
  const pr = sp.params ?? {};
  const label = sp.label || sp.name || sp.id;
  setSliderValue('s-smooth', Math.round((pr.smooth ?? 0) * 100));
  setSliderValue('s-porcelain', Math.round((pr.porcelain ?? 0) * 100));
  setSliderValue('s-temperature', Math.round(pr.temp ?? 0));
  setSliderValue('s-tint', Math.round(pr.tint ?? 0));
  setSliderValue('s-contrast', Math.round(pr.contrast ?? 0));
  document.querySelectorAll('.pv-studio button').forEach((b) => b.classList.toggle('on', b === button));
  if (S.labBusy) {
    toast(t('presets.studioLoaded'), 'ok');
    return;
  }
  const radius = byId('s-radius')?.value || '6';
  const retouched = await call(
    '/retouch',
    imageForm(im.hist[im.hi]!, {
      amount: (pr.amount ?? 0.7).toFixed(2),
      radius,
      mode: diffusionOn() ? 'diffusion' : 'ai',
      smooth: (pr.porcelain ?? 0.3).toFixed(2),
    }),
    null,
    null,
    t('presets.studioSkin', { label }),
  );
  if (!retouched) return;
  commitBlob(im, retouched);
  const temp = Math.round(pr.temp ?? 0);
  const tint = Math.round(pr.tint ?? 0);
  const contrast = Math.round(pr.contrast ?? 0);
  if (temp || tint || contrast) {
    const adjusted = await call(
      '/adjust',
      imageForm(im.hist[im.hi]!, { temperature: String(temp), tint: String(tint), contrast: String(contrast) }),
      null,
      null,
      t('presets.studioColour', { label }),
    );
    if (!adjusted) return;
    commitBlob(im, adjusted);
  }
  toast(t('presets.studioApplied', { label }), 'ok');
}

let studioPresets: Promise<StudioPreset[] | null> | null = null;

/** The studio presets: from the server, else the page's own copy; null when neither loads. Asked once per page while it succeeds. */
export function loadStudioPresets(): Promise<StudioPreset[] | null> {
  if (!studioPresets) {
    studioPresets = fetchStudioPresets();
    void studioPresets.then((list) => {
      if (!list) studioPresets = null;
    });
  }
  return studioPresets;
}

async function fetchStudioPresets(): Promise<StudioPreset[] | null> {
  const valid = (j: unknown): StudioPreset[] | null => {
    const list = (j as { presets?: unknown })?.presets;
    return Array.isArray(list) ? (list.filter((p) => p && typeof (p as StudioPreset).id === 'string') as StudioPreset[]) : null;
  };
  try {
    const r = await fetch('/presets-vn');
    if (r.ok) {
      const got = valid(await r.json());
      if (got) return got;
    }
  } catch {
    /* the page's own copy follows */
  }
  // XHR, not fetch: fetch does not reach the host's own scheme.
  return new Promise((resolve) => {
    const x = new XMLHttpRequest();
    x.open('GET', '/presets_vn.json');
    x.onload = () => {
      try {
        resolve(x.status === 200 || x.status === 0 ? valid(JSON.parse(x.responseText)) : null);
      } catch {
        resolve(null);
      }
    };
    x.onerror = () => resolve(null);
    x.send();
  });
}
