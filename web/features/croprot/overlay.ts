// The crop overlay over the photo: the box with its eight handles, the 55 %
// shade outside it, the grid while dragging, and the drags themselves (resize,
// move, pan when zoomed in, rotate outside the box). Rotation is previewed by
// a CSS transform of the view image only: no pixel work per pointer move.
import { h } from '../../studio/ui/dom';
import { panBy, zoomBy, zoomFactor } from '../../studio/frame/zoom';
import { applyRatio, dragHandle, frameSize, moveBox, pointerTurn, sidesSwapped, turnBox, type Anchor } from './geometry';
import { crop, setBox } from './state';

type Handle = Exclude<Anchor, 'centre'>;
const HANDLES: readonly Handle[] = ['nw', 'n', 'ne', 'e', 'se', 's', 'sw', 'w'];
/** Pressing this close to the box (screen pixels) still moves it. */
const MOVE_SLACK = 10;

let boxEl: HTMLElement | null = null;
let gridEl: HTMLElement | null = null;
let changed: () => void = () => {};
let angleChanged: () => void = () => {};

const overlay = (): HTMLElement | null => document.getElementById('cropOverlay');
const viewImg = (): HTMLImageElement | null => document.getElementById('viewImg') as HTMLImageElement | null;

function gridOn(): boolean {
  return (document.getElementById('cr-grid') as HTMLInputElement | null)?.checked ?? true;
}

/** The displayed frame in the overlay's layout pixels, and the scale that fits a swapped frame in the view. */
function frameRect(): { x: number; y: number; w: number; h: number; scale: number } | null {
  const img = viewImg();
  const ov = overlay();
  if (!img || !ov || !img.offsetWidth || !img.offsetHeight) return null;
  const cx = img.offsetLeft + img.offsetWidth / 2;
  const cy = img.offsetTop + img.offsetHeight / 2;
  let w = img.offsetWidth;
  let h = img.offsetHeight;
  let scale = 1;
  // A quarter turn swaps the frame's sides: shrink it until it fits the view again.
  if (sidesSwapped(crop.angle)) {
    scale = Math.min(1, ov.clientWidth / h, ov.clientHeight / w);
    [w, h] = [h * scale, w * scale];
  }
  return { x: cx - w / 2, y: cy - h / 2, w, h, scale };
}

/** Shows the preview rotation (or clears it). */
export function preview(on: boolean): void {
  const img = viewImg();
  if (!img) return;
  const f = on ? frameRect() : null;
  const a = crop.angle;
  img.style.transition = on ? 'none' : '';
  img.style.transform = on && (a !== 0 || (f && f.scale !== 1)) ? `rotate(${a}deg) scale(${f?.scale ?? 1})` : '';
}

/** Draws the box where the state says. */
export function drawOverlay(): void {
  const f = frameRect();
  if (!boxEl || !f) return;
  const b = crop.box;
  Object.assign(boxEl.style, {
    left: `${f.x + b.x * f.w}px`,
    top: `${f.y + b.y * f.h}px`,
    width: `${b.w * f.w}px`,
    height: `${b.h * f.h}px`,
  });
}

/** The box's size in image pixels of the (possibly turned) frame. */
export function boxPixels(): [number, number] {
  const [fw, fh] = frameSize(crop.W, crop.H, crop.angle);
  return [Math.round(crop.box.w * fw), Math.round(crop.box.h * fh)];
}

interface Drag {
  id: number;
  kind: 'handle' | 'move' | 'pan' | 'rotate';
  handle?: Handle;
  x: number;
  y: number;
  /** The last position seen with a button held. */
  lastX: number;
  lastY: number;
}
let drag: Drag | null = null;

function hitKind(e: PointerEvent): Drag['kind'] {
  const f = frameRect();
  if (!f || !boxEl) return 'rotate';
  const r = boxEl.getBoundingClientRect();
  const inside = e.clientX >= r.left - MOVE_SLACK && e.clientX <= r.right + MOVE_SLACK && e.clientY >= r.top - MOVE_SLACK && e.clientY <= r.bottom + MOVE_SLACK;
  if (inside) return 'move';
  return zoomFactor() > 1 ? 'pan' : 'rotate';
}

