// The EXIF reader against exiftool on real camera blocks, and its edge cases.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { describe, expect, test } from 'vitest';
import { EXIF_READ_BYTES, parseExif, type ExifSummary } from '../studio/exif/parse';
import { exifTexts, shutterText } from '../studio/exif/show';
import { ascii, exifApp1, jpeg, rational, segment, short, tiff } from './support/exif-build';

// Real camera EXIF blocks (both byte orders) and three corrupt files from Debian's
// golang-github-rwcarlsen-goexif-dev (BSD-2-clause), installed by scripts/install-deps.
const GOEXIF = '/usr/share/gocode/src/github.com/rwcarlsen/goexif/exif';

/** The sample's segments before the scan, put in front of a small real JPEG so exiftool reads it too. */
function wrapSample(sample: Buffer, base: Buffer): Buffer {
  const keep: Buffer[] = [];
  let p = 2;
  while (p + 4 <= sample.length && sample[p] === 0xff && sample[p + 1] !== 0xda) {
    const end = p + 2 + sample.readUInt16BE(p + 2);
    if (end > sample.length) break;
    if (sample[p + 1] !== 0xd8) keep.push(sample.subarray(p, end));
    p = end;
  }
  return Buffer.concat([base.subarray(0, 2), ...keep, base.subarray(2)]);
}

const FIELDS: [keyof ExifSummary, string][] = [
  ['make', 'IFD0:Make'],
  ['model', 'IFD0:Model'],
  ['orientation', 'IFD0:Orientation'],
  ['exposure', 'ExifIFD:ExposureTime'],
  ['fnumber', 'ExifIFD:FNumber'],
  ['iso', 'ExifIFD:ISO'],
  ['focal', 'ExifIFD:FocalLength'],
  ['shot', 'ExifIFD:DateTimeOriginal'],
  ['program', 'ExifIFD:ExposureProgram'],
  ['metering', 'ExifIFD:MeteringMode'],
  ['flash', 'ExifIFD:Flash'],
  ['lens', 'ExifIFD:LensModel'],
  ['ebias', 'ExifIFD:ExposureCompensation'],
  ['pxw', 'ExifIFD:ExifImageWidth'],
  ['pxh', 'ExifIFD:ExifImageHeight'],
  ['sceneType', 'ExifIFD:SceneCaptureType'],
];

describe('EXIF of real camera files equals exiftool -n', () => {
  const samples = fs.existsSync(GOEXIF)
    ? fs.readdirSync(path.join(GOEXIF, 'samples')).filter((f) => f.endsWith('.jpg')).sort().map((f) => path.join(GOEXIF, 'samples', f))
    : [];
  // Both byte orders: every fourth sample, plus a whole camera file.
  const picked = [...samples.filter((_, i) => i % 4 === 0), path.join(GOEXIF, 'sample1.jpg')];
  const base = fs.existsSync(GOEXIF) ? execFileSync('convert', ['-size', '8x8', 'xc:gray', 'jpg:-']) : Buffer.alloc(0);
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'exif-'));

  test.skipIf(!samples.length)('both byte orders are among the samples', () => {
    const orders = new Set(picked.map((f) => wrapSample(fs.readFileSync(f), base).subarray(0, 64).includes(Buffer.from('MM\0*')) ? 'MM' : 'II'));
    expect([...orders].sort()).toEqual(['II', 'MM']);
  });

  test.skipIf(!samples.length).each(picked.map((f) => [path.basename(f), f]))('%s', (_name, file) => {
    const wrapped = wrapSample(fs.readFileSync(file), base);
    const tmp = path.join(dir, path.basename(file));
    fs.writeFileSync(tmp, wrapped);
    const tool = JSON.parse(execFileSync('exiftool', ['-j', '-n', '-G1', ...FIELDS.map(([, t]) => '-' + t), tmp], { encoding: 'utf8' }))[0] as Record<string, unknown>;
    const ours = parseExif(new Uint8Array(wrapped.subarray(0, EXIF_READ_BYTES)));
    expect(ours).not.toBeNull();
    for (const [key, tag] of FIELDS) {
      const want = tool[tag];
      const got = ours![key];
      if (want === undefined) continue; // a tag exiftool found elsewhere than where the reader looks
      if (typeof want === 'number') expect(got, key).toBeCloseTo(want, 6);
      else expect(String(got).trim(), key).toBe(String(want).trim());
    }
  });
});

