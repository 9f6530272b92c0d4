// The Levels widget, used twice with the same behaviour: the colour panel's
// Level block and the light Levels of the param layer. Channel dots, black and
// white eyedroppers, output and input boxes, and a histogram strip with five
// draggable handles; every change calls the instance's hook 130 ms later.
import { gammaToMidtones, midtonesToGamma } from '../../engine/tone-math';
import { clamp, handlesOf, moveHandle, v255, type Handle, type LvCh, type LvStore, type LvRec } from './levels-math';

export type { LvCh, LvStore } from './levels-math';
import { cur } from '../../studio/state';
import { toast } from '../../studio/ui/toast';
import { $, h } from '../../studio/ui/dom';
import { t } from '../../i18n';
import { measureSmall } from './pixels';
import { dropperIcon, tabs } from './widgets';

export interface LevelsEditor {
  el: HTMLElement;
  /** The widget shows the store again (after a restore, a reset or a slider). */
  sync(): void;
  /** The strip's histogram follows the open photo (recomputed only when it changed unless forced). */
  refreshHistogram(force?: boolean): void;
  channel(): LvCh;
}

const HOOK_DEBOUNCE_MS = 130;
const W = 220;
const H = 64;
const X = (v255: number): number => (v255 / 255) * (W - 12) + 6;
/** Where a click on the stage lands in the view image: full-resolution pixel, or null outside it. */
function imagePoint(e: MouseEvent, img: HTMLImageElement): { x: number; y: number } | null {
  const r = img.getBoundingClientRect();
  if (!r.width || !r.height || !img.naturalWidth) return null;
  // The image is drawn contained in its box: the letterbox is not the image.
  const k = Math.min(r.width / img.naturalWidth, r.height / img.naturalHeight);
  const dw = img.naturalWidth * k;
  const dh = img.naturalHeight * k;
  const fx = (e.clientX - r.left - (r.width - dw) / 2) / dw;
  const fy = (e.clientY - r.top - (r.height - dh) / 2) / dh;
  if (fx < 0 || fy < 0 || fx >= 1 || fy >= 1) return null;
  return { x: Math.floor(fx * img.naturalWidth), y: Math.floor(fy * img.naturalHeight) };
}

function lumaAt(img: HTMLImageElement, x: number, y: number): number | null {
  try {
    const c = document.createElement('canvas');
    c.width = c.height = 1;
    const ctx = c.getContext('2d', { willReadFrequently: true })!;
    ctx.drawImage(img, x, y, 1, 1, 0, 0, 1, 1);
    const d = ctx.getImageData(0, 0, 1, 1).data;
    return Math.round(0.299 * d[0]! + 0.587 * d[1]! + 0.114 * d[2]!);
  } catch {
    return null;
  }
}

/**
 * `store` gives the levels store the widget edits; `hook` is the instance's
 * live hook (debounced); `moved` runs at once on every change.
 */
