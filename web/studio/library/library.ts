// The library's operations: import, opening, navigating, deleting to the
// trash list and back, rating and the batch selection.
import { P } from '../page';
import { S, cur } from '../state';
import type { ImageRecord } from '../types';
import { emit } from '../hooks';
import { invalidate } from '../invalidate';
import { enable } from '../ui/dom';
import { toast } from '../ui/toast';
import { uiConfirm } from '../ui/dialogs';
import { t } from '../../i18n';
import { ZT } from '../surface';
import { finishLive } from '../history/live-registry';
import { _miscSaveCurrent, _miscSyncPanelFromImage } from '../settings/store';
import { setMode } from '../frame/modes';
import { makeRecord } from './record';
import { activeAfterDelete, batchTargetsOf, navIndex, selAfterDelete, selAfterInsert, targetPool, type RecordFilter } from './pool';

/** Buttons that need a non-empty library (culling, export, batch run, export all). */
const LIB_BUTTONS = ['btnCull', 'btnExport', 'btnBatch', 'btnExportAll'];
export function enableLibButtons(): void {
  for (const id of LIB_BUTTONS) enable(id, S.lib.length > 0);
}

/** Leaves the open photo: keeps its panel values and ends live previews, so no late result lands elsewhere. */
function leaveCurrent(): void {
  _miscSaveCurrent();
  finishLive();
}

/** The open photo changed: panels take its values, and everything that shows it follows. */
function loadPanels(): void {
  emit('libraryChanged');
  const im = cur();
  emit('layerRestore', im ? im.adjVals ?? null : null);
  _miscSyncPanelFromImage();
  emit('photoShown', im);
}

export async function addImages(files: File[] | FileList): Promise<void> {
  const list = Array.from(files || []);
  leaveCurrent();
  const first = S.lib.length;
  for (const f of list) S.lib.push(makeRecord(f));
  if (list.length) S.active = first;
  else if (S.active < 0 && S.lib.length) S.active = 0;
  invalidate({ strip: true, view: true, counts: true, history: true });
  loadPanels();
  enableLibButtons();
  toast(t('library.imported', { n: list.length }), 'ok');
  if (list.length) {
    setMode('edit');
    autoRetouchOnOpen();
  }
}

function open(i: number): void {
  S.active = i;
  invalidate({ strip: true, view: true, history: true });
  loadPanels();
}

export function select(i: number): void {
  if (!Number.isInteger(i) || i < 0 || i >= S.lib.length) return;
  leaveCurrent();
  open(i);
  if (window.innerWidth <= 880) document.body.classList.remove('drawer-left', 'drawer-right');
  autoRetouchOnOpen();
}

export function nav(d: number): void {
  const n = S.lib.length;
  if (!n) return;
  leaveCurrent();
  open(navIndex(S.active < 0 ? 0 : S.active, d, n));
}

/** The skin retouch runs once, shortly after opening an unedited photo, when its sliders ask for it. */
function autoRetouchOnOpen(): void {
  const im = cur();
  if (!im || im.hi !== 0 || im._autoDone) return;
  const val = (id: string): number => Number((document.getElementById(id) as HTMLInputElement | null)?.value || 0);
  if (!(val('s-master') > 0 || val('s-blemish') > 0)) return;
  im._autoDone = true;
  window.setTimeout(() => {
    if (cur() === im && im.hi === 0 && typeof P.runSkinRetouch === 'function') P.runSkinRetouch();
  }, 160);
}

export function delImage(i: number): void {
  if (!Number.isInteger(i) || i < 0 || i >= S.lib.length) return;
  const wasOpen = i === S.active;
  if (wasOpen) leaveCurrent();
  const im = S.lib[i]!;
  im._ordIdx = i;
  S.trash.push(im);
  if (Array.isArray(ZT.bin)) ZT.bin.unshift(im);
  S.lib.splice(i, 1);
  S.sel = selAfterDelete(S.sel, i);
  S.active = activeAfterDelete(S.active, i, S.lib.length);
  invalidate({ strip: true, view: true, counts: true, trash: true, history: true });
  emit('libraryChanged');
  if (wasOpen) loadPanels();
  enableLibButtons();
  toast(t('library.movedToTrash'), 'ok');
}

