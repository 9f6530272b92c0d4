// Camera data of JPEG files: the EXIF block in its TIFF layout. Reads only
// what it is given (the first 256 KB of a file), never decodes the image and
// never throws: whatever cannot be read is simply absent.

export interface ExifSummary {
  make?: string;
  model?: string;
  orientation?: number;
  /** Exposure time in seconds. */
  exposure?: number;
  fnumber?: number;
  iso?: number;
  /** Focal length in mm. */
  focal?: number;
  /** Capture date-time as written by the camera. */
  shot?: string;
  program?: number;
  metering?: number;
  flash?: number;
  lens?: string;
  /** Exposure compensation in exposure-value steps. */
  ebias?: number;
  pxw?: number;
  pxh?: number;
  sceneType?: number;
}

/** How much of a file the reader looks at. */
export const EXIF_READ_BYTES = 256 * 1024;

const IFD0_TAGS: Readonly<Record<number, keyof ExifSummary>> = { 0x010f: 'make', 0x0110: 'model', 0x0112: 'orientation' };
const EXIF_IFD_POINTER = 0x8769;
const EXIF_TAGS: Readonly<Record<number, keyof ExifSummary>> = {
  0x829a: 'exposure',
  0x829d: 'fnumber',
  0x8827: 'iso',
  0x920a: 'focal',
  0x9003: 'shot',
  0x8822: 'program',
  0x9207: 'metering',
  0x9209: 'flash',
  0xa434: 'lens',
  0x9204: 'ebias',
  0xa002: 'pxw',
  0xa003: 'pxh',
  0xa406: 'sceneType',
};

function typeSize(type: number): number {
  if (type === 3) return 2;
  if (type === 4 || type === 9) return 4;
  if (type === 5 || type === 10) return 8;
  return 1;
}

/** The TIFF block of an APP1 segment, bounded by the segment itself. */
class Tiff {
  constructor(
    private readonly v: DataView,
    private readonly start: number,
    private readonly end: number,
    private readonly le: boolean,
  ) {}

  /** True when `len` bytes at TIFF offset `off` lie inside the block. */
  has(off: number, len: number): boolean {
    return off >= 0 && len >= 0 && this.start + off + len <= this.end;
  }
  u16(off: number): number {
    return this.v.getUint16(this.start + off, this.le);
  }
  u32(off: number): number {
    return this.v.getUint32(this.start + off, this.le);
  }
  i32(off: number): number {
    return this.v.getInt32(this.start + off, this.le);
  }
  byte(off: number): number {
    return this.v.getUint8(this.start + off);
  }
}

type Value = string | number;

/** One 12-byte entry's value, or undefined when it lies outside the block. */
function entryValue(t: Tiff, at: number): Value | undefined {
  const type = t.u16(at + 2);
  const count = t.u32(at + 4);
  const bytes = count * typeSize(type); // a double: no overflow for any 32-bit count
  const off = bytes > 4 ? t.u32(at + 8) : at + 8;
  if (type === 2) {
    if (!t.has(off, bytes)) return undefined;
    // Up to `count` bytes and the first zero: some cameras write no closing zero.
    let s = '';
    for (let k = 0; k < count; k++) {
      const c = t.byte(off + k);
      if (c === 0) break;
      s += String.fromCharCode(c);
    }
    return s.trim();
  }
  if (type === 5 || type === 10) {
    if (!t.has(off, 8)) return undefined;
    const num = type === 5 ? t.u32(off) : t.i32(off);
    const den = type === 5 ? t.u32(off + 4) : t.i32(off + 4);
    return den === 0 ? 0 : num / den;
  }
  if (type === 4) return t.has(off, 4) ? t.u32(off) : undefined;
  return t.has(off, 2) ? t.u16(off) : undefined;
}

/** Reads the wanted tags of the IFD at `ifd`; returns the Exif IFD pointer when it meets one. */
function readIfd(t: Tiff, ifd: number, tags: Readonly<Record<number, keyof ExifSummary>>, out: ExifSummary): number | undefined {
  if (!t.has(ifd, 2)) return undefined;
  const n = t.u16(ifd);
  let pointer: number | undefined;
  for (let k = 0; k < n; k++) {
    const at = ifd + 2 + k * 12;
    if (!t.has(at, 12)) break; // the IFD runs past the data: it ends here
    const tag = t.u16(at);
    if (tag === EXIF_IFD_POINTER) {
      const p = entryValue(t, at);
      if (typeof p === 'number') pointer = p;
      continue;
    }
    const key = tags[tag];
    if (!key) continue;
    const value = entryValue(t, at);
    if (value === undefined) continue; // skipped, the others still count
    (out as Record<string, Value>)[key] = value;
  }
  return pointer;
}

function fromApp1(v: DataView, data: number, end: number): ExifSummary | null {
  // "Exif\0\0", then the TIFF header.
  if (end - data < 14 || v.getUint32(data) !== 0x45786966) return null;
  const tiff = data + 6;
  const le = v.getUint16(tiff) === 0x4949;
  const t = new Tiff(v, tiff, end, le);
  if (t.u16(2) !== 0x002a) return null;
  const out: ExifSummary = {};
  const exifIfd = readIfd(t, t.u32(4), IFD0_TAGS, out);
  if (exifIfd !== undefined) readIfd(t, exifIfd, EXIF_TAGS, out);
  return out;
}

/** The EXIF summary of a JPEG's first bytes, or null when it carries none. */
export function parseExif(bytes: Uint8Array): ExifSummary | null {
  try {
    const v = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    if (v.byteLength < 4 || v.getUint16(0) !== 0xffd8) return null;
    let p = 2;
    while (p + 4 <= v.byteLength) {
      if (v.getUint8(p) !== 0xff) return null;
      const marker = v.getUint8(p + 1);
      if (marker === 0xda) return null;
      const len = v.getUint16(p + 2);
      if (len < 2) return null;
      const end = Math.min(p + 2 + len, v.byteLength);
      // An APP1 that is not Exif (XMP, say) may come first: keep walking past it.
      if (marker === 0xe1) {
        const found = fromApp1(v, p + 4, end);
        if (found) return found;
      }
      p += 2 + len;
    }
    return null;
  } catch {
    return null;
  }
}
