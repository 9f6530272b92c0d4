// The Level block: the levels store of the colour panel (`cmLvData`) with
// its channel dots, the three sliders of the selected channel and a strip
// showing the channel's histogram with the five draggable handles.
import { measureSmall } from '../pixels';
import type { LevelsStore } from '../../../engine/params';
import { gammaToMidtones, midtonesToGamma } from '../../../engine/tone-math';
import { stores } from '../../../studio/settings/stores';
import { cur } from '../../../studio/state';
import { h } from '../../../studio/ui/dom';
import { CRF, liveTrigger, planned } from '../live';
import { num, section, setSlider, slider, tabs, type Section } from '../widgets';

type Ch = 'rgb' | 'r' | 'g' | 'b';
let ch: Ch = 'rgb';
let debounce = 0;
const HANDLE_DEBOUNCE_MS = 130;

/** `_crLevels`: the master table, then each channel's. */
export const crLevels = planned(() => ({ op: 'levels', params: stores.lv2 as LevelsStore }));
CRF.levels = crLevels;

const rec = () => stores.lv2[ch];

/** The selected channel's sliders follow the store (quietly). */
export function syncLevelSliders(): void {
  const c = rec();
  setSlider('cm-lvb', Math.round(c.b));
  setSlider('cm-lvw', Math.round(100 - c.w));
  setSlider('cm-lvg', Math.round(gammaToMidtones(c.g) * 100));
  drawStrip();
}

/** The sliders moved: write them into the store (the routing renders). */
export function levelSlidersMoved(): void {
  const c = rec();
  c.b = Math.min(num('cm-lvb'), 100 - num('cm-lvw') - 0.8);
  c.w = Math.max(100 - num('cm-lvw'), c.b + 0.8);
  c.g = midtonesToGamma(num('cm-lvg') / 100);
  drawStrip();
}

function changed(): void {
  syncLevelSliders();
  window.clearTimeout(debounce);
  debounce = window.setTimeout(() => liveTrigger('levels', CRF.levels), HANDLE_DEBOUNCE_MS);
}

// ---- strip with handles -----------------------------------------------------

const W = 220;
const H = 64;
let heights: Float64Array | null = null;
let histFor: Blob | null = null;

async function loadHist(): Promise<void> {
  const im = cur();
  if (!im) return;
  const blob = im.blob;
  const key = `${ch}`;
  try {
    const r = await measureSmall('lvhist', blob, W, 'levelsHistogram', ch);
    if (cur() === im && key === ch) {
      heights = r.heights;
      histFor = blob;
      drawStrip();
    }
  } catch (e) {
    console.warn('[Norvan] levels histogram failed', e);
  }
}

/** Recomputes the strip's histogram when the image changed (called after the view settles). */
export function refreshLevelsHistogram(force = false): void {
  const im = cur();
  if (im && (force || histFor !== im.blob)) void loadHist();
}

const X = (v255: number): number => (v255 / 255) * (W - 12) + 6;

function handles(): Record<'o0' | 'o1' | 'b' | 'm' | 'w', number> {
  const c = rec();
  const b = (c.b / 100) * 255;
  const w = (c.w / 100) * 255;
  const m = b + (0.5 - gammaToMidtones(c.g) / 2) * (w - b);
  return { o0: ((c.o0 ?? 0) / 100) * 255, o1: ((c.o1 ?? 100) / 100) * 255, b, m, w };
}

function drawStrip(): void {
  const c = document.getElementById('cmLvStrip') as HTMLCanvasElement | null;
  if (!c) return;
  const ctx = c.getContext('2d')!;
  ctx.clearRect(0, 0, W, H);
  ctx.fillStyle = 'rgba(255,255,255,0.05)';
  ctx.fillRect(6, 10, W - 12, H - 22);
  const colour = { rgb: '200,200,200', r: '224,80,79', g: '63,165,100', b: '79,127,208' }[ch];
  if (heights) {
    ctx.fillStyle = `rgba(${colour},0.55)`;
    for (let i = 0; i < 256; i++) {
      const bh = (heights[i] ?? 0) * (H - 22);
      ctx.fillRect(X(i), H - 12 - bh, Math.max(1, (W - 12) / 256), bh);
    }
  }
  const p = handles();
  ctx.strokeStyle = 'rgba(255,255,255,0.35)';
  ctx.beginPath();
  ctx.moveTo(X(p.b), H - 12);
  ctx.lineTo(X(p.o0), 10);
  ctx.moveTo(X(p.w), H - 12);
  ctx.lineTo(X(p.o1), 10);
  ctx.stroke();
  const tri = (x: number, top: boolean, fill: string): void => {
    ctx.fillStyle = fill;
    ctx.beginPath();
    if (top) {
      ctx.moveTo(X(x), 10);
      ctx.lineTo(X(x) - 5, 1);
      ctx.lineTo(X(x) + 5, 1);
    } else {
      ctx.moveTo(X(x), H - 12);
      ctx.lineTo(X(x) - 5, H - 3);
      ctx.lineTo(X(x) + 5, H - 3);
    }
    ctx.fill();
  };
  tri(p.o0, true, '#222');
  tri(p.o1, true, '#eee');
  tri(p.b, false, '#222');
  tri(p.m, false, '#888');
  tri(p.w, false, '#eee');
}

