// The studio's ZIP writer. Entries are stored, not compressed (photos are
// compressed already), and written as they come: each entry's data goes to
// the sink as the caller's own Blob, so an archive of a hundred large photos
// never sits in one buffer. There are no ZIP64 records: an archive that would
// pass 65,535 entries or 4 GiB is refused before anything of it is handed
// over, rather than written with wrapped counts and offsets.

/** Where the archive's bytes go, in order. */
export interface ZipSink {
  write(part: Uint8Array | Blob): void | Promise<void>;
}

/** CRC-32 of an entry's bytes. */
export type ZipCrc = (data: Blob) => Promise<number>;

export interface ZipEntry {
  name: string;
  data: Blob | Uint8Array;
}

export const ZIP_MAX_ENTRIES = 0xffff;
/** Every offset and size of the archive, the whole archive included, must fit in 32 bits. */
export const ZIP_MAX_BYTES = 0xffffffff;

const LOCAL = 30;
const CENTRAL = 46;
const END = 22;
/** General purpose flag bit 11: the name is UTF-8. */
const UTF8_FLAG = 0x0800;

/** An archive that would break the format's limits; nothing of it was handed over. */
export class ZipLimitError extends Error {
  constructor(readonly limit: 'entries' | 'bytes') {
    super(limit === 'entries' ? 'zip: more than 65535 entries' : 'zip: larger than 4 GiB');
  }
}

/**
 * A name that extracts inside the archive's folder: path separators become
 * "_", and dots, spaces and separators at the start go, so that neither
 * "../x" nor "/etc/x" nor "C:\x" leaves it. Never empty.
 */
export function safeEntryName(name: string): string {
  // eslint-disable-next-line no-control-regex
  let s = name.replace(/[\u0000-\u001f\u007f]/g, '').replace(/[/\\:]/g, '_');
  s = s.replace(/^[._ ]+/, '');
  return s || 'file';
}

interface Central {
  name: Uint8Array;
  flags: number;
  crc: number;
  size: number;
  offset: number;
}

function header(size: number): [Uint8Array, DataView] {
  const b = new Uint8Array(size);
  return [b, new DataView(b.buffer)];
}

export class ZipWriter {
  private readonly entries: Central[] = [];
  private offset = 0;
  private centralSize = 0;
  private finished = false;

  constructor(
    private readonly sink: ZipSink,
    private readonly crc: ZipCrc,
  ) {}

  /** Entries written so far. */
  get count(): number {
    return this.entries.length;
  }

  /** Adds one stored entry under a safe form of `name`; throws ZipLimitError before writing an entry that would not fit. */
  async add(name: string, data: Blob | Uint8Array): Promise<void> {
    if (this.finished) throw new Error('zip: already finished');
    const blob = data instanceof Blob ? data : new Blob([data]);
    const encoded = new TextEncoder().encode(safeEntryName(name));
    if (encoded.length > 0xffff) throw new RangeError('zip: entry name too long');
    if (this.entries.length >= ZIP_MAX_ENTRIES) throw new ZipLimitError('entries');
    // The archive with this entry and the directory so far must still fit whole.
    const after = this.offset + LOCAL + encoded.length + blob.size + this.centralSize + CENTRAL + encoded.length + END;
    if (after > ZIP_MAX_BYTES) throw new ZipLimitError('bytes');
    const crc = (await this.crc(blob)) >>> 0;
    const flags = encoded.some((c) => c > 0x7f) ? UTF8_FLAG : 0;
    const [h, v] = header(LOCAL + encoded.length);
    v.setUint32(0, 0x04034b50, true);
    v.setUint16(4, 20, true);
    v.setUint16(6, flags, true);
    v.setUint16(8, 0, true);
    v.setUint32(14, crc, true);
    v.setUint32(18, blob.size, true);
    v.setUint32(22, blob.size, true);
    v.setUint16(26, encoded.length, true);
    h.set(encoded, LOCAL);
    await this.sink.write(h);
    await this.sink.write(blob);
    this.entries.push({ name: encoded, flags, crc, size: blob.size, offset: this.offset });
    this.offset += h.length + blob.size;
    this.centralSize += CENTRAL + encoded.length;
  }

  /** Writes the central directory and the end record; the archive is complete afterwards. */
  async finish(): Promise<void> {
    if (this.finished) return;
    this.finished = true;
    const [dir, v] = header(this.centralSize + END);
    let at = 0;
    for (const e of this.entries) {
      v.setUint32(at, 0x02014b50, true);
      v.setUint16(at + 4, 20, true);
      v.setUint16(at + 6, 20, true);
      v.setUint16(at + 8, e.flags, true);
      v.setUint32(at + 16, e.crc, true);
      v.setUint32(at + 20, e.size, true);
      v.setUint32(at + 24, e.size, true);
      v.setUint16(at + 28, e.name.length, true);
      v.setUint32(at + 42, e.offset, true);
      dir.set(e.name, at + CENTRAL);
      at += CENTRAL + e.name.length;
    }
    v.setUint32(at, 0x06054b50, true);
    v.setUint16(at + 8, this.entries.length, true);
    v.setUint16(at + 10, this.entries.length, true);
    v.setUint32(at + 12, this.centralSize, true);
    v.setUint32(at + 16, this.offset, true);
    await this.sink.write(dir);
  }
}

/** A sink that keeps the parts for one Blob: the entries' data stay the callers' Blobs, never copied into one buffer. */
export class BlobSink implements ZipSink {
  private readonly parts: (Uint8Array | Blob)[] = [];
  write(part: Uint8Array | Blob): void {
    this.parts.push(part);
  }
  blob(): Blob {
    return new Blob(this.parts, { type: 'application/zip' });
  }
}

/** The archive of `entries`, in order, as one Blob of type "application/zip". */
export async function buildZip(entries: readonly ZipEntry[], crc: ZipCrc): Promise<Blob> {
  const sink = new BlobSink();
  const zip = new ZipWriter(sink, crc);
  for (const e of entries) await zip.add(e.name, e.data);
  await zip.finish();
  return sink.blob();
}
