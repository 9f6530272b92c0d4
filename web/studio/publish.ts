// The one place the page's public names are put on window and on `ZT`: the
// host's scripts, the menu's actions and the feature layers call them by
// these names. Nothing else in the page assigns to window.
import type { PageApi } from './page';
import { publishState } from './state';
import { ZT, type ZtSurface } from './surface';
import { on } from './hooks';
import { invalidate } from './invalidate';
import { toast } from './ui/toast';
import { uiConfirm, uiPrompt } from './ui/dialogs';
import { busyOff, busyOn } from './ui/busy';
import { addImages, addStripFilter, batchTargets, clearSel, delImage, emptyTrash, invertSel, nav, purgeTrash, restoreTrash, select, selAll, setRating, toggleSel, updateCounts, _targetPool } from './library/library';
import { renderStrip } from './library/strip';
import { makeRecord } from './library/record';
import { maybeGender, pickCategory, renderView } from './library/viewer';
import { renderTrash } from './library/trash-view';
import { call, cancelOp, _cfetch, addCallPost, autoChainFailMessage, resetFailReason } from './history/call';
import { commitBlob, refreshUrl, setActiveBlob, setBlob, ztCommit } from './history/history';
import { jumpHistory, redo, resetImg, undo } from './history/navigate';
import { LiveFamily } from './history/live';
import { finishLive } from './history/live-registry';
import { _miscApplyAll, _miscCollectAll, _miscSaveCurrent, _miscSyncPanelFromImage } from './settings/store';
import { stores } from './settings/stores';
import { ptSecReset, resetGrp, ztResetAll, ztResetColorSliders, ztResetPortraitSliders } from './settings/resets';
import { paintRange } from './settings/controls';
import { setLibPanel, setMode } from './frame/modes';
import { applyEdit, setTool } from './frame/tools';
import { toggleDock } from './frame/dock';
import { setTheme } from './frame/theme';
import { resetZoom, zoomBy, ztZoomActual } from './frame/zoom';
import { versionDisplay as ztSoHieu } from '../bridge/version';
import { toggleKbHelp, ztKiemCapNhat, ztMoThoaThuan, ztMoVeApp } from '../features/help';
import { clearHistoryView, renderHistory } from '../features/history';
import { orderRetouchGroups } from '../features/retouch/group-rank';
import { parseExif } from './exif/parse';
import { showExif } from './exif/show';
import { sessionApi } from './session/session';
import { colourPage, isDragging } from '../features/color/publish';
import { installFace } from './face';
import { gated } from '../features/color/gate';
import { cropPage, crRestore } from '../features/croprot/publish';
import { presetsPage } from '../features/presets/publish';
import { batchPage } from './batch';
import { portraitPage } from '../features/retouch/portrait';
import * as X from './export';

/** The members a type names (its index signature left out), and those of them it requires. */
type KnownKeys<T> = keyof { [K in keyof T as string extends K ? never : number extends K ? never : K]: T[K] };
type RequiredKeys<T> = { [K in KnownKeys<T>]-?: object extends Pick<T, K> ? never : K }[KnownKeys<T>];

const PAGE: Pick<PageApi, RequiredKeys<PageApi>> = {
  toast, uiConfirm, uiPrompt, setTheme,
  addImages, select, nav, delImage, restoreTrash, purgeTrash, emptyTrash, setRating, toggleSel, selAll, clearSel, invertSel,
  setMode, setLibPanel, setTool, applyEdit, renderStrip, renderView, updateCounts, renderTrash, _targetPool, batchTargets,
  call, _cfetch, cancelOp, setBlob, commitBlob, setActiveBlob, refreshUrl, undo, redo, jumpHistory, resetImg, renderHistory,
  toggleDock, clearHistoryView, pickCategory, resetZoom, parseExif, showExif,
  zoomBy, ztZoomActual, ztSoHieu, toggleKbHelp, ztMoVeApp, ztMoThoaThuan, ztKiemCapNhat,
  _miscCollectAll, _miscApplyAll, _miscSaveCurrent, _miscSyncPanelFromImage,
  ztResetAll, ztResetPortraitSliders, ztResetColorSliders, resetGrp, ptSecReset,
  ...colourPage(),
  ...cropPage(),
  ...presetsPage(),
  ...batchPage(),
};

const EXPORT: Pick<PageApi, 'exportImg' | 'confirmExport' | 'setExportFmt' | 'closeExportModal' | 'exportZip' | 'exportMarket' | 'makeZip' | 'openExportQueue' | 'afPickIn' | 'afPickOut' | 'afExportCurrent' | 'afUseFolder'> = {
  exportImg: X.exportImg,
  confirmExport: () => void X.confirmExport(),
  setExportFmt: X.setExportFmt,
  closeExportModal: X.closeExportModal,
  exportZip: X.exportZip,
  exportMarket: X.exportMarket,
  makeZip: X.makeZip,
  openExportQueue: X.openExportQueue,
  afPickIn: X.afPickIn,
  afPickOut: X.afPickOut,
  afExportCurrent: X.afExportCurrent,
  afUseFolder: (which, handle) => X.afUseFolder(which, handle as unknown as Parameters<typeof X.afUseFolder>[1]),
};

const SHARED: Pick<ZtSurface, Exclude<RequiredKeys<ZtSurface>, 'K' | 'FX' | 'REGION'>> = {
  busyOn, busyOff, LiveFamily, finishLive, paintRange, makeRecord, orderRetouchGroups, ztCommit,
  addCallPost, autoChainFailMessage, resetCallFailReason: resetFailReason,
  colorStores: stores, on, invalidate, addStripFilter,
};

export function publishPage(): void {
  publishState();
  Object.assign(window, PAGE, EXPORT, portraitPage(), { maybeGender }, { __norvikSession: sessionApi });
  Object.assign(ZT, SHARED, { isDragging, crRestore, dragGated: gated });
  installFace();
}
