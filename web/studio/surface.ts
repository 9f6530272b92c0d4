// `ZT`, the namespace the feature layers share: the kernels, effects table and
// regions, the page helpers they need, and the few members later features fill
// in. publish.ts fills the helpers once at start; core modules import each
// other directly and read from here only what a later feature provides.
import type { ColourStores } from './settings/stores';
import type { on } from './hooks';
import type { invalidate } from './invalidate';
import type { ImageRecord } from './types';
import type { LiveFamily } from './history/live';
import type { finishLive } from './history/live-registry';
import type { busyOff, busyOn } from './ui/busy';
import type { paintRange } from './settings/controls';
import type { makeRecord } from './library/record';
import type { ztCommit } from './history/history';
import type { addCallPost, autoChainFailMessage, resetFailReason } from './history/call';
import type { RecordFilter } from './library/pool';
import type { orderRetouchGroups } from '../features/retouch/group-rank';
import type { FxRow, FxStep } from '../features/retouch/fx';
import type { Circle, FaceContext, FaceIndex, FaceMesh, FaceMetrics, FacePoints, MaskBuilder, Pt, RegionBox, RegionFn, RegionRefusal } from './face/types';

export interface ZtSurface {
  /** Retouch kernels, effects table and facial regions (their issues fill them). */
  K: Record<string, unknown>;
  /** The effects table, one row per slider; other modules append rows (`addFxRows`). */
  FX: FxRow[];
  /**
   * Facial regions by name (faceSkin, lips, iris, bodySkin, hands, …): each
   * resolves to {box, w} or null (no face where one is needed, or refused by
   * the region gate, which wraps every entry, later ones included).
   */
  REGION: Record<string, RegionFn>;

  busyOn: typeof busyOn;
  busyOff: typeof busyOff;
  LiveFamily: typeof LiveFamily;
  finishLive: typeof finishLive;
  paintRange: typeof paintRange;
  makeRecord: typeof makeRecord;
  orderRetouchGroups: typeof orderRetouchGroups;
  ztCommit: typeof ztCommit;
  addCallPost: typeof addCallPost;
  autoChainFailMessage: typeof autoChainFailMessage;
  resetCallFailReason: typeof resetFailReason;
  colorStores: ColourStores;
  /** Page events (see hooks.ts) and coalesced redraws, for scripts outside the bundle. */
  on: typeof on;
  invalidate: typeof invalidate;
  addStripFilter(f: RecordFilter): void;

  /** True while a range slider is held down (the drag gate of the colour panel). */
  isDragging?(): boolean;
  /** While a slider is held, keeps `fn` as the one deferred call of `name` (run on release) and returns true. */
  dragGated?(name: string, fn: () => void): boolean;

  // The effects runner (web/features/retouch/fx).
  /** Renders a row of `ZT.FX` (or its id) at a slider value −100..100 and commits it; calls run one after another. */
  applyFx?(row: FxRow | string, value: number): Promise<void>;
  /** Ends the effects' live edit: the next render starts a new step. */
  liveEnd?(): void;
  /** Runs several regions' steps on the current image as one new step. */
  runSteps?(im: ImageRecord, steps: readonly FxStep[], label?: string): Promise<void>;
  /** An RGBA block blurred like the canvas blur() of `radius`, over the unblurred block. */
  blurU8?(px: Uint8ClampedArray, w: number, h: number, radius: number): Promise<Uint8ClampedArray>;
  addFxRows?(rows: readonly FxRow[]): void;
  /** The subject's alpha for the background rows (the background module provides it). */
  subjectAlpha?(im: ImageRecord): Promise<unknown>;

  // Face landmarks and regions (web/studio/face). Landmarks are per record and
  // per frame: colour edits keep them, a crop, turn, flip or expand drops them.
  /** The landmark record of the image (one shared detection per record); never rejects. */
  ensureFaceMesh?(rec: ImageRecord, show?: boolean): Promise<FaceMesh>;
  /** The face scaled into a working image of W × H, or null when the image has no face. */
  ctxFor?(rec: ImageRecord, W: number, H: number): Promise<FaceContext | null>;
  /** Forget the landmarks and face context of `rec` (default: the open photo); call after any frame change. */
  dropCache?(rec?: ImageRecord): void;
  /** The re-detect button: clear, detect again, tell the user the outcome. */
  redetectFace?(rec?: ImageRecord): Promise<FaceMesh | null>;
  L?: FaceIndex;
  /** The points of an index set, missing ones skipped. */
  idxPts?(P: FacePoints, idx: readonly number[]): Pt[];
  /** Bounding box of the points grown by pad, clamped into W × H, at least 1 × 1. */
  bboxOf?(pts: readonly Pt[], pad: number, W: number, H: number): RegionBox;
  faceMetrics?(P: FacePoints): FaceMetrics;
  /** The stand-in metrics of a step that runs without a face. */
  noFaceMetrics?(W: number, H: number): FaceMetrics;
  /** The two iris circles (left of the picture first). */
  irisGeom?(P: FacePoints, M: FaceMetrics): [Circle, Circle];
  Mask?(box: RegionBox): MaskBuilder;
  /** The last 100 refusals of the region gate. */
  regionRefusals?: RegionRefusal[];
  /** Debug view: the open photo's landmarks and, when named, one region's weights over the viewer. */
  showFaceOverlay?(region?: string | null): Promise<boolean>;
  hideFaceOverlay?(): void;
  /** The double-eyelid style the `eyelidShaped` region draws (default parallel). */
  lidStyle?: 'crescent' | 'european' | 'open' | 'parallel' | 'tapered';
  /** Makeup protection: `faceSkinProtected` keeps lips, eyes and brows out. */
  makeupProtect?: boolean;

  // Filled by later features; every caller checks before use.
  /** Crop & Rotate: put the crop box at a rectangle (fractions of the frame), or the default box for null. */
  crRestore?(r: { x: number; y: number; w: number; h: number } | null): void;
  /** The subject's alpha (one byte per pixel) drawn at W × H, or null when there is no subject. */
  subjectAlpha?(rec: ImageRecord, W: number, H: number): Promise<Uint8Array | Uint8ClampedArray | null>;
  bin?: ImageRecord[];
  finishPortraitLive?(): void;
  showAiProOverlay?(): void;
  commitFilterPreview?(): boolean;
  openSearch?(): void;
  openHealing?(): void;
  toggleFavorites?(): void;
}

const w = window as unknown as { ZT?: Partial<ZtSurface> };
const zt = (w.ZT ??= {});
zt.K ??= {};
zt.FX ??= [];
zt.REGION ??= {};
export const ZT = zt as ZtSurface;
