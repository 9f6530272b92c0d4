// Studio page entry: wires the modules to the page markup and publishes the
// page's public names on window.
import { publish } from './page';
import { S, publishState } from './state';
import { toast } from './ui/toast';
import { uiConfirm, uiPrompt } from './ui/dialogs';
import { busyOff, busyOn } from './ui/busy';
import { ZT } from './ui/zt';
import { addImages, batchTargets, clearSel, delImage, emptyTrash, invertSel, nav, purgeTrash, restoreTrash, select, selAll, setRating, toggleSel, updateCounts, _targetPool } from './library/library';
import { renderStrip } from './library/strip';
import { makeRecord } from './library/record';
import { pickCategory, renderView } from './library/viewer';
import { renderTrash } from './library/trash-view';
import { installEntryPoints } from './library/entry';
import { call, cancelOp, _cfetch } from './history/call';
import { commitBlob, jumpHistory, redo, refreshUrl, resetImg, setActiveBlob, setBlob, undo } from './history/history';
import { LiveFamily, finishLive } from './history/live';
import { clearHistoryView, renderHistory } from './history/list';
import { _miscApplyAll, _miscCollectAll, _miscSaveCurrent, _miscSyncPanelFromImage } from './settings/store';
import { ptSecReset, resetGrp, ztResetAll, ztResetColorSliders, ztResetPortraitSliders } from './settings/resets';
import { paintRange } from './settings/controls';
import { setLibPanel, setMode } from './frame/modes';
import { applyEdit, setTool } from './frame/tools';
import { installHeader } from './frame/header';
import { installDock, toggleDock } from './frame/dock';
import { installTheme, setTheme } from './frame/theme';
import { installZoom, resetZoom } from './frame/zoom';
import { orderRetouchGroups } from './frame/group-rank';
import { tr } from './lang';

publishState();
publish({
  toast, uiConfirm, uiPrompt, setTheme,
  addImages, select, nav, delImage, restoreTrash, purgeTrash, emptyTrash, setRating, toggleSel, selAll, clearSel,
  setMode, setLibPanel, setTool, applyEdit, renderStrip, renderView, updateCounts, renderTrash, _targetPool, batchTargets,
  call, _cfetch, cancelOp, setBlob, commitBlob, setActiveBlob, refreshUrl, undo, redo, jumpHistory, resetImg, renderHistory,
  _miscCollectAll, _miscApplyAll, _miscSaveCurrent, _miscSyncPanelFromImage,
  ztResetAll, ztResetPortraitSliders, ztResetColorSliders, resetGrp, ptSecReset,
});
Object.assign(window, { invertSel, toggleDock, clearHistoryView, pickCategory, resetZoom });
ZT.busyOn = busyOn;
ZT.busyOff = busyOff;
ZT.LiveFamily = LiveFamily;
ZT.finishLive = finishLive;
ZT.paintRange = paintRange;
ZT.makeRecord = makeRecord;
ZT.orderRetouchGroups = orderRetouchGroups;

function wire(): void {
  installTheme();
  installHeader();
  installDock();
  installEntryPoints();
  installZoom();
  document.getElementById('ovCancel')?.addEventListener('click', cancelOp);
  document.getElementById('navPrev')?.addEventListener('click', () => nav(-1));
  document.getElementById('navNext')?.addEventListener('click', () => nav(1));
  document.getElementById('histClear')?.addEventListener('click', clearHistoryView);
  document.querySelectorAll<HTMLElement>('#stars .star').forEach((s) => s.addEventListener('click', () => setRating(Number(s.dataset.n))));
  document.querySelectorAll<HTMLElement>('#editRail [data-tool]').forEach((b) => b.addEventListener('click', () => setTool(b.dataset.tool!)));
  document.querySelectorAll<HTMLElement>('#libRail [data-lib]').forEach((b) => b.addEventListener('click', () => setLibPanel(b.dataset.lib!)));
  document.querySelectorAll<HTMLElement>('.cat-tab').forEach((b) => b.addEventListener('click', () => pickCategory(b.dataset.cat!)));
  document.querySelectorAll<HTMLElement>('[data-sel]').forEach((b) =>
    b.addEventListener('click', () => ({ all: selAll, clear: clearSel, invert: invertSel })[b.dataset.sel as 'all' | 'clear' | 'invert']?.()),
  );
  document.querySelectorAll<HTMLInputElement>('input[type=range]').forEach((r) => {
    paintRange(r);
    r.addEventListener('input', () => paintRange(r));
  });
  document.getElementById('btnApply')?.addEventListener('click', () => applyEdit());
  document.querySelectorAll<HTMLElement>('#cullFilter [data-filter]').forEach((b) =>
    b.addEventListener('click', () => {
      S.filter = b.dataset.filter as 'all' | 'keep' | 'drop';
      document.querySelectorAll('#cullFilter [data-filter]').forEach((x) => x.classList.toggle('on', x === b));
      renderStrip();
    }),
  );
  document.querySelectorAll<HTMLElement>('.i18n[data-en][data-vi]').forEach((el) => (el.textContent = tr(el.dataset.en!, el.dataset.vi!)));
  // A file the browser cannot decode stays in the library; the viewer says so instead of showing nothing.
  const viewImg = document.getElementById('viewImg') as HTMLImageElement | null;
  const broken = document.getElementById('viewBroken');
  viewImg?.addEventListener('error', () => broken && (broken.hidden = false));
  viewImg?.addEventListener('load', () => broken && (broken.hidden = true));
  // Holding the compare button shows the original.
  const cmp = document.getElementById('btnCompare');
  const hold = (on: boolean) => () => document.body.classList.toggle('comparing', on);
  cmp?.addEventListener('pointerdown', hold(true));
  cmp?.addEventListener('pointerup', hold(false));
  cmp?.addEventListener('pointerleave', hold(false));

  setMode('library');
  setLibPanel('smart');
  setTool(S.curTool);
  renderStrip();
  renderView();
  renderTrash();
  updateCounts();
  _miscSyncPanelFromImage();
  document.body.dataset.ready = '1';
}

if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', wire);
else wire();
