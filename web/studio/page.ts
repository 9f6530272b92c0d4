// The page's public functions as the host, its menu scripts and the feature
// layers see them on window (publish.ts puts them there, once). Core modules
// import each other directly; they go through `P` only for the redraws (so a
// layer's wrapper runs, see invalidate.ts) and for functions that a later
// feature provides, always checking that they exist.
import type { ImageRecord, Kind, NamedPart } from './types';
import type { ExifSummary } from './exif/parse';
import type { SessionApi } from './session/session';
import type { Preset } from '../features/presets/store';
import type { BatchOp, RunResult } from './batch/runner';
import type { BOPS } from './batch/bar';

export interface PageApi {
  toast(msg: string, kind?: Kind): void;
  uiConfirm(msg: string, okText?: string): Promise<boolean>;
  uiPrompt(msg: string, def?: string): Promise<string | null>;
  setTheme(t: 'dark' | 'light'): void;

  addImages(files: File[] | FileList): Promise<void>;
  select(i: number): void;
  nav(d: number): void;
  delImage(i: number): void;
  restoreTrash(k: number): void;
  purgeTrash(k: number): Promise<void>;
  emptyTrash(): Promise<void>;
  setRating(n: number): void;
  toggleSel(i: number): void;
  selAll(): void;
  clearSel(): void;
  setMode(m: string, force?: boolean): void;
  setLibPanel(p: string): void;
  setTool(t: string): void;
  renderStrip(): void;
  renderView(): void;
  updateCounts(): void;
  renderTrash(): void;
  _targetPool(): number[];
  batchTargets(): number[];

  call(path: string, form: FormData, overlay?: HTMLElement | null, overlayText?: HTMLElement | null, text?: string, opts?: { live?: boolean }): Promise<Blob | null>;
  _cfetch(path: string, form: FormData): Promise<Blob | null>;
  cancelOp(): void;
  setBlob(i: number, blob: Blob, adj?: Record<string, unknown> | null): void;
  commitBlob(im: ImageRecord, blob: Blob | null): void;
  setActiveBlob(blob: Blob | null): void;
  refreshUrl(im: ImageRecord): void;
  undo(): void;
  redo(): void;
  jumpHistory(i: number): void;
  resetImg(): void;
  renderHistory(): void;

  invertSel(): void;
  toggleDock(name: string, force?: boolean): void;
  clearHistoryView(): void;
  pickCategory(cat: string): void;
  resetZoom(): void;
  /** Multiplies the viewer's zoom factor (1 = fitted), within 5 %..1200 % of true scale. */
  zoomBy(f: number): void;
  /** One image pixel on one screen pixel; false when there is no photo to measure. */
  ztZoomActual(): boolean;
  /** A version as shown to the user: 0.8.4 -> 0.8.004. */
  ztSoHieu(version: unknown): string;
  toggleKbHelp(): void;
  ztMoVeApp(): void;
  ztMoThoaThuan(): void;
  ztKiemCapNhat(): Promise<unknown>;

  parseExif(bytes: Uint8Array): ExifSummary | null;
  showExif(file: Blob): Promise<ExifSummary | null>;

  _miscCollectAll(): NamedPart;
  _miscApplyAll(p: NamedPart | null): void;
  _miscSaveCurrent(): void;
  _miscSyncPanelFromImage(): void;
  ztResetAll(): void;
  ztResetPortraitSliders(): void;
  ztResetColorSliders(): void;
  resetGrp(g: HTMLElement | string): void;
  ptSecReset(s: HTMLElement | string): void;

