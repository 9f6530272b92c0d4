// Studio page entry: publishes the page's names, builds the editor from the
// feature list and wires the page markup to the modules.
import { publishPage } from './publish';
import { S } from './state';
import { FEATURES } from '../features';
import { enterRetouch } from '../features/retouch';
import { installFeatures } from './frame/features';
import { clearSel, invertSel, nav, selAll, setRating, updateCounts } from './library/library';
import { renderStrip } from './library/strip';
import { renderView } from './library/viewer';
import { renderTrash } from './library/trash-view';
import { installEntryPoints } from './library/entry';
import { cancelOp } from './history/call';
import { _miscSyncPanelFromImage } from './settings/store';
import { paintRange } from './settings/controls';
import { setLibPanel, setMode } from './frame/modes';
import { applyEdit, setTool } from './frame/tools';
import { installHeader } from './frame/header';
import { installTheme } from './frame/theme';
import { installZoom } from './frame/zoom';
import { installHelp } from '../features/help';
import { installKeys } from './keys';
import { invalidate } from './invalidate';
import { on } from './hooks';
import { showExif } from './exif/show';
import { markupText } from '../i18n';
import { engine, ensureEngine } from '../engine/client';
import { startSession } from './session/session';
import { installExport } from './export';

publishPage();
// Decoded bases in the render workers serve one live edit: a commit, another
// photo or the end of the live edits leaves them stale.
on('photoShown', () => engine.dropBase());
on('liveEnded', () => engine.dropBase());
// The camera data of the open photo follows it into every panel that shows it.
on('photoShown', (im) => void (im ? showExif(im.file) : null));

function wire(): void {
  // The render workers load the engine while the page builds itself.
  ensureEngine().catch((e: unknown) => console.warn('[Norvan] engine did not start', e));
  installFeatures(FEATURES, { retouch: enterRetouch });
  installTheme();
  installHeader();
  installEntryPoints();
  installZoom();
  installHelp();
  installKeys();
  // Before the overlay's cancel is wired to the calls: an archive takes its cancel first.
  installExport();
  document.getElementById('ovCancel')?.addEventListener('click', cancelOp);
  document.getElementById('navPrev')?.addEventListener('click', () => nav(-1));
  document.getElementById('navNext')?.addEventListener('click', () => nav(1));
  document.querySelectorAll<HTMLElement>('#stars .star').forEach((s) => s.addEventListener('click', () => setRating(Number(s.dataset.n))));
  document.querySelectorAll<HTMLElement>('#editRail [data-tool]').forEach((b) => b.addEventListener('click', () => setTool(b.dataset.tool!)));
  document.querySelectorAll<HTMLElement>('#libRail [data-lib]').forEach((b) => b.addEventListener('click', () => setLibPanel(b.dataset.lib!)));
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
      invalidate({ strip: true });
    }),
  );
  document.querySelectorAll<HTMLElement>('[data-i18n]').forEach((el) => {
    const text = markupText(el.dataset.i18n!);
    if (text !== null) el.textContent = text;
  });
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
  // The first paint is synchronous: the page reports ready with its strip and viewer drawn.
  renderStrip();
  renderView();
  renderTrash();
  updateCounts();
  _miscSyncPanelFromImage();
  document.body.dataset.ready = '1';
  startSession();
}

if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', wire);
else wire();
