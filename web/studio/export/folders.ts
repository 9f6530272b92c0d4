// The two auto folders: the watched input ("in") and the output ("out").
// Their directory handles come from the system's folder picker (the host
// grants it) and are kept in the indexed database `norvan-autofolder`, so
// both survive restarts; permission is asked again on first use when the
// system wants it.
//
// Test seam: `afUseFolder(which, handle)` takes any FileSystemDirectoryHandle
// exactly as a picker's answer (stored, announced, used by the next scan or
// export). End-to-end tests pass handles of the origin-private file system,
// since no test can drive the system's folder picker.

const DB = 'norvan-autofolder';
const STORE = 'handles';

export type Which = 'in' | 'out';
export type Mode = 'read' | 'readwrite';

/** The parts of a directory handle the auto folders use (typed here: the DOM library lacks some). */
export interface DirHandle {
  readonly kind: 'directory';
  readonly name: string;
  entries(): AsyncIterableIterator<[string, DirHandle | FileHandle]>;
  getFileHandle(name: string, opts?: { create?: boolean }): Promise<FileHandle>;
  queryPermission?(d: { mode: Mode }): Promise<PermissionState>;
  requestPermission?(d: { mode: Mode }): Promise<PermissionState>;
}

export interface FileHandle {
  readonly kind: 'file';
  readonly name: string;
  getFile(): Promise<File>;
  createWritable(): Promise<{ write(data: Blob | BufferSource): Promise<void>; close(): Promise<void>; abort?(): Promise<void> }>;
}

const handles: Partial<Record<Which, DirHandle>> = {};
const listeners: ((which: Which, h: DirHandle | null) => void)[] = [];

function openDb(): Promise<IDBDatabase> {
  return new Promise((resolve, reject) => {
    const req = indexedDB.open(DB, 1);
    req.onupgradeneeded = () => {
      if (!req.result.objectStoreNames.contains(STORE)) req.result.createObjectStore(STORE);
    };
    req.onsuccess = () => resolve(req.result);
    req.onerror = () => reject(req.error ?? new Error('indexedDB.open failed'));
  });
}

async function tx<T>(mode: IDBTransactionMode, fn: (s: IDBObjectStore) => IDBRequest<T>): Promise<T> {
  const db = await openDb();
  try {
    return await new Promise<T>((resolve, reject) => {
      const r = fn(db.transaction(STORE, mode).objectStore(STORE));
      r.onsuccess = () => resolve(r.result);
      r.onerror = () => reject(r.error ?? new Error('indexedDB request failed'));
    });
  } finally {
    db.close();
  }
}

/** Loads the stored handles (page start); a database that cannot be read leaves the folders unset. */
export async function loadFolders(): Promise<void> {
  for (const which of ['in', 'out'] as const) {
    try {
      const h = await tx<unknown>('readonly', (s) => s.get(which));
      if (h && typeof h === 'object' && (h as DirHandle).kind === 'directory') setHandle(which, h as DirHandle);
    } catch (e) {
      console.warn('[Norvan] auto folder handles unreadable', e);
    }
  }
}

function setHandle(which: Which, h: DirHandle): void {
  handles[which] = h;
  for (const fn of listeners) fn(which, h);
}

export function folder(which: Which): DirHandle | null {
  return handles[which] ?? null;
}

export function onFolderChange(fn: (which: Which, h: DirHandle | null) => void): void {
  listeners.push(fn);
}

/** Keeps `h` as the folder `which` (memory and database). */
export async function afUseFolder(which: Which, h: DirHandle): Promise<void> {
  if (!h || h.kind !== 'directory') throw new TypeError('not a directory handle');
  setHandle(which, h);
  try {
    await tx('readwrite', (s) => s.put(h, which));
  } catch (e) {
    // The folder still works until the window closes.
    console.warn('[Norvan] auto folder handle not stored', e);
  }
}

/** The system folder picker; null when it was cancelled or is missing. */
export async function pickFolder(which: Which): Promise<DirHandle | null> {
  const picker = (window as unknown as { showDirectoryPicker?: (o: { id: string; mode: Mode }) => Promise<DirHandle> }).showDirectoryPicker;
  if (!picker) return null;
  try {
    const h = await picker({ id: which === 'in' ? 'norvan-autofolder-in' : 'norvan-autofolder-out', mode: which === 'in' ? 'read' : 'readwrite' });
    await afUseFolder(which, h);
    return h;
  } catch {
    return null;
  }
}

/** Whether the page may use the folder in `mode`, asking the user when the system requires it. */
export async function mayUse(h: DirHandle, mode: Mode): Promise<boolean> {
  try {
    if (!h.queryPermission) return true;
    if ((await h.queryPermission({ mode })) === 'granted') return true;
    return !!h.requestPermission && (await h.requestPermission({ mode })) === 'granted';
  } catch {
    return false;
  }
}
