// Drawing and pointer maths shared by the two five-point curve editors (the
// Curves block's `cmCurve` and the light curve `curveCanvas`).
import { CURVE_INPUTS, curveInterp } from '../../engine/tone-math';

/** A curve canvas: its size and inner margin in canvas pixels. */
export interface CurveBox {
  w: number;
  h: number;
  m: number;
}

export const cx = (b: CurveBox, v: number): number => b.m + (v / 255) * (b.w - 2 * b.m);
export const cy = (b: CurveBox, v: number): number => b.h - b.m - (v / 255) * (b.h - 2 * b.m);

/** Clears the canvas and draws the 4 x 4 grid and the diagonal. */
export function drawGrid(ctx: CanvasRenderingContext2D, b: CurveBox): void {
  ctx.clearRect(0, 0, b.w, b.h);
  // In the text colour of the theme, faint: white lines vanish on a light panel.
  ctx.save();
  ctx.strokeStyle = getComputedStyle(ctx.canvas as HTMLCanvasElement).color || '#ddd';
  ctx.globalAlpha = 0.14;
  ctx.lineWidth = 1;
  ctx.beginPath();
  for (let i = 0; i <= 4; i++) {
    const v = (i / 4) * 255;
    ctx.moveTo(cx(b, v), cy(b, 0));
    ctx.lineTo(cx(b, v), cy(b, 255));
    ctx.moveTo(cx(b, 0), cy(b, v));
    ctx.lineTo(cx(b, 255), cy(b, v));
  }
  ctx.stroke();
  ctx.globalAlpha = 0.3;
  ctx.beginPath();
  ctx.moveTo(cx(b, 0), cy(b, 0));
  ctx.lineTo(cx(b, 255), cy(b, 255));
  ctx.stroke();
  ctx.restore();
}

/** The curve through five outputs, sampled every 3 levels. */
export function curvePath(b: CurveBox, ys: readonly number[]): Path2D {
  const p = new Path2D();
  const y = (v: number): number => cy(b, Math.max(0, Math.min(255, v)));
  for (let v = 0; v <= 255; v += 3) p[v ? 'lineTo' : 'moveTo'](cx(b, v), y(curveInterp(CURVE_INPUTS, ys, v)));
  p.lineTo(cx(b, 255), y(ys[4] ?? 255));
  return p;
}

/** Strokes the curve and its five points in `colour`. */
export function drawCurveLine(ctx: CanvasRenderingContext2D, b: CurveBox, path: Path2D, ys: readonly number[], colour: string): void {
  ctx.strokeStyle = colour;
  ctx.lineWidth = 1.6;
  ctx.stroke(path);
  ctx.fillStyle = colour;
  CURVE_INPUTS.forEach((x, i) => {
    ctx.beginPath();
    ctx.arc(cx(b, x), cy(b, ys[i] ?? x), 3.5, 0, Math.PI * 2);
    ctx.fill();
  });
}

/** The pointer's position on the curve's scales (input, output), 0..255 inside the margin. */
export function curveValue(c: HTMLCanvasElement, b: CurveBox, e: PointerEvent): [number, number] {
  const r = c.getBoundingClientRect();
  const x = ((e.clientX - r.left) / r.width) * b.w;
  const y = ((e.clientY - r.top) / r.height) * b.h;
  return [((x - b.m) / (b.w - 2 * b.m)) * 255, ((b.h - b.m - y) / (b.h - 2 * b.m)) * 255];
}

/** Index of the fixed input nearest `x` (the first one on ties). */
export function nearestInput(x: number): number {
  let at = 0;
  CURVE_INPUTS.forEach((v, i) => {
    if (Math.abs(v - x) < Math.abs((CURVE_INPUTS[at] ?? 0) - x)) at = i;
  });
  return at;
}

/**
 * Point dragging on a curve canvas: a press picks the fixed input nearest the
 * pointer's x; `set` gets that index and the pointer's output on each press
 * and move; `end` runs once when the drag ends (release, cancel or leave).
 */
export function wireCurveDrag(c: HTMLCanvasElement, b: CurveBox, set: (at: number, y: number) => void, end: () => void): void {
  let at = -1;
  c.addEventListener('pointerdown', (e) => {
    at = nearestInput(curveValue(c, b, e)[0]);
    c.setPointerCapture(e.pointerId);
    set(at, curveValue(c, b, e)[1]);
  });
  c.addEventListener('pointermove', (e) => {
    if (at >= 0) set(at, curveValue(c, b, e)[1]);
  });
  const stop = (): void => {
    if (at < 0) return;
    at = -1;
    end();
  };
  for (const ev of ['pointerup', 'pointercancel', 'pointerleave']) c.addEventListener(ev, stop);
}
