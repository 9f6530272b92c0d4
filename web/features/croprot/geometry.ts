// The crop box's maths, kept free of the DOM: boxes are fractions (0..1) of
// the displayed frame, sizes are image pixels.

export interface Box {
  x: number;
  y: number;
  w: number;
  h: number;
}

/** The smallest side a box may have, as a fraction of the frame. */
export const MIN_SIDE = 0.02;

export const defaultBox = (): Box => ({ x: 0.03, y: 0.03, w: 0.94, h: 0.94 });

const clamp = (v: number, lo: number, hi: number): number => Math.max(lo, Math.min(hi, v));
const finite = (v: number, d: number): number => (Number.isFinite(v) ? v : d);

/** The box with both sides in MIN_SIDE..1 and its corner inside 0..1 − side. */
export function clampBox(b: Box): Box {
  const w = clamp(finite(b.w, 1), MIN_SIDE, 1);
  const h = clamp(finite(b.h, 1), MIN_SIDE, 1);
  return { x: clamp(finite(b.x, 0), 0, 1 - w), y: clamp(finite(b.y, 0), 0, 1 - h), w, h };
}

/** Ratios by name; "Fixed Ratio" and "Free" lock nothing, "Original" takes the image's own. */
export const RATIO_CHOICES = ['Fixed Ratio', 'Original', '1:1', '4:3', '3:2', '16:9', 'Free'] as const;
const KNOWN: Readonly<Record<string, number>> = { '1:1': 1, '4:3': 4 / 3, '3:2': 3 / 2, '16:9': 16 / 9, '5:4': 5 / 4, '2:3': 2 / 3, '9:16': 9 / 16, '3:4': 3 / 4 };

/** The width/height a ratio name locks (0: free) for an image of W × H; unknown names are free. */
export function ratioOf(name: string, W: number, H: number): number {
  if (name === 'Original') return W > 0 && H > 0 ? W / H : 0;
  return KNOWN[name] ?? 0;
}

/** Where a box is held while its ratio is re-applied. */
export type Anchor = 'nw' | 'n' | 'ne' | 'e' | 'se' | 's' | 'sw' | 'w' | 'centre';

/**
 * Applies ratio r (image pixels) to a box on a W × H frame: the shorter side
 * decides, so the box only shrinks; the corner opposite the anchor stays, a
 * side anchor or the centre keeps the centre. Nothing changes within 0.0001.
 */
export function applyRatio(b: Box, r: number, W: number, H: number, anchor: Anchor = 'centre'): Box {
  if (!(r > 0) || !(W > 0) || !(H > 0)) return clampBox(b);
  const pw = b.w * W;
  const ph = b.h * H;
  if (Math.abs(pw / ph - r) < 0.0001) return clampBox(b);
  let w = b.w;
  let h = b.h;
  if (pw / ph > r) w = (ph * r) / W;
  else h = pw / r / H;
  const right = b.x + b.w;
  const bottom = b.y + b.h;
  let x = b.x + (b.w - w) / 2;
  let y = b.y + (b.h - h) / 2;
  // The dragged corner moves; the opposite one stays where it was.
  if (anchor === 'nw' || anchor === 'sw') x = right - w;
  if (anchor === 'ne' || anchor === 'se') x = b.x;
  if (anchor === 'nw' || anchor === 'ne') y = bottom - h;
  if (anchor === 'sw' || anchor === 'se') y = b.y;
  return clampBox({ x, y, w, h });
}

/**
 * Resizes from a handle by a pointer displacement (fractions): the dragged
 * edges move, each kept MIN_SIDE from its opposite and inside 0..1.
 */
export function dragHandle(b: Box, handle: Exclude<Anchor, 'centre'>, dx: number, dy: number): Box {
  let l = b.x;
  let t = b.y;
  let r = b.x + b.w;
  let btm = b.y + b.h;
  if (handle.includes('w')) l = clamp(l + dx, 0, r - MIN_SIDE);
  if (handle.includes('e')) r = clamp(r + dx, l + MIN_SIDE, 1);
  if (handle.includes('n')) t = clamp(t + dy, 0, btm - MIN_SIDE);
  if (handle.includes('s')) btm = clamp(btm + dy, t + MIN_SIDE, 1);
  return { x: l, y: t, w: r - l, h: btm - t };
}

/** Moves a box, keeping it inside the frame. */
export function moveBox(b: Box, dx: number, dy: number): Box {
  return clampBox({ ...b, x: b.x + dx, y: b.y + dy });
}

/** The slider's display of the true angle: wrapped into −45..45. */
export function wrapAngle(a: number): number {
  return ((((a + 45) % 90) + 90) % 90) - 45;
}