describe('EXIF reader edge cases', () => {
  const bothOrders = [true, false];

  test.each(bothOrders)('little-endian %s: the listed tags and types', (le) => {
    const bytes = jpeg(
      exifApp1(
        tiff(
          [ascii(0x010f, 'Canon'), ascii(0x0110, 'EOS 5D'), short(0x0112, 6, le)],
          [rational(0x829a, 1, 250, le), rational(0x829d, 28, 10, le), short(0x8827, 400, le), rational(0x9204, -7, 10, le, true), rational(0x920a, 85, 0, le)],
          le,
        ),
      ),
    );
    expect(parseExif(bytes)).toEqual({ make: 'Canon', model: 'EOS 5D', orientation: 6, exposure: 0.004, fnumber: 2.8, iso: 400, ebias: -0.7, focal: 0 });
  });

  test.each([
    ['a PNG file', new Uint8Array([0x89, 0x50, 0x4e, 0x47, 13, 10, 26, 10, 0, 0])],
    ['a JPEG without APP1', jpeg(segment(0xe0, [0x4a, 0x46, 0x49, 0x46, 0]))],
    ['an APP1 after the start of scan', new Uint8Array([0xff, 0xd8, ...segment(0xda, [0]), ...exifApp1(tiff([ascii(0x010f, 'X')], null, true))])],
    ['a marker length below 2', new Uint8Array([0xff, 0xd8, 0xff, 0xe1, 0, 1, 0, 0])],
    ['a zero-byte file', new Uint8Array(0)],
    ['a bad TIFF magic', jpeg(exifApp1([0x49, 0x49, 0x2b, 0, 8, 0, 0, 0, 0, 0]))],
  ])('%s has no EXIF', (_name, bytes) => {
    expect(parseExif(bytes)).toBeNull();
    expect(exifTexts(null).model).toBe('Ảnh không có EXIF');
  });

  test('an XMP APP1 before the Exif one does not hide it', () => {
    const xmp = segment(0xe1, [...Buffer.from('http://ns.adobe.com/xap/1.0/\0<x/>')]);
    expect(parseExif(jpeg(xmp, exifApp1(tiff([ascii(0x010f, 'Nikon')], null, false))))?.make).toBe('Nikon');
  });

  test('a text without a closing zero keeps its last character', () => {
    expect(parseExif(jpeg(exifApp1(tiff([ascii(0x010f, 'HTC', false), ascii(0x0110, 'One  ', true)], null, true))))).toEqual({ make: 'HTC', model: 'One' });
  });

  test('an entry whose value lies beyond the segment is skipped, the others are returned', () => {
    const t = tiff([ascii(0x010f, 'Sony'), ascii(0x0110, 'ILCE-7M3 long model name')], null, true);
    // Point the model's value far past the end of the segment.
    const modelOffsetAt = 8 + 2 + 12 + 8;
    t.splice(modelOffsetAt, 4, 0xf0, 0xff, 0x03, 0x00);
    expect(parseExif(jpeg(exifApp1(t)))).toEqual({ make: 'Sony' });
  });

  test('an IFD that runs past the data ends there', () => {
    const t = tiff([ascii(0x010f, 'Pentax'), short(0x0112, 1, true)], null, true);
    t[8] = 200; // 200 entries claimed
    expect(parseExif(jpeg(exifApp1(t)))).toEqual({ make: 'Pentax', orientation: 1 });
  });

  test.each(['huge_tag_exif.jpg', 'infinite_loop_exif.jpg', 'max_uint32_exif.jpg'])('corrupt %s neither throws nor hangs', (name) => {
    const f = path.join(GOEXIF, 'corrupt', name);
    if (!fs.existsSync(f)) return;
    expect(() => parseExif(new Uint8Array(fs.readFileSync(f)))).not.toThrow();
  });

  test('mutated camera blocks never throw (seeded)', () => {
    const f = path.join(GOEXIF, 'sample1.jpg');
    const seed = fs.existsSync(f) ? new Uint8Array(fs.readFileSync(f).subarray(0, 4096)) : jpeg(exifApp1(tiff([ascii(0x010f, 'X')], [short(0x8827, 100, true)], true)));
    let s = 12345;
    const rnd = (n: number) => ((s = (Math.imul(s, 1103515245) + 12345) >>> 0) % n);
    for (let k = 0; k < 20000; k++) {
      const b = seed.slice(0, 1 + rnd(seed.length));
      for (let m = rnd(8); m >= 0; m--) b[rnd(b.length)] = rnd(256);
      expect(() => parseExif(b)).not.toThrow();
    }
  });
});

describe('EXIF texts', () => {
  test.each([
    [1 / 250, '1/250s'],
    [1 / 3, '0.3s'],
    [0.8, '0.8s'],
    [2, '2.0s'],
    [0, '—'],
    [undefined, '—'],
  ])('shutter %s → %s', (s, want) => expect(shutterText(s)).toBe(want));

  test('a whole summary', () => {
    expect(exifTexts({ make: 'Canon', model: 'R5', fnumber: 2.8, iso: 100, focal: 84.6, program: 3, flash: 16, ebias: 0.3, exposure: 0.002 })).toEqual({
      make: 'Canon', model: 'R5', lens: '—', shutter: '1/500s', aperture: 'f/2.8', iso: 'ISO 100', focal: '85mm', mode: 'Ưu tiên khẩu (A/Av)', flash: 'Không flash', ebias: '+0.3 EV',
    });
    expect(exifTexts({ ebias: -0.7, flash: 1, program: 9 })).toMatchObject({ ebias: '-0.7 EV', flash: 'Có đánh flash', mode: '—', model: '—' });
  });
});
