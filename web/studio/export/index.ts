// Export: the dialog and its queue, ZIP archives of the view, the marketplace
// squares, the watched input folder and the periodic export.
import { loadQueue } from './queue';
import { installZipCancel } from './zip-export';
import { installWrittenMarks } from './auto-export';
import { loadFolders } from './folders';

export { closeExportModal, confirmExport, exportImg, setExportFmt } from './dialog';
export { exportMarket, exportZip, makeZip } from './zip-export';
export { openExportQueue, closeExportQueue } from './queue';
export { afExportCurrent, afPickOut } from './auto-export';
export { afPickIn } from './watch';
export { afUseFolder } from './folders';

/** Runs once at page start: the stored queue, the overlay's cancel for archives, the written marks, the stored folders. */
export function installExport(): void {
  loadQueue();
  installZipCancel();
  installWrittenMarks();
  void loadFolders();
}