type Handle = keyof ReturnType<typeof handles>;

function dragTo(hd: Handle, v: number): void {
  const c = rec();
  const val = Math.max(0, Math.min(255, v));
  const b = (c.b / 100) * 255;
  const w = (c.w / 100) * 255;
  if (hd === 'b') c.b = (Math.min(val, w - 2) / 255) * 100;
  else if (hd === 'w') c.w = (Math.max(val, b + 2) / 255) * 100;
  else if (hd === 'o0') c.o0 = (Math.min(val, ((c.o1 ?? 100) / 100) * 255) / 255) * 100;
  else if (hd === 'o1') c.o1 = (Math.max(val, ((c.o0 ?? 0) / 100) * 255) / 255) * 100;
  else if (w - b >= 2) c.g = midtonesToGamma((0.5 - Math.min(0.98, Math.max(0.02, (val - b) / (w - b)))) * 2);
  changed();
}

function wireStrip(c: HTMLCanvasElement): void {
  let hd: Handle | null = null;
  const at = (e: MouseEvent): number => ((e.offsetX - 6) / (W - 12)) * 255;
  c.addEventListener('pointerdown', (e) => {
    const p = handles();
    const top = e.offsetY < H / 2;
    const keys: Handle[] = top ? ['o0', 'o1'] : ['b', 'm', 'w'];
    const v = at(e);
    hd = keys.reduce((best, k) => (Math.abs(p[k] - v) < Math.abs(p[best] - v) ? k : best), keys[0]!);
    c.setPointerCapture(e.pointerId);
    dragTo(hd, v);
  });
  c.addEventListener('pointermove', (e) => hd && dragTo(hd, at(e)));
  c.addEventListener('pointerup', () => (hd = null));
  c.addEventListener('dblclick', (e) => {
    const p = handles();
    const v = at(e);
    const k = (['o0', 'o1', 'b', 'm', 'w'] as Handle[]).reduce((best, k) => (Math.abs(p[k] - v) < Math.abs(p[best] - v) ? k : best), 'b' as Handle);
    const r = rec();
    if (k === 'b') r.b = 0;
    else if (k === 'w') r.w = 100;
    else if (k === 'o0') r.o0 = 0;
    else if (k === 'o1') r.o1 = 100;
    else r.g = 100;
    changed();
  });
}

export function resetLevels(): void {
  for (const k of ['rgb', 'r', 'g', 'b'] as Ch[]) stores.lv2[k] = { b: 0, w: 100, g: 100, o0: 0, o1: 100 };
  syncLevelSliders();
  liveTrigger('levels', CRF.levels);
}

export function buildLevels(peek: (on: boolean) => void): Section {
  const s = section('levels', 'Level', { reset: resetLevels, peek });
  const dots = tabs('cm-dots', [['rgb', 'RGB'], ['r', 'R'], ['g', 'G'], ['b', 'B']], ch, (v) => {
    ch = v as Ch;
    syncLevelSliders();
    refreshLevelsHistogram(true);
  });
  const strip = h('canvas', { id: 'cmLvStrip', width: W, height: H, class: 'cm-strip' });
  wireStrip(strip);
  s.body.append(
    dots,
    strip,
    slider({ id: 'cm-lvb', label: 'Shadows', min: 0, max: 100 }),
    slider({ id: 'cm-lvg', label: 'Midtones', min: -100, max: 100 }),
    slider({ id: 'cm-lvw', label: 'Highlights', min: 0, max: 100 }),
  );
  s.head.addEventListener('click', () => window.setTimeout(() => refreshLevelsHistogram(), 260));
  return s;
}
