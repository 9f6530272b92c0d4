// The watched folder's scan on fake folders (a file can grow between the two
// looks of one scan), and the names exports are written under.
import { describe, expect, it } from 'vitest';
import { DEFAULTS, scanFolder, type WatchSettings } from '../studio/export/scan';
import type { DirHandle, FileHandle } from '../studio/export/folders';
import { outputName, zipEntryName } from '../studio/export/names';
import { stampLayout } from '../studio/export/stamp';

interface FakeFile {
  /** Sizes the file reports on successive looks (the last one repeats). */
  sizes: number[];
  mtime?: number;
}
type Tree = { [name: string]: FakeFile | Tree };

function dir(name: string, tree: Tree): DirHandle {
  return {
    kind: 'directory',
    name,
    async *entries() {
      for (const [n, v] of Object.entries(tree)) yield [n, 'sizes' in v ? file(n, v as FakeFile) : dir(n, v as Tree)] as [string, DirHandle | FileHandle];
    },
    getFileHandle: () => Promise.reject(new Error('read only')),
  };
}

// Looks at a file count across scans, as a real file grows between them.
const looks = new WeakMap<FakeFile, number>();

function file(name: string, f: FakeFile): FileHandle {
  return {
    kind: 'file',
    name,
    getFile: async () => {
      const n = looks.get(f) ?? 0;
      looks.set(f, n + 1);
      const size = f.sizes[Math.min(n, f.sizes.length - 1)]!;
      return new File([new Uint8Array(size)], name, { lastModified: f.mtime ?? 1000 });
    },
    createWritable: () => Promise.reject(new Error('read only')),
  };
}

const settings = (over: Partial<WatchSettings> = {}): WatchSettings => ({ ...DEFAULTS, fmt: { JPEG: true, RAW: true, TIFF: false, PNG: true }, ...over });
const names = (files: File[]): string[] => files.map((f) => f.name).sort();

describe('a scan of the watched folder', () => {
  it.each([
    { why: 'subfolders are skipped when "Include Subfolders" is off', tree: { 'a.jpg': { sizes: [5] }, sub: { 'b.jpg': { sizes: [5] } } }, s: { sub: false }, want: ['a.jpg'] },
    { why: 'subfolders are walked when it is on', tree: { 'a.jpg': { sizes: [5] }, sub: { 'b.jpg': { sizes: [5] } } }, s: {}, want: ['a.jpg', 'b.jpg'] },
    { why: 'only ticked format groups, extensions in any case', tree: { 'A.JPG': { sizes: [5] }, 'b.tif': { sizes: [5] }, 'c.NEF': { sizes: [5] }, 'd.txt': { sizes: [5] } }, s: {}, want: ['A.JPG', 'c.NEF'] },
    { why: 'an empty file has only begun to be copied', tree: { 'a.jpg': { sizes: [0] }, 'b.jpg': { sizes: [3] } }, s: {}, want: ['b.jpg'] },
    { why: 'a file still growing is left for later', tree: { 'a.jpg': { sizes: [100, 200] }, 'b.jpg': { sizes: [3] } }, s: {}, want: ['b.jpg'] },
    { why: 'one file in two subfolders is taken once', tree: { x: { 'a.jpg': { sizes: [7] } }, y: { 'a.jpg': { sizes: [7] } } }, s: {}, want: ['a.jpg'] },
  ])('$why', async ({ tree, s, want }) => {
    expect(names(await scanFolder(dir('in', tree as unknown as Tree), settings(s), new Set(), 0))).toEqual(want);
  });

  it('a growing file is not marked seen: the next scan takes it once it stopped', async () => {
    const seen = new Set<string>();
    const root = dir('in', { 'a.jpg': { sizes: [100, 200, 300, 300] } });
    expect(await scanFolder(root, settings(), seen, 0)).toEqual([]);
    const later = await scanFolder(root, settings(), seen, 0);
    expect(later.map((f) => [f.name, f.size])).toEqual([['a.jpg', 300]]);
    expect(await scanFolder(root, settings(), seen, 0)).toEqual([]);
  });

  it('a new photo under a name already imported is imported; the same file is not', async () => {
    const seen = new Set<string>();
    expect(names(await scanFolder(dir('in', { 'IMG_0001.JPG': { sizes: [10], mtime: 1 } }), settings(), seen, 0))).toEqual(['IMG_0001.JPG']);
    expect(await scanFolder(dir('in', { 'IMG_0001.JPG': { sizes: [10], mtime: 1 } }), settings(), seen, 0)).toEqual([]);
    expect(names(await scanFolder(dir('in', { 'IMG_0001.JPG': { sizes: [12], mtime: 2 } }), settings(), seen, 0))).toEqual(['IMG_0001.JPG']);
  });
});

describe('names', () => {
  it('ZIP entries carry the library index and the kind of the image inside', () => {
    expect(zipEntryName('a.jpg', 0, 1, 'png')).toBe('a_1.png');
    expect(zipEntryName('b.jpg', 1, 2, 'jpg')).toBe('b_2.jpg');
    expect(zipEntryName('', 6, 3, 'png')).toBe('anh_3_7.png');
  });

  it('an output name another photo wrote is not replaced; a photo keeps its own', () => {
    const a = { id: 'a.jpg' };
    const b = { id: 'a.png' };
    const owners = new Map([['edited_a.png', a]]);
    expect(outputName(a, 'a.jpg', 0, owners)).toBe('edited_a.png');
    expect(outputName(b, 'a.png', 4, owners)).toBe('edited_a_5.png');
    expect(outputName(b, 'c.png', 4, owners)).toBe('edited_c.png');
  });

  it.each([
    { why: 'a small image gets the 13 px minimum', w: 100, h: 60, fs: 13, pad: 9 },
    { why: '6000 x 4000: 160 px at 112 px from the corner', w: 6000, h: 4000, fs: 160, pad: 112 },
  ])('the name stamp: $why', ({ w, h, fs, pad }) => {
    expect(stampLayout(w, h)).toMatchObject({ fs, pad });
  });
});