/** The label of an angle as the slider shows it ("0.00"; never "-0.00"). */
export function angleLabel(a: number): string {
  const s = wrapAngle(a).toFixed(2);
  return s === '-0.00' ? '0.00' : s;
}

/** True when the angle is a whole number of quarter turns that flips the frame's sides. */
export function sidesSwapped(a: number): boolean {
  const q = Math.round((a - wrapAngle(a)) / 90);
  return ((q % 4) + 4) % 2 === 1;
}

/** The frame a box is drawn on for an image of W × H turned by the angle: the sides swap for odd quarter turns. */
export function frameSize(W: number, H: number, angle: number): [number, number] {
  return sidesSwapped(angle) ? [H, W] : [W, H];
}

/**
 * The angle change of a pointer moving from `from` to `to` around a centre,
 * unwrapped across ±180 so that a drag through the left turns on smoothly.
 */
export function pointerTurn(cx: number, cy: number, from: [number, number], to: [number, number]): number {
  const a0 = (Math.atan2(from[1] - cy, from[0] - cx) * 180) / Math.PI;
  const a1 = (Math.atan2(to[1] - cy, to[0] - cx) * 180) / Math.PI;
  let d = a1 - a0;
  if (d > 180) d -= 360;
  if (d < -180) d += 360;
  return d;
}

/**
 * The box after the image turned from angle a0 to a1: its centre, in pixels
 * about the image centre, turns with the image; its pixel size stays; the
 * frame may swap sides between the two angles.
 */
export function turnBox(b: Box, W: number, H: number, a0: number, a1: number): Box {
  const [w0, h0] = frameSize(W, H, a0);
  const [w1, h1] = frameSize(W, H, a1);
  const cx = (b.x + b.w / 2 - 0.5) * w0;
  const cy = (b.y + b.h / 2 - 0.5) * h0;
  const t = ((a1 - a0) * Math.PI) / 180;
  const nx = cx * Math.cos(t) - cy * Math.sin(t);
  const ny = cx * Math.sin(t) + cy * Math.cos(t);
  const w = (b.w * w0) / w1;
  const h = (b.h * h0) / h1;
  return clampBox({ x: nx / w1 + 0.5 - w / 2, y: ny / h1 + 0.5 - h / 2, w, h });
}

/** A box given inside an earlier crop rectangle, in the frame of the full image. */
export function composeRect(prev: Box, b: Box): Box {
  return { x: prev.x + b.x * prev.w, y: prev.y + b.y * prev.h, w: b.w * prev.w, h: b.h * prev.h };
}

/**
 * Where the cut image goes back into the full one, or null when it no longer
 * fits the rectangle it was cut from (an undo, a turn or an expand since):
 * within one pixel of the rectangle's size.
 */
export function composeAt(rect: Box, fullW: number, fullH: number, curW: number, curH: number): { x: number; y: number } | null {
  const w = Math.max(1, Math.round(rect.w * fullW));
  const h = Math.max(1, Math.round(rect.h * fullH));
  if (Math.abs(curW - w) > 1 || Math.abs(curH - h) > 1) return null;
  return { x: Math.min(Math.round(rect.x * fullW), fullW - curW), y: Math.min(Math.round(rect.y * fullH), fullH - curH) };
}

function gcd(a: number, b: number): number {
  return b ? gcd(b, a % b) : a;
}

/** A crop preset's name: "w:h" reduced by their greatest common divisor. */
export function presetName(w: number, h: number): string {
  const g = gcd(w, h) || 1;
  return `${w / g}:${h / g}`;
}

/**
 * The subject's box from an alpha plane (one byte per pixel, W × H): every
 * second row and column with alpha above 40, grown by 10 % of its size on
 * each side; as fractions, or null when nothing is there.
 */
export function subjectBox(alpha: ArrayLike<number>, W: number, H: number): Box | null {
  let x0 = W;
  let y0 = H;
  let x1 = -1;
  let y1 = -1;
  for (let y = 0; y < H; y += 2)
    for (let x = 0; x < W; x += 2)
      if ((alpha[y * W + x] ?? 0) > 40) {
        if (x < x0) x0 = x;
        if (x > x1) x1 = x;
        if (y < y0) y0 = y;
        if (y > y1) y1 = y;
      }
  if (x1 < 0) return null;
  const bw = x1 - x0 + 1;
  const bh = y1 - y0 + 1;
  const l = Math.max(0, x0 - bw * 0.1);
  const t = Math.max(0, y0 - bh * 0.1);
  const r = Math.min(W, x1 + 1 + bw * 0.1);
  const b = Math.min(H, y1 + 1 + bh * 0.1);
  return clampBox({ x: l / W, y: t / H, w: (r - l) / W, h: (b - t) / H });
}
