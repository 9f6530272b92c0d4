// Every way photos reach `addImages`: pickers, the "+" tile, the "i" key,
// drops of files and folders on the page.
import { addImages } from './library';
import { toast } from '../ui/toast';
import { t } from '../../i18n';

const FOLDER_EXT = /\.(png|jpe?g|webp|bmp|gif|avif)$/i;

const isImage = (f: File): boolean => (f.type || '').startsWith('image');

function dialogOpen(): boolean {
  return document.body.classList.contains('dialog-open') || !!document.querySelector('.ui-modal-back, .modal.open');
}

function isTyping(t: EventTarget | null): boolean {
  return t instanceof HTMLElement && (t.isContentEditable || t instanceof HTMLTextAreaElement || (t instanceof HTMLInputElement && !['range', 'checkbox', 'radio', 'button', 'file'].includes(t.type)));
}

export function openFilePicker(): void {
  const input = document.getElementById('fileInput');
  if (input) input.click();
  else toast(t('import.noFileInput'), 'err');
}

export function openFolderPicker(): void {
  const input = document.getElementById('folderInput');
  if (input) input.click();
  else toast(t('import.noFolderInput'), 'err');
}

// ---- folder drops ----------------------------------------------------------------

export interface Entry {
  isFile: boolean;
  isDirectory: boolean;
  name: string;
  fullPath: string;
  file?(ok: (f: File) => void, err: (e: unknown) => void): void;
  createReader?(): { readEntries(ok: (e: Entry[]) => void, err: (e: unknown) => void): void };
}

/** Collects the image files under a dropped entry; `enter` may refuse a folder (a cap on how many are walked). */
export async function walk(entry: Entry, out: File[], enter: () => boolean = () => true): Promise<void> {
  if (entry.isFile && entry.file) {
    if (!FOLDER_EXT.test(entry.name)) return;
    const f = await new Promise<File | null>((res) => entry.file!(res, () => res(null)));
    if (f) out.push(f);
    return;
  }
  if (!entry.isDirectory || !entry.createReader || !enter()) return;
  const reader = entry.createReader();
  // A directory reader hands out entries in batches until an empty one comes back.
  for (;;) {
    const batch = await new Promise<Entry[]>((res) => reader.readEntries(res, () => res([])));
    if (!batch.length) break;
    for (const e of batch) await walk(e, out, enter);
  }
}

async function onDrop(dt: DataTransfer): Promise<void> {
  const entries: Entry[] = [];
  for (const item of Array.from(dt.items || [])) {
    const e = (item as DataTransferItem & { webkitGetAsEntry?: () => Entry | null }).webkitGetAsEntry?.();
    if (e) entries.push(e);
  }
  if (entries.some((e) => e.isDirectory)) {
    toast(t('import.readingFolder'), 'ok');
    const files: File[] = [];
    for (const e of entries) await walk(e, files);
    if (!files.length) {
      toast(t('import.droppedFolderEmpty'), 'err');
      return;
    }
    await addImages(files);
    return;
  }
  const files = Array.from(dt.files || []).filter(isImage);
  if (files.length) await addImages(files);
}

export function installEntryPoints(): void {
  const fileInput = document.getElementById('fileInput') as HTMLInputElement | null;
  fileInput?.addEventListener('change', () => {
    const files = Array.from(fileInput.files || []).filter(isImage);
    fileInput.value = '';
    if (files.length) void addImages(files);
  });

  const folderInput = document.getElementById('folderInput') as HTMLInputElement | null;
  folderInput?.addEventListener('change', async () => {
    const all = Array.from(folderInput.files || []);
    folderInput.value = '';
    if (!all.length) return;
    const files = all.filter(isImage);
    if (!files.length) {
      toast(t('import.folderEmpty'), 'err');
      return;
    }
    await addImages(files);
    toast(t('import.importedFromFolder', { n: files.length }), 'ok');
  });

  document.addEventListener('keydown', (e) => {
    if (e.key.toLowerCase() !== 'i' || e.ctrlKey || e.metaKey || e.altKey || isTyping(e.target) || dialogOpen()) return;
    e.preventDefault();
    openFilePicker();
  });

  // Drops anywhere on the page: the import area and the viewer are part of it.
  document.addEventListener('dragover', (e) => {
    if (!e.dataTransfer || dialogOpen()) return;
    e.preventDefault();
    document.body.classList.add('dragging');
  });
  document.addEventListener('dragleave', (e) => {
    if (!e.relatedTarget) document.body.classList.remove('dragging');
  });
  document.addEventListener('drop', (e) => {
    document.body.classList.remove('dragging');
    if (!e.dataTransfer || dialogOpen()) return;
    e.preventDefault();
    void onDrop(e.dataTransfer);
  });
}
