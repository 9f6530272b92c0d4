// Zoom and pan of the main viewer. The factor is relative to the photo fitted
// in the stage (1 = fitted); its limits are set in true scale (image pixels
// per screen pixel), so a small photo and a 24-megapixel one reach the same
// magnification. The wheel zooms around the pointer, dragging pans while the
// hand tool is chosen, a double click toggles between fit and true 100 %.
import { $ } from '../ui/dom';

/** True scale bounds (5 % to 1200 %); fallbacks when the photo cannot be measured. */
const TRUE_MIN = 0.05;
const TRUE_MAX = 12;
const FALLBACK_MIN = 0.15;
const FALLBACK_MAX = 8;
/** The 1:1 zoom stops here, however large the photo is. */
const ACTUAL_MIN = 0.15;
const ACTUAL_MAX = 8;

const view = { k: 1, x: 0, y: 0 };

/** The element the zoom transform is applied to: it holds the photo and its overlays. */
function frame(): HTMLElement | null {
  return document.querySelector('#stage .frame');
}

function image(): HTMLImageElement | null {
  return $<HTMLImageElement>('viewImg');
}

/** Screen pixels per image pixel with the photo fitted; null when it cannot be measured. */
function fittedTrueScale(): number | null {
  const img = image();
  if (!img || !img.naturalWidth || !img.offsetWidth) return null;
  return (img.offsetWidth * (window.devicePixelRatio || 1)) / img.naturalWidth;
}

function limits(): [number, number] {
  const k = fittedTrueScale();
  return k ? [TRUE_MIN / k, TRUE_MAX / k] : [FALLBACK_MIN, FALLBACK_MAX];
}

const clamp = (v: number, lo: number, hi: number): number => Math.max(lo, Math.min(hi, v));

function apply(): void {
  const f = frame();
  if (f) f.style.transform = view.k === 1 && view.x === 0 && view.y === 0 ? '' : `translate(${view.x}px, ${view.y}px) scale(${view.k})`;
  document.body.classList.toggle('zoomed', view.k > 1);
  const label = $('zlevel');
  if (label) label.textContent = Math.round(view.k * 100) + '%';
}

/** The current factor (1 = fitted). */
export function zoomFactor(): number {
  return view.k;
}

/** Moves a zoomed-in view by screen pixels (tools that pan with their own drags); nothing when fitted. */
export function panBy(dx: number, dy: number): void {
  if (view.k <= 1 || !Number.isFinite(dx) || !Number.isFinite(dy)) return;
  view.x += dx;
  view.y += dy;
  apply();
}

export function resetZoom(): void {
  view.k = 1;
  view.x = 0;
  view.y = 0;
  apply();
}

let shownRecord: object | null = null;

/** A redraw of the same photo (an edit, an undo) keeps the zoom; another photo starts fitted. */
export function fitNewPhoto(record: object | null): void {
  if (record === shownRecord) return;
  shownRecord = record;
  resetZoom();
}

/** Zooms to `k`, keeping the point (cx, cy) (relative to the stage's centre) in place. */
function zoomAt(k: number, cx: number, cy: number): void {
  const [lo, hi] = limits();
  const nk = clamp(k, lo, hi);
  if (!Number.isFinite(nk) || nk <= 0) return;
  if (nk <= 1) {
    view.x = 0;
    view.y = 0;
  } else {
    view.x = cx - ((cx - view.x) * nk) / view.k;
    view.y = cy - ((cy - view.y) * nk) / view.k;
  }
  view.k = nk;
  apply();
}

/** Multiplies the factor by `f` (the View menu: 1.25 in, 0.8 out), about the stage's centre. */
export function zoomBy(f: number): void {
  if (!(typeof f === 'number' && Number.isFinite(f) && f > 0)) return;
  zoomAt(view.k * f, 0, 0);
}

/** The factor the element's computed transform scales by; 1 when there is none or it cannot be read. */
function appliedFactor(el: Element): number {
  let m: DOMMatrixReadOnly;
  try {
    const t = getComputedStyle(el).transform;
    if (!t || t === 'none') return 1;
    m = new DOMMatrixReadOnly(t);
  } catch {
    return 1;
  }
  return m.a || 1;
}

/**
 * Zooms so that one image pixel covers one screen pixel. The factor is read
 * back from the frame's real transform, so it is right whatever set it.
 * False, changing nothing, when there is no photo to measure.
 */
export function ztZoomActual(): boolean {
  const f = frame();
  const img = image();
  if (!f || !img || !img.naturalWidth) return false;
  const shown = img.getBoundingClientRect().width;
  if (!shown) return false;
  const current = appliedFactor(f);
  const fitted = (shown / current) * (window.devicePixelRatio || 1);
  const target = clamp(img.naturalWidth / fitted, ACTUAL_MIN, ACTUAL_MAX);
  zoomBy(target / current);
  return true;
}

function centreOffset(e: MouseEvent): [number, number] {
  const stage = $('stage')!.getBoundingClientRect();
  return [e.clientX - (stage.left + stage.width / 2), e.clientY - (stage.top + stage.height / 2)];
}

/** The level label beside the rating stars. */
function buildLabel(): void {
  const bar = $('viewBar');
  if (!bar || $('zlevel')) return;
  const label = document.createElement('span');
  label.id = 'zlevel';
  label.className = 'zlevel';
  label.textContent = '100%';
  bar.insertBefore(label, $('stars'));
}

export function installZoom(): void {
  const stage = $('stage');
  if (!stage) return;
  buildLabel();
  // The photo is shown, never handed out: a drag would drop it back on the window as a new photo.
  stage.querySelectorAll('img').forEach((img) => img.setAttribute('draggable', 'false'));
  stage.addEventListener('dragstart', (e) => e.preventDefault());
  stage.addEventListener(
    'wheel',
    (e) => {
      e.preventDefault();
      const [cx, cy] = centreOffset(e);
      zoomAt(view.k * Math.exp(-e.deltaY * 0.0015), cx, cy);
    },
    { passive: false },
  );
  stage.addEventListener('dblclick', (e) => {
    if (!image()?.naturalWidth) return;
    if (view.k !== 1) resetZoom();
    else ztZoomActual();
  });
  stage.addEventListener('pointerdown', (e) => {
    if (document.body.dataset.pan !== 'hand' || view.k <= 1 || e.button !== 0) return;
    if ((e.target as Element).closest('button')) return;
    const start = { x: e.clientX - view.x, y: e.clientY - view.y };
    stage.setPointerCapture(e.pointerId);
    stage.classList.add('panning');
    const move = (ev: PointerEvent): void => {
      view.x = ev.clientX - start.x;
      view.y = ev.clientY - start.y;
      apply();
    };
    const up = (): void => {
      stage.classList.remove('panning');
      stage.removeEventListener('pointermove', move);
      stage.removeEventListener('pointerup', up);
      stage.removeEventListener('pointercancel', up);
    };
    stage.addEventListener('pointermove', move);
    stage.addEventListener('pointerup', up);
    stage.addEventListener('pointercancel', up);
  });
}
