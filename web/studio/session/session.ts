// The session's life in the page: read the stored library at start-up and
// rebuild it, then watch for changes and write them on a timer that
// stretches when writing is slow. `__norvikSession` (publish.ts) is the
// handle the host and the user's console use.
import { S, cur } from '../state';
import { emit, on } from '../hooks';
import { invalidate } from '../invalidate';
import { toast } from '../ui/toast';
import { enableLibButtons, select } from '../library/library';
import { setMode } from '../frame/modes';
import { _miscSyncPanelFromImage } from '../settings/store';
import { clearAll, commit, readAll } from './db';
import { rebuildAll, resolveImages, restoreMessage } from './rebuild';
import { nextInterval, type Session, type StoredSession } from './snapshot';
import { currentFingerprint, errText, markDirty, needsWrite, snapshotNow, st, write, writeNow } from './writer';

const WAIT_MS = 250;
const WAIT_TRIES = 60;
const RESYNC_MS = [1000, 3000, 6000, 10000, 15000];

export interface SessionApi {
  /** The library as it would be stored now (images as blobs). */
  chup(): Session;
  /** Writes now; true when it is on disk. */
  luu(): Promise<boolean>;
  /** The stored library (images as blobs), or null. */
  doc(): Promise<Session | null>;
  /** Deletes everything stored (the library, a held value and every image). */
  xoa(): Promise<boolean>;
  /** Restores the held value into an empty library. */
  khoiPhucTay(): Promise<boolean>;
  /** Forgets the held value. */
  boBanCho(): Promise<boolean>;
  trangThai(): SessionState;
  /** Writes whatever changed and waits for it (the host calls this before closing). */
  ghiNgay(): Promise<boolean>;
  /** The library's fingerprint as the timer compares it (diagnosis, benchmarks). */
  vanTay(): string;
}

export interface SessionState {
  dirty: boolean;
  writing: boolean;
  restored: boolean;
  stopped: boolean;
  budgetMB: number;
  lastWriteMs: number;
  nextIntervalMs: number;
  held: boolean;
  /** The start-up read is over and changes are being watched (not in the Part's list; for tests and diagnosis). */
  watching: boolean;
  /** Images in the database (not in the Part's list; for diagnosis). */
  images: number;
}

const photoCount = (v: StoredSession | null): number => (v?.anh ? v.anh.length : 0);

function heldMessage(v: StoredSession): void {
  toast(
    'Có phiên trước (' + photoCount(v) + ' ảnh) chưa khôi phục vì bạn đã mở ảnh mới. Bản cất vẫn được giữ: xoá hết ảnh đang mở rồi gọi __norvikSession.khoiPhucTay() để lấy lại',
    'err',
  );
}

// ---- restore ---------------------------------------------------------------------

let touched = false;

/** Panels built late may have missed the first restore; they are filled again unless the user acted. */
function resyncLater(): void {
  touched = false;
  for (const ms of RESYNC_MS) {
    window.setTimeout(() => {
      if (touched || !cur()) return;
      emit('layerRestore', cur()!.adjVals ?? null);
      _miscSyncPanelFromImage();
    }, ms);
  }
}

/** Rebuilds `s` into the (empty) library; the number of photos restored. */
function restoreInto(s: Session): number {
  const r = rebuildAll(s);
  if (!r.records.length) {
    if (r.missing || r.damaged) toast('Không khôi phục được ảnh nào của phiên trước', 'err');
    return 0;
  }
  S.lib.push(...r.records);
  S.active = -1;
  select(Number.isInteger(s.active) && s.active >= 0 && s.active < r.records.length ? s.active : 0);
  setMode('edit');
  invalidate({ strip: true, view: true, counts: true, history: true });
  enableLibButtons();
  resyncLater();
  st.restored = true;
  const m = restoreMessage(r.records.length, r.missing, r.damaged);
  toast(m.text, m.ok ? 'ok' : 'err');
  return r.records.length;
}

async function startUp(): Promise<void> {
  // Marks for the restore benchmark (and for anyone profiling a slow start).
  performance.mark('norvan-session-read');
  try {
    await readAndRestore();
  } finally {
    performance.mark('norvan-session-restored');
  }
}

