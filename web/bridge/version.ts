/** Display form of a version: the patch padded to three digits (0.8.4 -> 0.8.004). */
export function versionDisplay(v: unknown): string {
  const s = String(v ?? '').trim();
  const m = /^(\d+)\.(\d+)\.(\d+)$/.exec(s);
  return m ? `${m[1]}.${m[2]}.${m[3]!.padStart(3, '0')}` : s;
}
