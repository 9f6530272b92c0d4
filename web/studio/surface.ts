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

export interface ZtSurface {
  /** Retouch kernels, effects table and facial regions (their issues fill them). */
  K: Record<string, unknown>;
  FX: Record<string, unknown>;
  REGION: Record<string, unknown>;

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

  // Filled by later features; every caller checks before use.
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
zt.FX ??= {};
zt.REGION ??= {};
export const ZT = zt as ZtSurface;
