// The session database: one object store with out-of-line keys. "current"
// holds the library's value, "held" a value read at start-up that was not
// restored, and every image lives under its own "img:" key.
import { BLOB_PREFIX, type StoredSession } from './snapshot';

export const DB_NAME = 'norvan-session';
const DB_VERSION = 1;
const STORE = 'snap';
export const KEY_CURRENT = 'current';
export const KEY_HELD = 'held';

let opening: Promise<IDBDatabase> | null = null;

/** Someone deletes the database (the settings dialog's cache clear): let it go, reopen on the next use. */
function watched(db: IDBDatabase): IDBDatabase {
  db.onversionchange = () => {
    db.close();
    opening = null;
  };
  db.onclose = () => {
    opening = null;
  };
  return db;
}

function open(): Promise<IDBDatabase> {
  if (opening) return opening;
  opening = new Promise<IDBDatabase>((resolve, reject) => {
    const req = indexedDB.open(DB_NAME, DB_VERSION);
    req.onupgradeneeded = () => {
      if (!req.result.objectStoreNames.contains(STORE)) req.result.createObjectStore(STORE);
    };
    req.onsuccess = () => {
      const db = req.result;
      if (!db.objectStoreNames.contains(STORE)) {
        // A database of that name without our store (an older build's): add it in a new version.
        const version = db.version + 1;
        db.close();
        const up = indexedDB.open(DB_NAME, version);
        up.onupgradeneeded = () => up.result.createObjectStore(STORE);
        up.onsuccess = () => resolve(watched(up.result));
        up.onerror = () => reject(up.error ?? new Error('indexedDB.open failed'));
        return;
      }
      resolve(watched(db));
    };
    req.onerror = () => reject(req.error ?? new Error('indexedDB.open failed'));
    req.onblocked = () => reject(new Error('the session database is held open elsewhere'));
  });
  opening.catch(() => (opening = null));
  return opening;
}

/** Runs `fill` in one transaction; resolves on commit, rejects with the transaction's error. */
async function run<T>(mode: IDBTransactionMode, fill: (store: IDBObjectStore) => () => T): Promise<T> {
  const db = await open();
  return new Promise<T>((resolve, reject) => {
    let tx: IDBTransaction | undefined;
    let result: () => T;
    try {
      tx = db.transaction(STORE, mode);
      result = fill(tx.objectStore(STORE));
    } catch (e) {
      // A value that cannot even be queued (a closed database, an uncloneable value).
      try {
        tx?.abort();
      } catch {
        /* already finished */
      }
      reject(e);
      return;
    }
    const t = tx;
    t.oncomplete = () => resolve(result());
    t.onabort = () => reject(t.error ?? new Error('the session write was aborted'));
  });
}

const imageRange = (): IDBKeyRange => IDBKeyRange.bound(BLOB_PREFIX, BLOB_PREFIX + '\uffff');

export interface Contents {
  current: StoredSession | null;
  held: StoredSession | null;
  /** Every stored image, by key. */
  images: Map<string, Blob>;
}

/** Reads both values and every image handle in one transaction (handles, not bytes). */
export function readAll(): Promise<Contents> {
  return run('readonly', (s) => {
    const cur = s.get(KEY_CURRENT);
    const held = s.get(KEY_HELD);
    const ks = s.getAllKeys(imageRange());
    const vs = s.getAll(imageRange());
    return () => {
      const images = new Map<string, Blob>();
      const keys = ks.result as string[];
      const vals = vs.result as Blob[];
      keys.forEach((k, i) => images.set(k, vals[i]!));
      return { current: (cur.result as StoredSession | undefined) ?? null, held: (held.result as StoredSession | undefined) ?? null, images };
    };
  });
}

export interface Change {
  put: Map<string, Blob>;
  del: Iterable<string>;
  /** The new "current"; null deletes it; undefined leaves it. */
  current?: StoredSession | null;
  held?: StoredSession | null;
}

/** Applies a change in one transaction: either all of it lands or none. */
export function commit(c: Change): Promise<void> {
  return run('readwrite', (s) => {
    for (const [k, b] of c.put) s.put(b, k);
    if (c.current !== undefined) {
      if (c.current) s.put(c.current, KEY_CURRENT);
      else s.delete(KEY_CURRENT);
    }
    if (c.held !== undefined) {
      if (c.held) s.put(c.held, KEY_HELD);
      else s.delete(KEY_HELD);
    }
    for (const k of c.del) s.delete(k);
    return () => undefined;
  });
}

/** The whole store emptied (values and images). */
export function clearAll(): Promise<void> {
  return run('readwrite', (s) => {
    s.clear();
    return () => undefined;
  });
}
