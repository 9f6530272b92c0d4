// Looking into the watched folder: which files are new, and which of them
// are whole. A file is known by its name, size and time of change (a new
// photo that reuses a name is new), is taken only once its size has stopped
// changing (a copy still being written is left for the next scan), and counts
// as seen only once its bytes were read and, with the integrity check,
// decoded. No page state here: tested directly with fake folders.
import type { DirHandle, FileHandle } from './folders';

export type FormatGroup = 'JPEG' | 'RAW' | 'TIFF' | 'PNG';

export interface WatchSettings {
  sub: boolean;
  wait: number;
  integrity: boolean;
  preview: 'Show Newest Import Image' | 'Keep Current Image';
  fmt: Record<FormatGroup, boolean>;
}

export const DEFAULTS: WatchSettings = {
  sub: true,
  wait: 2,
  integrity: false,
  preview: 'Show Newest Import Image',
  fmt: { JPEG: true, RAW: true, TIFF: false, PNG: false },
};

const GROUPS: Record<FormatGroup, readonly string[]> = {
  JPEG: ['jpg', 'jpeg', 'jpe', 'webp'],
  RAW: ['cr2', 'cr3', 'nef', 'nrw', 'arw', 'sr2', 'srf', 'raf', 'orf', 'rw2', 'pef', 'dng', 'raw'],
  TIFF: ['tif', 'tiff'],
  PNG: ['png'],
};

const DECODABLE = /\.(jpe?g|jpe|png|webp)$/i;
/** Time between the two looks at a file's size within one scan. */
export const SETTLE_MS = 400;

export const clampWait = (n: unknown): number => Math.min(999, Math.max(1, Math.round(Number(n)) || DEFAULTS.wait));

/** The format group of a file name, by extension in any case; null for other files. */
export function groupOf(name: string): FormatGroup | null {
  const ext = name.slice(name.lastIndexOf('.') + 1).toLowerCase();
  if (ext === name.toLowerCase()) return null;
  for (const g of Object.keys(GROUPS) as FormatGroup[]) if (GROUPS[g].includes(ext)) return g;
  return null;
}

export const fileKey = (f: { name: string; size: number; lastModified: number }): string => `${f.name}\u0000${f.size}\u0000${f.lastModified}`;

interface Found {
  handle: FileHandle;
  file: File;
}

/** Looks at files this many at a time: each look is a round trip to the file system. */
const LOOKS_AT_ONCE = 64;

async function candidates(dir: DirHandle, s: WatchSettings, out: FileHandle[]): Promise<void> {
  for await (const [name, h] of dir.entries()) {
    if (h.kind === 'directory') {
      if (s.sub) await candidates(h, s, out);
      continue;
    }
    const g = groupOf(name);
    if (g && s.fmt[g]) out.push(h);
  }
}

async function collect(dir: DirHandle, s: WatchSettings, seen: ReadonlySet<string>, out: Found[]): Promise<void> {
  const handles: FileHandle[] = [];
  await candidates(dir, s, handles);
  for (let at = 0; at < handles.length; at += LOOKS_AT_ONCE) {
    const files = await Promise.all(handles.slice(at, at + LOOKS_AT_ONCE).map((h) => h.getFile().catch(() => null)));
    files.forEach((file, k) => {
      // An empty file is one whose copy has only just begun.
      if (file && file.size > 0 && !seen.has(fileKey(file))) out.push({ handle: handles[at + k]!, file });
    });
  }
}

async function decodes(f: File): Promise<boolean> {
  if (typeof createImageBitmap !== 'function') return true;
  try {
    (await createImageBitmap(f)).close();
    return true;
  } catch {
    return false;
  }
}

const sleep = (ms: number): Promise<void> => new Promise((r) => globalThis.setTimeout(r, ms));

/**
 * One look at the folder: the files to import (their bytes read into memory,
 * so a later change of the file on disk cannot break the library's copy).
 * `seen` gains the key of each file taken, and of each that failed the
 * integrity check as it stands (a changed file gets a new key).
 */
export async function scanFolder(dir: DirHandle, s: WatchSettings, seen: Set<string>, settleMs = SETTLE_MS): Promise<File[]> {
  const found: Found[] = [];
  await collect(dir, s, seen, found);
  if (!found.length) return [];
  if (settleMs > 0) await sleep(settleMs);
  const out: File[] = [];
  const taken = new Set<string>();
  for (const { handle, file } of found) {
    let now: File;
    try {
      now = await handle.getFile();
    } catch {
      continue;
    }
    // Still being written: size or time moved since the first look.
    if (now.size !== file.size || now.lastModified !== file.lastModified) continue;
    const key = fileKey(now);
    // The same file in two subfolders is taken once.
    if (taken.has(key)) continue;
    let copy: File;
    try {
      copy = new File([await now.arrayBuffer()], now.name, { type: now.type, lastModified: now.lastModified });
    } catch {
      continue;
    }
    if (s.integrity && DECODABLE.test(now.name) && !(await decodes(copy))) {
      seen.add(key);
      continue;
    }
    taken.add(key);
    out.push(copy);
  }
  for (const k of taken) seen.add(k);
  return out;
}
