// Handing a finished file to the system: a download the host saves silently
// in the Downloads folder (a unique name when one exists), or the browser's
// own downloads outside the host.
import type { ImageRecord } from '../types';
import { invalidate } from '../invalidate';

/** Long enough for the download to have taken its own reference to the blob. */
const REVOKE_AFTER_MS = 120_000;

export function handOver(blob: Blob, name: string): void {
  const url = URL.createObjectURL(blob);
  const a = document.createElement('a');
  a.href = url;
  a.download = name;
  a.hidden = true;
  document.body.append(a);
  a.click();
  a.remove();
  window.setTimeout(() => URL.revokeObjectURL(url), REVOKE_AFTER_MS);
}

/** The library panel's Export Status: these photos have been handed over. */
export function markExported(photos: readonly ImageRecord[]): void {
  for (const im of photos) im.__daXuat = true;
  if (photos.length) invalidate({ strip: true });
}