export function restoreTrash(k: number): void {
  if (!Number.isInteger(k) || k < 0 || k >= S.trash.length) return;
  const im = S.trash.splice(k, 1)[0]!;
  if (Array.isArray(ZT.bin)) {
    const b = ZT.bin.indexOf(im);
    if (b >= 0) ZT.bin.splice(b, 1);
  }
  const pos = Math.max(0, Math.min(im._ordIdx ?? S.lib.length, S.lib.length));
  S.lib.splice(pos, 0, im);
  S.sel = selAfterInsert(S.sel, pos);
  if (S.active >= pos) S.active++;
  let created = false;
  for (const c of im._cols || []) {
    if (!S.collections.includes(c)) {
      S.collections.push(c);
      created = true;
    }
  }
  if (created && typeof P.saveCollections === 'function') (P.saveCollections as () => void)();
  invalidate({ trash: true, counts: true });
  select(pos);
  enableLibButtons();
  toast(t('library.restored'), 'ok');
}

function release(im: ImageRecord): void {
  if (im.url && im.url !== im.origUrl) URL.revokeObjectURL(im.url);
  if (im.origUrl) URL.revokeObjectURL(im.origUrl);
}

export async function purgeTrash(k: number): Promise<void> {
  if (!Number.isInteger(k) || k < 0 || k >= S.trash.length) return;
  const im = S.trash[k]!;
  if (!(await uiConfirm(t('library.purgeConfirm')))) return;
  const at = S.trash.indexOf(im);
  if (at < 0) return;
  S.trash.splice(at, 1);
  release(im);
  invalidate({ trash: true });
  toast(t('library.purged'), 'ok');
}

export async function emptyTrash(): Promise<void> {
  if (!S.trash.length) return;
  if (!(await uiConfirm(t('library.emptyTrashConfirm')))) return;
  for (const im of S.trash.splice(0)) release(im);
  invalidate({ trash: true });
  toast(t('library.trashEmptied'), 'ok');
}

export function setRating(n: number): void {
  const im = cur();
  if (!im) {
    toast(t('photo.chooseFirst'), 'err');
    return;
  }
  im.rating = im.rating === n ? 0 : Math.max(0, Math.min(5, Math.round(n)));
  emit('libraryChanged');
  toast(im.rating ? t('library.rated', { n: im.rating }) : t('library.unrated'), 'ok');
  drawStars();
  invalidate({ strip: true });
}

export function drawStars(): void {
  const im = cur();
  document.querySelectorAll<HTMLElement>('#stars .star').forEach((s) => {
    s.classList.toggle('on', !!im && Number(s.dataset.n) <= im.rating);
  });
}

// ---- selection ---------------------------------------------------------------

function selChanged(): void {
  invalidate({ strip: true });
  const bar = document.getElementById('selBar');
  if (bar) {
    bar.hidden = S.sel.size === 0;
    const txt = bar.querySelector('.sel-count');
    if (txt) txt.textContent = t('library.selected', { n: S.sel.size, total: S.lib.length });
  }
}

export function toggleSel(i: number): void {
  if (i < 0 || i >= S.lib.length) return;
  if (S.sel.has(i)) S.sel.delete(i);
  else S.sel.add(i);
  selChanged();
}

export function selAll(): void {
  S.sel = new Set(_targetPool());
  selChanged();
}

export function clearSel(): void {
  S.sel = new Set();
  selChanged();
}

export function invertSel(): void {
  S.sel = new Set(_targetPool().filter((i) => !S.sel.has(i)));
  selChanged();
}

// ---- pools and counters ----------------------------------------------------------

/** Further strip filters (flag, label, stars) that the library panel adds. */
const extraFilters: RecordFilter[] = [];

export function addStripFilter(f: RecordFilter): void {
  extraFilters.push(f);
  invalidate({ strip: true });
}

export function _targetPool(): number[] {
  return targetPool(S.lib, S.filter, S.colFilter, extraFilters);
}

export function batchTargets(): number[] {
  return batchTargetsOf(_targetPool(), S.sel);
}

export function updateCounts(): void {
  const set = (id: string, v: number): void => {
    const el = document.getElementById(id);
    if (el) el.textContent = String(v);
  };
  set('cntAll', S.lib.length);
  set('cntKeep', S.lib.filter((im) => im.score && im.score.keep === true).length);
  set('cntDrop', S.lib.filter((im) => im.score && im.score.keep === false).length);
  set('cntNoProj', S.lib.filter((im) => !(im.file.webkitRelativePath || '').includes('/')).length);
  set('cntTrash', S.trash.length);
}
