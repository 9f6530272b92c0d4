// The soft-mask builder: records drawing steps as the engine's mask program
// (engine/include/norvan/face.hpp) and has a render worker rasterise them.
import { engine, type ImageInput } from '../../engine/client';
import { idxPts } from './metrics';
import type { FacePoints, MaskBuilder, Pt, RegionBox } from './types';

// Op codes of the engine's mask programs.
const POLY = 1;
const ELLIPSE = 2;
const STROKE = 3;
const FEATHER = 4;
const PUSH = 5;
const TIMES = 6;
const TIMES_NOT = 7;
const MINUS = 8;
const SKIN = 9;
const FILL = 10;
const RED = 11;
const NOT_SKIN = 12;
const MAP = 13;
const SCALE = 14;

const finite = (...v: number[]): boolean => v.every(Number.isFinite);

/** What the mask reads pixels from: the working image, or a cached base. */
export type MaskPixels = ImageInput | { base: string };

export class Mask implements MaskBuilder {
  private readonly prog: number[] = [];
  private mode = 0;
  private pixels: MaskPixels | null = null;

  constructor(readonly box: RegionBox) {}

  poly(P: FacePoints, idx: readonly number[]): this {
    return this.polyPts(idxPts(P, idx));
  }

  polyPts(pts: readonly Pt[]): this {
    const ok = pts.filter((p) => finite(p[0], p[1]));
    if (ok.length >= 3) this.prog.push(POLY, this.mode, ok.length, ...ok.flat());
    return this;
  }

  ell(cx: number, cy: number, rx: number, ry: number, rot = 0): this {
    if (finite(cx, cy, rx, ry, rot)) this.prog.push(ELLIPSE, this.mode, cx, cy, Math.max(1, Math.abs(rx)), Math.max(1, Math.abs(ry)), rot);
    return this;
  }

  strokes(pts: readonly Pt[], width: number): this {
    const ok = pts.filter((p) => finite(p[0], p[1]));
    if (ok.length && finite(width) && width > 0) this.prog.push(STROKE, this.mode, width, ok.length, ...ok.flat());
    return this;
  }

  cut(draw: (m: this) => void): this {
    const was = this.mode;
    this.mode = 1;
    draw(this);
    this.mode = was;
    return this;
  }

  feather(radius: number): this {
    if (finite(radius) && radius > 0) this.prog.push(FEATHER, radius);
    return this;
  }

  times(draw: (m: this) => void): this {
    return this.layer(draw, TIMES);
  }

  timesNot(k: number, draw: (m: this) => void): this {
    return this.layer(draw, TIMES_NOT, finite(k) ? k : 1);
  }

  /** Takes away (clamped at 0) what `draw` records. */
  minus(draw: (m: this) => void): this {
    return this.layer(draw, MINUS);
  }

  /** 1 where the pixel passes the skin colour test (or, with `not`, fails it). */
  skin(pixels: MaskPixels, not = false): this {
    this.pixels = pixels;
    this.prog.push(not ? NOT_SKIN : SKIN, this.mode);
    return this;
  }

  /** Every weight becomes v. */
  fill(v: number): this {
    this.prog.push(FILL, finite(v) ? v : 0);
    return this;
  }

  /** The red channel / 255 of a mask image of the working image's size. */
  red(pixels: MaskPixels): this {
    this.pixels = pixels;
    this.prog.push(RED);
    return this;
  }

  /** Every weight a becomes 1 − a. */
  invert(): this {
    this.prog.push(MAP, 1);
    return this;
  }

  /** Every weight a becomes 4a(1 − a): the soft edge of an alpha. */
  edge(): this {
    this.prog.push(MAP, 2);
    return this;
  }

  /** Every weight a becomes min(1, k × a). */
  scale(k: number): this {
    this.prog.push(SCALE, finite(k) ? k : 1);
    return this;
  }

  async weights(): Promise<Float32Array> {
    const b = this.box;
    return engine.mask(Float64Array.from(this.prog), [b.x, b.y, b.w, b.h], this.pixels ?? undefined);
  }

  private layer(draw: (m: this) => void, op: number, k?: number): this {
    const was = this.mode;
    this.mode = 0;
    this.prog.push(PUSH);
    draw(this);
    this.prog.push(op);
    if (k !== undefined) this.prog.push(k);
    this.mode = was;
    return this;
  }
}

export function makeMask(box: RegionBox): Mask {
  return new Mask(box);
}
