// The shapes the face code shares with every portrait feature: the landmark
// record, the face context, the metrics and the regions built from them.

/** A point in pixels of some frame: [x, y]. */
export type Pt = [number, number];

/** Landmarks of one face; an index set may name points a short record lacks. */
export type FacePoints = readonly (Pt | undefined)[];

export interface Spot {
  x: number;
  y: number;
  r: number;
  k: string;
}

/**
 * The landmark record kept on the image record as `mesh`: `points` in pixels
 * of the frame `w` × `h` (also `width` × `height`). 478 points from the local
 * model (468 mesh points, then the iris points 468..477); the server may send
 * 468. `noFace` marks a confirmed no-face result (remembered); `failed` a
 * transient failure with its `error` text (returned, never stored).
 */
export interface FaceMesh {
  found: boolean;
  points: Pt[];
  w: number;
  h: number;
  width: number;
  height: number;
  profile: boolean;
  tris: [number, number, number][];
  spots: Spot[];
  faces?: number;
  noFace?: boolean;
  failed?: boolean;
  error?: string;
  /** Where the points came from. */
  source?: 'local' | 'server';
}

/** Sizes and anchors of a face, in pixels of the working image. */
export interface FaceMetrics {
  eyeL: Pt;
  eyeR: Pt;
  eyeW: number;
  fw: number;
  fh: number;
  r: number;
  mouth: Pt;
  nose: Pt;
  chin: Pt;
}

/** The face in a working image of one size: landmarks and spots scaled into it, and its metrics. */
export interface FaceContext {
  P: FacePoints;
  M: FaceMetrics;
  spots: Spot[];
  profile: boolean;
}

/** An integer rectangle inside the image. */
export interface RegionBox {
  x: number;
  y: number;
  w: number;
  h: number;
}

/** A soft region: one weight 0..1 per pixel of `box`, row-major. */
export interface Region {
  box: RegionBox;
  w: Float32Array;
  soft?: boolean;
}

/**
 * A region builder of `ZT.REGION`: P may be empty (no face; M then holds the
 * stand-in metrics of `noFaceMetrics`). `canvas` is the working image, needed
 * by the regions that read pixels (`bodySkin`, `hands`, `clothes`). Resolves to
 * null when the region cannot be built or the region gate refuses it; never
 * rejects.
 */
export type RegionFn = (P: FacePoints, M: FaceMetrics, W: number, H: number, canvas?: HTMLCanvasElement | OffscreenCanvas | null) => Promise<Region | null>;

/** A circle: centre and radius. */
export interface Circle {
  x: number;
  y: number;
  r: number;
}

/**
 * A soft mask over `box`, drawn in white (coordinates in image pixels): each
 * call records a step; `weights()` has the engine rasterise them
 * (anti-aliased) and resolves to alpha 0..1 per pixel of the box.
 */
export interface MaskBuilder {
  readonly box: RegionBox;
  /** Closed polygon through the landmarks of an index set (missing ones skipped). */
  poly(P: FacePoints, idx: readonly number[]): this;
  polyPts(pts: readonly Pt[]): this;
  /** Filled ellipse; radii are raised to at least 1; rotation in radians. */
  ell(cx: number, cy: number, rx: number, ry: number, rot?: number): this;
  /** Open polyline of the given width, round joins and caps. */
  strokes(pts: readonly Pt[], width: number): this;
  /** What `draw` records is erased instead of drawn. */
  cut(draw: (m: this) => void): this;
  /** Gaussian blur of everything drawn so far (radius in pixels; ≤ 0 does nothing). */
  feather(radius: number): this;
  /** Multiply by what `draw` records (on a fresh, empty mask of the same box). */
  times(draw: (m: this) => void): this;
  /** Multiply by 1 − min(1, k × what `draw` records). */
  timesNot(k: number, draw: (m: this) => void): this;
  weights(): Promise<Float32Array>;
}

/** The named landmark index sets and single points of the face-mesh numbering. */
export interface FaceIndex {
  oval: readonly number[];
  eyeL: readonly number[];
  eyeR: readonly number[];
  browL: readonly number[];
  browR: readonly number[];
  lipsOut: readonly number[];
  lipsIn: readonly number[];
  forehead: readonly number[];
  nose: readonly number[];
  chin: readonly number[];
  tip: number;
  chinPt: number;
  top: number;
  jawL: number;
  jawR: number;
  nostrilL: number;
  nostrilR: number;
  mouthL: number;
  mouthR: number;
  browMidL: number;
  browMidR: number;
  glabella: number;
}

/** One refusal of the region gate. */
export interface RegionRefusal {
  name: string;
  reason: string;
  at: number;
}