async function readAndRestore(): Promise<void> {
  let contents;
  try {
    contents = await readAll();
  } catch (e) {
    toast('Không đọc được phiên làm việc trước: ' + errText(e), 'err');
    return;
  }
  st.stored = new Map([...contents.images].map(([k, b]) => [k, b.size]));
  st.held = contents.held;
  const current = contents.current;
  if (current && photoCount(current)) {
    if (S.lib.length) {
      // Photos arrived while the read ran: the stored library waits under its own key, so that
      // the new library overwriting "current" (or emptying it) cannot lose it.
      try {
        await commit({ put: new Map(), del: [], held: current });
        st.held = current;
      } catch (e) {
        console.warn('[Norvan] could not set the previous session aside', e);
        st.held = current;
        // Not set aside on disk: keep its images out of the clean-up of later writes all the same.
      }
    } else {
      restoreInto(resolveImages(current, contents.images));
    }
  }
  if (st.held) heldMessage(st.held);
}

// ---- watching ------------------------------------------------------------------

function tick(): void {
  if (st.stopped) return;
  window.setTimeout(async () => {
    if (st.skip > 0) st.skip--;
    else if (!st.stopped && !st.writing && needsWrite()) await write();
    tick();
  }, nextInterval(st.lastMs));
}

function watch(): void {
  st.lastFp = currentFingerprint();
  st.dirty = false;
  st.watching = true;
  document.addEventListener('input', markDirty, true);
  document.addEventListener('change', markDirty, true);
  on('libraryChanged', markDirty);
  // Installed only now: hiding the window during the read would otherwise write the empty library.
  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState === 'hidden' && needsWrite()) void write();
  });
  const lastTry = (): void => {
    if (needsWrite()) void write();
  };
  window.addEventListener('pagehide', lastTry);
  window.addEventListener('beforeunload', lastTry);
  tick();
}

function noteTouches(): void {
  const mark = (e: Event): void => {
    if (e.isTrusted) touched = true;
  };
  for (const t of ['pointerdown', 'keydown', 'input', 'change']) document.addEventListener(t, mark, true);
}

/** Waits for the library and its film strip, restores, then watches. */
export function startSession(): void {
  noteTouches();
  let tries = 0;
  const ready = (): void => {
    if (!document.getElementById('strip') || !Array.isArray(S.lib)) {
      if (++tries < WAIT_TRIES) window.setTimeout(ready, WAIT_MS);
      return;
    }
    void startUp()
      .catch((e: unknown) => console.warn('[Norvan] session restore failed', e))
      .finally(watch);
  };
  ready();
}

// ---- the published handle ----------------------------------------------------------

async function readStored(): Promise<Session | null> {
  const c = await readAll();
  return c.current ? resolveImages(c.current, c.images) : null;
}

async function restoreHeld(): Promise<boolean> {
  if (!st.held) {
    toast('Không có bản cất nào đang chờ', 'err');
    return false;
  }
  if (S.lib.length) {
    toast('Phải đóng hết ảnh đang mở rồi mới khôi phục được', 'err');
    return false;
  }
  const held = st.held;
  const c = await readAll();
  const n = restoreInto(resolveImages(held, c.images));
  if (!n) return false;
  // The restored library and the held value's removal land in one write.
  st.dropHeld = true;
  await (st.running ?? Promise.resolve());
  return write();
}

export const sessionApi: SessionApi = {
  chup() {
    const t = snapshotNow();
    return { ...t.value, anh: t.value.anh.map((e) => ({ ...e, goc: e.goc ? t.blobs.get(e.goc.k)! : null, nay: e.nay ? t.blobs.get(e.nay.k)! : null })) };
  },
  luu: () => write(),
  doc: () => readStored(),
  async xoa() {
    try {
      await clearAll();
      st.stored.clear();
      st.held = null;
      st.dropHeld = false;
      return true;
    } catch (e) {
      console.warn('[Norvan] session delete failed', e);
      return false;
    }
  },
  khoiPhucTay: () => restoreHeld(),
  async boBanCho() {
    if (!st.held) return false;
    try {
      await commit({ put: new Map(), del: [], held: null });
      st.held = null;
      return true;
    } catch (e) {
      console.warn('[Norvan] could not drop the held session', e);
      return false;
    }
  },
  trangThai: () => ({
    dirty: st.dirty,
    writing: st.writing,
    restored: st.restored,
    stopped: st.stopped,
    budgetMB: Math.round(st.budget / 1048576),
    lastWriteMs: Math.round(st.lastMs),
    nextIntervalMs: nextInterval(st.lastMs),
    held: !!st.held,
    watching: st.watching,
    images: st.stored.size,
  }),
  ghiNgay: () => writeNow(),
  vanTay: () => currentFingerprint(),
};
