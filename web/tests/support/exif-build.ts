// Builds small JPEG byte strings with an EXIF block, for the reader's tests.
export interface Entry {
  tag: number;
  type: number;
  count: number;
  /** Raw value bytes in the file's byte order (placed inline when 4 or fewer). */
  bytes: number[];
}

const u16 = (v: number, le: boolean): number[] => (le ? [v & 255, v >> 8] : [v >> 8, v & 255]);
const u32 = (v: number, le: boolean): number[] => (le ? [v & 255, (v >> 8) & 255, (v >> 16) & 255, v >>> 24] : [v >>> 24, (v >> 16) & 255, (v >> 8) & 255, v & 255]);

export const short = (tag: number, v: number, le: boolean): Entry => ({ tag, type: 3, count: 1, bytes: u16(v, le) });
export const ascii = (tag: number, s: string, zero = true): Entry => {
  const b = [...s].map((c) => c.charCodeAt(0));
  if (zero) b.push(0);
  return { tag, type: 2, count: b.length, bytes: b };
};
export const rational = (tag: number, num: number, den: number, le: boolean, signed = false): Entry => ({ tag, type: signed ? 10 : 5, count: 1, bytes: [...u32(num >>> 0, le), ...u32(den >>> 0, le)] });

/** The TIFF block: IFD0 with `ifd0`, and an Exif IFD with `exif` when given. */
export function tiff(ifd0: Entry[], exif: Entry[] | null, le: boolean): number[] {
  const head = [...(le ? [0x49, 0x49] : [0x4d, 0x4d]), ...u16(42, le), ...u32(8, le)];
  const ifdSize = (n: number) => 2 + n * 12 + 4;
  const all0 = exif ? [...ifd0, { tag: 0x8769, type: 4, count: 1, bytes: [] as number[] }] : ifd0;
  const ifd0At = 8;
  const exifAt = ifd0At + ifdSize(all0.length);
  let dataAt = exifAt + (exif ? ifdSize(exif.length) : 0);
  const data: number[] = [];
  const write = (entries: Entry[]): number[] => {
    const out = [...u16(entries.length, le)];
    for (const e of entries) {
      out.push(...u16(e.tag, le), ...u16(e.type, le), ...u32(e.count, le));
      if (e.tag === 0x8769 && exif) out.push(...u32(exifAt, le));
      else if (e.bytes.length <= 4) out.push(...e.bytes, ...new Array(4 - e.bytes.length).fill(0));
      else {
        out.push(...u32(dataAt, le));
        data.push(...e.bytes);
        dataAt += e.bytes.length;
      }
    }
    return [...out, 0, 0, 0, 0];
  };
  const a = write(all0);
  const b = exif ? write(exif) : [];
  return [...head, ...a, ...b, ...data];
}

/** A segment: marker, big-endian length, payload. */
export const segment = (marker: number, payload: number[]): number[] => [0xff, marker, (payload.length + 2) >> 8, (payload.length + 2) & 255, ...payload];
export const exifApp1 = (t: number[]): number[] => segment(0xe1, [0x45, 0x78, 0x69, 0x66, 0, 0, ...t]);

/** SOI, the segments, then a start of scan and end of image. */
export function jpeg(...segments: number[][]): Uint8Array {
  return new Uint8Array([0xff, 0xd8, ...segments.flat(), ...segment(0xda, [0, 0, 0]), 0xff, 0xd9]);
}
