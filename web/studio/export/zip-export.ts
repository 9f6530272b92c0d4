// ZIP archives of the view and the marketplace squares. The ZIP export shows
// the busy overlay but has a cancel flag of its own: the overlay's cancel
// button stops the archive and never reaches a processing call.
import { engine } from '../../engine/client';
import { S, cur } from '../state';
import type { ImageRecord } from '../types';
import { _targetPool } from '../library/library';
import { busyOff, busyOn, showCancel } from '../ui/busy';
import { toast } from '../ui/toast';
import { t, type PlainKey } from '../../i18n';
import { handOver, markExported } from './handover';
import { kindOf, marketEntryName, zipEntryName } from './names';
import { renderPhoto, renderSquare, withinLimit } from './render';
import { BlobSink, ZipLimitError, ZipWriter, buildZip, type ZipEntry } from './zip';

export interface Market {
  name: string;
  size: number;
  label: PlainKey;
}

export const MARKETS: readonly Market[] = [
  { name: 'shopify', size: 2048, label: 'export.market.shopify' },
  { name: 'amazon', size: 1600, label: 'export.market.amazon' },
  { name: 'etsy', size: 2000, label: 'export.market.etsy' },
  { name: 'instagram', size: 1080, label: 'export.market.instagram' },
  { name: 'tiktok', size: 1200, label: 'export.market.tiktok' },
];

/** Amazon's white margin: the photo takes 92 % of the fit. */
const fillOf = (market: string): number => (market === 'amazon' ? 0.92 : 1);

/** Blobs never change: a photo in a second archive is not read twice for its checksum. */
const crcs = new WeakMap<Blob, number>();
async function crc(b: Blob): Promise<number> {
  let c = crcs.get(b);
  if (c === undefined) crcs.set(b, (c = await engine.crc32(b)));
  return c;
}

/** The ZIP writer as the page publishes it: names and bytes in, one "application/zip" Blob out. */
export function makeZip(files: readonly ZipEntry[]): Promise<Blob> {
  return buildZip(files, crc);
}

let zipping = false;
let cancelled = false;

/** The overlay's cancel button while an archive is being made: it stops the archive and nothing else. */
export function installZipCancel(): void {
  document.getElementById('ovCancel')?.addEventListener(
    'click',
    (e) => {
      if (!zipping) return;
      cancelled = true;
      e.stopImmediatePropagation();
    },
    true,
  );
}

export function zipRunning(): boolean {
  return zipping;
}

function limitMessage(e: unknown): string | null {
  if (!(e instanceof ZipLimitError)) return null;
  return e.limit === 'entries' ? t('zip.tooMany') : t('zip.tooBig');
}

/** A photo's entry: its current image as it is when PNG or JPEG, else re-encoded as PNG. */
async function entryOf(im: ImageRecord): Promise<[Blob, 'png' | 'jpg']> {
  const blob = im.blob || im.file;
  if (!blob) throw new Error('no image');
  const kind = await kindOf(blob);
  if (kind) return [blob, kind];
  return [await withinLimit(renderPhoto(blob, 'png', false)), 'png'];
}

const yieldToPage = (): Promise<void> => new Promise((r) => window.setTimeout(r, 0));

/**
 * Fills a new archive under the busy overlay, with the archive's own cancel:
 * the finished archive, or null when it was cancelled, came out empty or
 * failed (the user was told which).
 */
async function packArchive(text: string, fill: (zip: ZipWriter) => Promise<void>): Promise<Blob | null> {
  if (zipping) return null;
  zipping = true;
  cancelled = false;
  const sink = new BlobSink();
  const zip = new ZipWriter(sink, crc);
  try {
    busyOn(text);
    showCancel(true);
    await fill(zip);
    if (cancelled) {
      toast(t('zip.cancelled'), 'ok');
      return null;
    }
    if (!zip.count) {
      toast(t('zip.nothing'), 'err');
      return null;
    }
    busyOn(t('zip.writing'));
    await zip.finish();
    return sink.blob();
  } catch (e) {
    toast(limitMessage(e) ?? t('zip.failed', { why: e instanceof Error ? e.message : String(e) }), 'err');
    return null;
  } finally {
    zipping = false;
    showCancel(false);
    busyOff();
  }
}

/** Every photo of the current view (the strip's filters, library order) as one ZIP. */
export async function exportZip(): Promise<void> {
  if (!S.lib.length) {
    toast(t('zip.emptyLibrary'), 'err');
    return;
  }
  if (zipping) return;
  if (S.labBusy) {
    toast(t('zip.busy'), 'err');
    return;
  }
  // The photos as they are now: a photo deleted meanwhile must not shift the rest.
  const pool = _targetPool().map((i) => [i, S.lib[i]!] as const);
  if (!pool.length) {
    toast(t('zip.nothing'), 'err');
    return;
  }
  const done: ImageRecord[] = [];
  let skipped = 0;
  const archive = await packArchive(t('zip.packing', { i: 0, n: pool.length }), async (zip) => {
    for (let k = 0; k < pool.length && !cancelled; k++) {
      // A processing call started meanwhile may have hidden the overlay on its way out.
      busyOn(t('zip.packing', { i: k + 1, n: pool.length }));
      showCancel(true);
      await yieldToPage();
      const [index, im] = pool[k]!;
      let entry: [Blob, 'png' | 'jpg'];
      try {
        entry = await entryOf(im);
      } catch {
        skipped++;
        continue;
      }
      await zip.add(zipEntryName(im.name, index, k + 1, entry[1]), entry[0]);
      done.push(im);
    }
  });
  if (!archive) return;
  handOver(archive, 'norvan_export.zip');
  markExported(done);
  if (skipped) toast(t('zip.doneSkipped', { n: done.length, skipped }), 'err');
  else toast(t('zip.done', { n: done.length }), 'ok');
}

/** The open photo as a square marketplace JPEG, or, with `wholeSet` and more than one photo, the whole library as one ZIP of them. */
export async function exportMarket(name: string, size: number, wholeSet = false): Promise<void> {
  const im = cur();
  if (!im) {
    toast(t('photo.chooseFirst'), 'err');
    return;
  }
  const fill = fillOf(name);
  if (!wholeSet || S.lib.length <= 1) {
    try {
      const out = await withinLimit(renderSquare(im.blob || im.file, size, fill));
      handOver(out, 'pervia_' + name + '_' + size + '.jpg');
      markExported([im]);
      toast(t('export.marketDone', { name, size }), 'ok');
    } catch (e) {
      toast(t('export.failed', { why: e instanceof Error && e.message ? e.message : t('export.badImage') }), 'err');
    }
    return;
  }
  const photos = [...S.lib];
  const archive = await packArchive(t('zip.packingSet'), async (zip) => {
    for (let k = 0; k < photos.length && !cancelled; k++) {
      await yieldToPage();
      const p = photos[k]!;
      await zip.add(marketEntryName(name, k + 1), await withinLimit(renderSquare(p.blob || p.file, size, fill)));
    }
  });
  if (!archive) return;
  handOver(archive, 'pervia_' + name + '_' + size + '_x' + photos.length + '.zip');
  markExported(photos);
  toast(t('export.marketZipDone', { n: photos.length, name }), 'ok');
}
