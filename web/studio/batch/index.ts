// Sync, copy and paste, the batch runner and the batch bar as the page
// publishes them (web/studio/publish.ts), and the bar's place in the library
// panel.
import type { PageApi } from '../page';
import { on } from '../hooks';
import { BOPS, batchBarLibraryChanged, buildBatchBar, runBatch, setBop } from './bar';
import { autoBatch, runBatchOp } from './runner';
import { syncBatch, ztCopySettings, ztPasteSettings } from './sync';

export { openSyncSettings, syncBatch } from './sync';

type BatchPage = Pick<PageApi, 'syncBatch' | 'ztCopySettings' | 'ztPasteSettings' | 'runBatchOp' | 'runBatch' | 'setBop' | 'autoBatch' | 'BOPS'>;

export function batchPage(): BatchPage {
  return { syncBatch, ztCopySettings, ztPasteSettings, runBatchOp, runBatch, setBop, autoBatch, BOPS };
}

let installed = false;

/** Puts the batch bar in the library panel's advanced section (once). */
export function installBatchBar(): void {
  if (installed) return;
  const panel = document.getElementById('lib-smart');
  if (!panel) return;
  installed = true;
  panel.insertBefore(buildBatchBar(), panel.querySelector('.hint'));
  on('libraryChanged', batchBarLibraryChanged);
}