  applyEdit(): void;
  // Crop & Rotate (web/features/croprot).
  crRot(deg: number): Promise<void>;
  crFlip(dir: 'h' | 'v'): Promise<void>;
  crAutoLevel(): Promise<void>;
  crAlign(dir: 'v' | 'h'): Promise<void>;
  crPreset(): void;
  crExpand(): Promise<void>;
  crReset(): void;
  crResetRot(): void;
  crSwap(): void;
  applyCropBox(): Promise<void>;
  cropRatio(name: string): void;
  cropBoxReset(): void;
  /** The crop tool's true angle in degrees (never wrapped). */
  ztCrAngle: { readonly value: number };
  confirmExport?(): void;
  // Export (web/studio/export).
  exportImg?(): void;
  setExportFmt?(fmt: string): void;
  closeExportModal?(): void;
  exportZip?(): Promise<void>;
  exportMarket?(name: string, size: number, wholeSet?: boolean): Promise<void>;
  makeZip?(files: readonly { name: string; data: Blob | Uint8Array }[]): Promise<Blob>;
  openExportQueue?(): void;
  afPickIn?(): Promise<void>;
  afPickOut?(): Promise<void>;
  afExportCurrent?(im: ImageRecord): Promise<boolean>;
  /** Test seam: a directory handle taken as the picker's answer for the watched ("in") or output ("out") folder. */
  afUseFolder?(which: 'in' | 'out', handle: FileSystemDirectoryHandle): Promise<void>;
  runSkinRetouch?(): void;
  // Portrait operations on the processing server (web/features/retouch/portrait).
  applyRetouch?(live?: boolean): void;
  schedulePortraitApply?(): void;
  schedulePfx?(): void;
  faceEnhanceND?(): void;
  portraitAction?(path: string, fields?: Record<string, string>, text?: string): void;
  setProLevel?(level: string): void;
  maybeGender?(i: number): void;
  _adjRestore?(vals: Record<string, unknown> | null): void;
  _adjResetControls?(): void;
  refreshLab?(): void;
  drawHistogram?(): void;

  // The colour panel's pipeline (web/features/color).
  _liveTrigger(sec: string, rf: ((base: Blob) => Promise<Blob | null>) | undefined): void;
  _CRF: Record<string, (base: Blob) => Promise<Blob | null>>;
  _liveFinalize(): void;
  livePreviewAdjust(): void;
  clearPreview(): void;
  _adjFilterStr(exposure: number, contrast: number, saturation: number, vibrance: number, highlights: number, shadows: number, ...ignored: unknown[]): string;
  _bakeAdjust(image: Blob, vals: Partial<Record<string, number>>): Promise<Blob>;
  _adjPrepBase(im: ImageRecord): ImageBitmap | null;
  applyParamLayer(): Promise<void>;
  scheduleAutoAdjust(): void;
  scheduleParamLayer(): void;
  _renderLayer(im: ImageRecord): Promise<Blob | null>;
  _collectLayer(): Record<string, unknown>;
  _applyLayerToUI(vals: Record<string, unknown> | null): void;
  _layerAny(): boolean;
  _layerAnyConfirmed(): boolean;
  _flattenLayer(im: ImageRecord): void;
  _syncLayerFromHistory(im?: ImageRecord): void;
  _syncPanelFromImage(): void;
  drawCmHisto(): Promise<void>;
  resetBasic(): void;
  resetDetail(): void;
  _boxBlur(plane: Float32Array, width: number, height: number, radius: number): Promise<Float32Array>;
  resetHSL(): void;
  resetCmCurve(): void;
  resetColorGrade(): void;
  cmcClear(): void;
  hslMode(m: 'h' | 's' | 'l'): void;
  pickWB(): void;
  fxPick(code: string | null): void;
  fxAmt(v?: number): void;
  fxProfile(name: string): void;
  fxCommit(): Promise<boolean>;
  resetCurve(): void;
  ltReset(): void;
  cmcPeek(on: boolean): void;
  /** One-touch auto balance (the Tone auto button, tethered import). */
  quickAuto(): Promise<void>;
  // Presets (web/features/presets), sync and batch runs (web/studio/batch).
  getPresets(): Preset[];
  savePresets(list: readonly Preset[]): boolean;
  savePreset(): Promise<void>;
  applyPreset(i: number): Promise<void>;
  delPreset(i: number): Promise<void>;
  renderPresetsLeft(): void;
  resetLook(): void;
  syncBatch(): Promise<void>;
  ztCopySettings(): void;
  ztPasteSettings(): Promise<void>;
  runBatchOp(label: string, op: BatchOp, records?: ImageRecord[]): Promise<RunResult | null>;
  runBatch(): Promise<void>;
  setBop(key: string): void;
  autoBatch(): Promise<void>;
  BOPS: typeof BOPS;
  /** The session store (the host asks it to write before the window goes away). */
  __norvikSession?: SessionApi;
  [extra: string]: unknown;
}

export const P = window as unknown as PageApi;