export function levelsEditor(opts: { id: string; store: () => LvStore; hook: () => void; moved?: () => void; histKey: string }): LevelsEditor {
  let ch: LvCh = 'rgb';
  let timer = 0;
  let heights: Float64Array | null = null;
  let histFor: Blob | null = null;
  const rec = (): LvRec => opts.store()[ch];

  const strip = h('canvas', { id: opts.id + 'Strip', width: W, height: H, class: 'cm-strip' });
  const box = (name: string, title: string): HTMLInputElement => h('input', { type: 'text', class: 'lv-num', id: `${opts.id}-${name}`, title, inputmode: 'decimal', autocomplete: 'off' });
  const outLo = box('o0', 'Output');
  const outHi = box('o1', 'Output');
  const inB = box('b', 'Shadows');
  const inM = box('m', 'Midtones');
  const inW = box('w', 'Highlights');

  function draw(): void {
    const ctx = strip.getContext('2d')!;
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
    const p = handlesOf(rec());
    ctx.strokeStyle = 'rgba(255,255,255,0.35)';
    ctx.beginPath();
    ctx.moveTo(X(p.b), H - 12);
    ctx.lineTo(X(p.o0), 10);
    ctx.moveTo(X(p.w), H - 12);
    ctx.lineTo(X(p.o1), 10);
    ctx.stroke();
    const tri = (x: number, top: boolean, fill: string): void => {
      ctx.fillStyle = fill;
      ctx.strokeStyle = '#777';
      ctx.beginPath();
      const y0 = top ? 10 : H - 12;
      const y1 = top ? 1 : H - 3;
      ctx.moveTo(X(x), y0);
      ctx.lineTo(X(x) - 5, y1);
      ctx.lineTo(X(x) + 5, y1);
      ctx.closePath();
      ctx.fill();
      ctx.stroke();
    };
    tri(p.o0, true, '#222');
    tri(p.o1, true, '#eee');
    tri(p.b, false, '#222');
    tri(p.m, false, '#888');
    tri(p.w, false, '#eee');
  }

  function showBoxes(): void {
    const p = handlesOf(rec());
    outLo.value = String(Math.round(p.o0));
    outHi.value = String(Math.round(p.o1));
    inB.value = String(Math.round(p.b));
    inW.value = String(Math.round(p.w));
    inM.value = gammaToMidtones(rec().g).toFixed(2);
  }

  function sync(): void {
    showBoxes();
    draw();
  }

  function changed(): void {
    sync();
    opts.moved?.();
    window.clearTimeout(timer);
    timer = window.setTimeout(opts.hook, HOOK_DEBOUNCE_MS);
  }

  // ---- handles on the strip
  let drag: Handle | null = null;
  const at = (e: MouseEvent): number => ((e.offsetX - 6) / (W - 12)) * 255;
  const nearest = (keys: Handle[], v: number): Handle => {
    const p = handlesOf(rec());
    return keys.reduce((best, k) => (Math.abs(p[k] - v) < Math.abs(p[best] - v) ? k : best), keys[0]!);
  };
  strip.addEventListener('pointerdown', (e) => {
    const v = at(e);
    drag = nearest(e.offsetY < H / 2 ? ['o0', 'o1'] : ['b', 'm', 'w'], v);
    strip.setPointerCapture(e.pointerId);
    moveHandle(rec(), drag, v);
    changed();
  });
  strip.addEventListener('pointermove', (e) => {
    if (!drag) return;
    moveHandle(rec(), drag, at(e));
    changed();
  });
  strip.addEventListener('pointerup', () => (drag = null));
  strip.addEventListener('dblclick', (e) => {
    const k = nearest(e.offsetY < H / 2 ? ['o0', 'o1'] : ['b', 'm', 'w'], at(e));
    const r = rec();
    if (k === 'b') r.b = 0;
    else if (k === 'w') r.w = 100;
    else if (k === 'o0') r.o0 = 0;
    else if (k === 'o1') r.o1 = 100;
    else r.g = 100;
    changed();
  });

  // ---- number boxes: commit on change or Enter; arrows step (Shift: ten steps)
  function commitBox(el: HTMLInputElement): void {
    const v = Number(el.value.replace(',', '.'));
    if (el.value.trim() === '' || !Number.isFinite(v)) return showBoxes();
    const r = rec();
    if (el === inM) r.g = midtonesToGamma(clamp(v, -1, 1));
    else moveHandle(r, el === outLo ? 'o0' : el === outHi ? 'o1' : el === inB ? 'b' : 'w', Math.round(v));
    changed();
  }
  for (const el of [outLo, outHi, inB, inM, inW]) {
    el.addEventListener('change', () => commitBox(el));
    el.addEventListener('keydown', (e) => {
      if (e.key === 'Enter') {
        e.preventDefault();
        commitBox(el);
      } else if (e.key === 'ArrowUp' || e.key === 'ArrowDown') {
        e.preventDefault();
        const step = (el === inM ? 0.05 : 1) * (e.shiftKey ? 10 : 1) * (e.key === 'ArrowUp' ? 1 : -1);
        const cur0 = Number(el.value) || 0;
        el.value = el === inM ? (cur0 + step).toFixed(2) : String(cur0 + step);
        commitBox(el);
      }
    });
  }

  // ---- eyedroppers: the next click on the stage picks the input black or white point
  function pick(which: 'b' | 'w'): void {
    const stage = $('stage');
    const img = $<HTMLImageElement>('viewImg');
    if (!cur() || !stage || !img) {
      toast(t('photo.chooseFirst'), 'err');
      return;
    }
    toast(t(which === 'b' ? 'color.lv.pickBlack' : 'color.lv.pickWhite'), 'ok');
    stage.classList.add('picking');
    stage.addEventListener(
      'click',
      (e) => {
        e.stopPropagation();
        e.preventDefault();
        stage.classList.remove('picking');
        const p = imagePoint(e, img);
        if (!p) {
          toast(t('color.lv.inside'), 'err');
          return;
        }
        const l = lumaAt(img, p.x, p.y);
        if (l === null) {
          toast(t('color.lv.unreadable'), 'err');
          return;
        }
        moveHandle(rec(), which, l);
        changed();
        toast(t(which === 'b' ? 'color.lv.black' : 'color.lv.white', { v: Math.round(v255(which === 'b' ? rec().b : rec().w)) }), 'ok');
      },
      { capture: true, once: true },
    );
  }

  async function loadHist(): Promise<void> {
    const im = cur();
    if (!im) return;
    const blob = im.blob;
    const want = ch;
    try {
      const r = await measureSmall(opts.histKey, blob, W, 'levelsHistogram', want);
      if (cur() === im && want === ch) {
        heights = r.heights;
        histFor = blob;
        draw();
      }
    } catch (e) {
      console.warn('[Norvan] levels histogram failed', e);
    }
  }
  function refreshHistogram(force = false): void {
    const im = cur();
    if (im && (force || histFor !== im.blob) && strip.offsetParent !== null) void loadHist();
  }

  const dots = tabs('cm-dots', [['rgb', 'RGB'], ['r', 'R'], ['g', 'G'], ['b', 'B']], ch, (v) => {
    ch = v as LvCh;
    sync();
    refreshHistogram(true);
  });
  const dropper = (which: 'b' | 'w'): HTMLElement =>
    h('button', { type: 'button', class: 'cm-ico lv-pick lv-pick-' + which, id: `${opts.id}-pick-${which}`, title: t(which === 'b' ? 'color.lv.pickBlack' : 'color.lv.pickWhite'), onclick: () => pick(which) }, dropperIcon(which === 'b' ? '#111' : '#f4f4f4'));
  const el = h(
    'div',
    { class: 'lv-editor', id: opts.id },
    h('div', { class: 'lv-top' }, dots, h('span', { class: 'cm-grow' }), dropper('b'), dropper('w')),
    h('div', { class: 'lv-out' }, outLo, h('span', { class: 'cm-grow' }), outHi),
    strip,
    h('div', { class: 'lv-in' }, h('label', {}, 'Shadows', inB), h('label', {}, 'Midtones', inM), h('label', {}, 'Highlights', inW)),
  );
  sync();
  return { el, sync, refreshHistogram, channel: () => ch };
}
