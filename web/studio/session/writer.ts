// Writing the library to the session database: one write at a time, only
// the images that are new since the last write, and the budget that halves
// when the disk is full.
import { S } from '../state';
import { toast } from '../ui/toast';
import { _miscSaveCurrent } from '../settings/store';
import { commit, type Change } from './db';
import { fingerprint, referencedKeys, takeSnapshot, type StoredSession, type Taken } from './snapshot';

export const BUDGET_START = 1610612736;
export const BUDGET_FLOOR = 134217728;
const SKIP_AFTER_QUOTA = 2;
const SKIP_AFTER_ERROR = 4;

export const st = {
  dirty: false,
  writing: false,
  restored: false,
  stopped: false,
  /** Dirty triggers and the timer run (set once the start-up read is over). */
  watching: false,
  skip: 0,
  lastMs: 0,
  lastFp: '',
  budget: BUDGET_START,
  /** A value read at start-up and not restored, kept under its own key. */
  held: null as StoredSession | null,
  /** The next write also deletes the held value (it was restored). */
  dropHeld: false,
  /** Image keys present in the database, with their sizes. */
  stored: new Map<string, number>(),
  /** Images that could not be stored (a file gone from disk): their entries keep values only. */
  unreadable: new WeakSet<Blob>(),
  /** Messages already shown since the last successful write. */
  said: new Set<string>(),
  /** Taking a snapshot saves the open photo's values; that must not count as a change. */
  quiet: false,
  running: null as Promise<boolean> | null,
};

export const errText = (e: unknown): string => (e instanceof Error || e instanceof DOMException ? e.message || e.name : String(e));

function sayOnce(mark: string, text: string): void {
  if (st.said.has(mark)) return;
  st.said.add(mark);
  toast(text, 'err');
}

export function isQuota(e: unknown): boolean {
  const name = (e as { name?: string } | null)?.name || '';
  return name === 'QuotaExceededError' || /quota|storage|disk/i.test(errText(e));
}

export function markDirty(): void {
  if (!st.quiet) st.dirty = true;
}

export function currentFingerprint(): string {
  return fingerprint(S.lib, S.active);
}

/** Whether anything changed since the last write. */
export function needsWrite(): boolean {
  return st.dirty || currentFingerprint() !== st.lastFp;
}

/** The open photo's values into its record, then the library as a value to store. */
export function snapshotNow(): Taken {
  st.quiet = true;
  try {
    _miscSaveCurrent();
  } finally {
    st.quiet = false;
  }
  return takeSnapshot({ lib: S.lib, active: S.active, mode: S.mode, curTool: S.curTool }, st.budget, st.unreadable);
}

function keepKeys(t: Taken | null): Set<string> {
  const keep = referencedKeys(t?.value);
  if (!st.dropHeld) for (const k of referencedKeys(st.held)) keep.add(k);
  return keep;
}

/** The change from what the database holds to `t` (null: the library is empty). */
function changeFor(t: Taken | null): Change {
  const keep = keepKeys(t);
  const put = new Map<string, Blob>();
  if (t) for (const [k, b] of t.blobs) if (!st.stored.has(k)) put.set(k, b);
  const del = [...st.stored.keys()].filter((k) => !keep.has(k));
  const c: Change = { put, del, current: t ? t.value : null };
  if (st.dropHeld) c.held = null;
  return c;
}

function applied(c: Change): void {
  for (const k of c.del) st.stored.delete(k);
  for (const [k, b] of c.put) st.stored.set(k, b.size);
  if (c.held === null) {
    st.held = null;
    st.dropHeld = false;
  }
}

/**
 * Finds the new images the database refuses one by one (each in its own
 * transaction; the ones that go in are kept). True when some were refused:
 * their entries are then stored without pixels.
 */
async function findUnreadable(put: Map<string, Blob>): Promise<boolean> {
  let found = 0;
  for (const [k, b] of put) {
    try {
      await commit({ put: new Map([[k, b]]), del: [] });
      st.stored.set(k, b.size);
    } catch (e) {
      if (isQuota(e)) throw e;
      st.unreadable.add(b);
      found++;
    }
  }
  if (found) sayOnce('unreadable', found + ' ảnh không đọc được tệp nữa — phiên chỉ giữ số đã chỉnh của các ảnh này');
  return found > 0;
}

async function attempt(): Promise<void> {
  if (!S.lib.length) {
    const c = changeFor(null);
    try {
      await commit(c);
    } catch (e) {
      sayOnce('clear', 'Không dọn được bản cất phiên trước — mở lại app có thể thấy ảnh cũ hiện ra');
      throw e;
    }
    applied(c);
    return;
  }
  let t = snapshotNow();
  st.dirty = false;
  st.lastFp = currentFingerprint();
  let c = changeFor(t);
  try {
    await commit(c);
  } catch (e) {
    if (isQuota(e) || !c.put.size || !(await findUnreadable(c.put))) throw e;
    t = snapshotNow();
    c = changeFor(t);
    await commit(c);
  }
  applied(c);
}

function failed(e: unknown): void {
  st.dirty = true;
  if (isQuota(e)) {
    if (st.budget > BUDGET_FLOOR) {
      st.budget = Math.max(BUDGET_FLOOR, Math.floor(st.budget / 2));
      st.skip = SKIP_AFTER_QUOTA;
      toast('Hết chỗ lưu phiên — từ giờ chỉ giữ ảnh trong ' + Math.round(st.budget / 1048576) + ' MB đầu; các ảnh sau chỉ giữ số đã chỉnh', 'err');
    } else {
      st.stopped = true;
      toast('Không lưu được phiên (máy hết chỗ trống). App đã NGỪNG tự lưu — hãy xuất ảnh ra trước khi tắt', 'err');
    }
    return;
  }
  st.skip = SKIP_AFTER_ERROR;
  sayOnce('write', 'Không lưu được phiên làm việc: ' + errText(e) + ' — hãy xuất ảnh ra trước khi tắt');
}

/** Writes the library now; resolves true when it is on disk. One write at a time. */
export function write(): Promise<boolean> {
  if (st.stopped) return Promise.resolve(false);
  if (st.running) return st.running;
  st.writing = true;
  const t0 = performance.now();
  st.running = attempt()
    .then(
      () => {
        st.skip = 0;
        st.said.clear();
        if (!S.lib.length) {
          st.dirty = false;
          st.lastFp = currentFingerprint();
        }
        return true;
      },
      (e: unknown) => {
        console.warn('[Norvan] session write failed', e);
        failed(e);
        return false;
      },
    )
    .finally(() => {
      st.lastMs = performance.now() - t0;
      st.writing = false;
      st.running = null;
    });
  return st.running;
}

/**
 * Writes whatever changed and waits for it, a write already running
 * included: what the host calls before the window goes away. Before the
 * start-up read is over nothing is written (an empty library would delete
 * the stored one) and nothing can be lost. False when the write failed or
 * the store has stopped.
 */
export async function writeNow(): Promise<boolean> {
  if (!st.watching) return true;
  if (st.stopped) return false;
  if (st.running) await st.running;
  if (!needsWrite()) return true;
  return write();
}