function follow(x: number, y: number): void {
  if (!drag) return;
  const f = frameRect();
  if (!f) return;
  // Screen pixels to fractions of the frame: the zoom scales the frame's element.
  const k = zoomFactor();
  const dx = (x - drag.lastX) / k / f.w;
  const dy = (y - drag.lastY) / k / f.h;
  const [fw, fh] = frameSize(crop.W, crop.H, crop.angle);
  if (drag.kind === 'handle' && drag.handle) {
    const b = dragHandle(crop.box, drag.handle, dx, dy);
    setBox(crop.ratio > 0 ? applyRatio(b, crop.ratio, fw, fh, drag.handle.length === 2 ? drag.handle : 'centre') : b);
  } else if (drag.kind === 'move') setBox(moveBox(crop.box, dx, dy));
  else if (drag.kind === 'pan') panBy(x - drag.lastX, y - drag.lastY);
  else {
    const stage = document.getElementById('stage')!.getBoundingClientRect();
    const d = pointerTurn(stage.left + stage.width / 2, stage.top + stage.height / 2, [drag.lastX, drag.lastY], [x, y]);
    const a0 = crop.angle;
    crop.angle = a0 + d;
    setBox(turnBox(crop.box, crop.W, crop.H, a0, crop.angle));
    preview(true);
    angleChanged();
  }
  drag.lastX = x;
  drag.lastY = y;
  drawOverlay();
  changed();
}

function end(): void {
  if (!drag) return;
  const ov = overlay();
  if (ov?.hasPointerCapture(drag.id)) ov.releasePointerCapture(drag.id);
  drag = null;
  gridEl?.classList.remove('on');
  changed();
}

function buildBox(): HTMLElement {
  gridEl = h('div', { class: 'cr-grid' }, h('i'), h('i'), h('i'), h('i'));
  const box = h('div', { class: 'cr-box' }, gridEl, ...HANDLES.map((k) => h('span', { class: 'cr-h cr-h-' + k, dataset: { h: k } })));
  return box;
}

/**
 * Builds the overlay's content once. `onChange` runs after every change of
 * the box (the W/H boxes follow), `onAngle` after every change of the angle.
 */
export function installOverlay(onChange: () => void, onAngle: () => void): void {
  const ov = overlay();
  if (!ov || boxEl) return;
  changed = onChange;
  angleChanged = onAngle;
  boxEl = buildBox();
  ov.replaceChildren(boxEl);
  ov.addEventListener('pointerdown', (e) => {
    if (e.button !== 0 || !crop.open) return;
    e.preventDefault();
    e.stopPropagation();
    const handle = (e.target as HTMLElement).dataset?.h as Handle | undefined;
    drag = { id: e.pointerId, kind: handle ? 'handle' : hitKind(e), x: e.clientX, y: e.clientY, lastX: e.clientX, lastY: e.clientY, ...(handle ? { handle } : {}) };
    ov.setPointerCapture(e.pointerId);
    if (gridOn() && drag.kind !== 'pan') gridEl?.classList.add('on');
  });
  ov.addEventListener('pointermove', (e) => {
    if (!drag || e.pointerId !== drag.id) return;
    // A release the page never heard of (outside the window): the drag ends where it last had a button.
    if (e.buttons === 0) return end();
    follow(e.clientX, e.clientY);
  });
  ov.addEventListener('pointerup', (e) => {
    if (drag && e.pointerId === drag.id) end();
  });
  ov.addEventListener('pointercancel', end);
  ov.addEventListener('lostpointercapture', end);
  window.addEventListener('blur', end);
  ov.addEventListener(
    'wheel',
    (e) => {
      if (!crop.open) return;
      e.preventDefault();
      e.stopPropagation();
      const step = e.deltaMode === 1 ? e.deltaY * 0.05 : e.deltaY * 0.0022;
      zoomBy(Math.exp(-step));
      drawOverlay();
    },
    { passive: false },
  );
  new ResizeObserver(() => {
    if (!crop.open) return;
    preview(true);
    drawOverlay();
  }).observe(ov);
  viewImg()?.addEventListener('load', () => {
    if (!crop.open) return;
    preview(true);
    drawOverlay();
  });
}

/** True while a drag of the overlay is under way. */
export function dragging(): boolean {
  return drag !== null;
}
