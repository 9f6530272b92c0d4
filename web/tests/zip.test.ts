// The ZIP writer, with the engine's own CRC-32 (engine.wasm loaded in node),
// checked byte by byte and by real readers: Info-ZIP's `unzip -t` and
// Python's zipfile.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { beforeAll, describe, expect, it } from 'vitest';
import { ZIP_MAX_BYTES, ZipLimitError, ZipWriter, buildZip, safeEntryName, type ZipCrc } from '../studio/export/zip';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');

interface CrcExports {
  memory: WebAssembly.Memory;
  _initialize(): void;
  norvan_alloc(n: number): number;
  norvan_crc32(crc: number, p: number, n: number): number;
}
let wasm: CrcExports;

/** The engine's CRC of a blob, as the render worker computes it. */
const engineCrc: ZipCrc = async (blob) => {
  const bytes = new Uint8Array(await blob.arrayBuffer());
  const p = wasm.norvan_alloc(Math.max(1, bytes.length));
  new Uint8Array(wasm.memory.buffer, p, bytes.length).set(bytes);
  return wasm.norvan_crc32(0, p, bytes.length) >>> 0;
};

beforeAll(async () => {
  const file = [path.join(root, 'build-wasm', 'engine.wasm'), path.join(root, 'build', 'web', 'engine.wasm')].find((f) => fs.existsSync(f));
  if (!file) throw new Error('engine.wasm is not built (make build)');
  const { instance } = await WebAssembly.instantiate(fs.readFileSync(file), {});
  wasm = instance.exports as unknown as CrcExports;
  wasm._initialize();
});

const text = (s: string): Uint8Array => new TextEncoder().encode(s);

async function bytesOf(entries: { name: string; data: Uint8Array }[]): Promise<Uint8Array> {
  return new Uint8Array(await (await buildZip(entries, engineCrc)).arrayBuffer());
}

/** What Python's zipfile reads from the archive: names, CRCs, and testzip()'s verdict. */
function pythonReads(zip: Uint8Array): { names: string[]; crcs: number[]; bad: string | null } {
  const file = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'norvan-zip-')), 'a.zip');
  fs.writeFileSync(file, zip);
  const out = execFileSync('python3', ['-c', 'import json,sys,zipfile\nz=zipfile.ZipFile(sys.argv[1])\nprint(json.dumps({"names":z.namelist(),"crcs":[i.CRC for i in z.infolist()],"bad":z.testzip()}))', file], { encoding: 'utf8' });
  if (zip.length > 22) execFileSync('unzip', ['-tqq', file]);
  return JSON.parse(out) as { names: string[]; crcs: number[]; bad: string | null };
}

describe('CRC-32 from the engine', () => {
  it.each([
    { why: 'the check value of the CRC-32 catalogue', data: text('123456789'), want: 0xcbf43926 },
    { why: 'no bytes', data: new Uint8Array(0), want: 0 },
    { why: 'one zero byte', data: new Uint8Array(1), want: 0xd202ef8d },
  ])('$why', async ({ data, want }) => {
    expect(await engineCrc(new Blob([data]))).toBe(want);
  });
});

describe('archives', () => {
  it.each([
    { why: 'an empty archive is the end record alone', entries: [], names: [] },
    { why: 'one entry', entries: [{ name: 'a_1.png', data: text('hello') }], names: ['a_1.png'] },
    { why: 'a Vietnamese name reads back as written', entries: [{ name: 'Cô dâu_1.jpg', data: text('x') }], names: ['Cô dâu_1.jpg'] },
    {
      why: 'names that would leave the folder stay inside it',
      entries: [
        { name: '../../evil.jpg', data: text('1') },
        { name: '/etc/passwd.png', data: text('2') },
        { name: '..\\win.png', data: text('3') },
        { name: 'C:\\x.jpg', data: text('4') },
      ],
      names: ['evil.jpg', 'etc_passwd.png', 'win.png', 'C__x.jpg'],
    },
    { why: 'empty data and a larger entry side by side', entries: [{ name: 'e.png', data: new Uint8Array(0) }, { name: 'big.png', data: new Uint8Array(300_000).map((_, i) => i * 7) }], names: ['e.png', 'big.png'] },
  ])('$why', async ({ entries, names }) => {
    const zip = await bytesOf(entries);
    const read = pythonReads(zip);
    expect(read.names).toEqual(names);
    expect(read.bad).toBeNull();
    const crcs = await Promise.all(entries.map((e) => engineCrc(new Blob([e.data]))));
    expect(read.crcs).toEqual(crcs);
  });

  it('keeps the stored layout: flags 0 for ASCII names, bit 11 only for names with other bytes', async () => {
    const ascii = await bytesOf([{ name: 'b_2.jpg', data: text('abc') }]);
    const view = new DataView(ascii.buffer);
    expect(view.getUint32(0, true)).toBe(0x04034b50);
    expect([view.getUint16(4, true), view.getUint16(6, true), view.getUint16(8, true), view.getUint32(10, true)]).toEqual([20, 0, 0, 0]);
    expect(view.getUint32(14, true)).toBe(await engineCrc(new Blob([text('abc')])));
    expect([view.getUint32(18, true), view.getUint32(22, true), view.getUint16(26, true), view.getUint16(28, true)]).toEqual([3, 3, 7, 0]);
    const cd = 30 + 7 + 3;
    expect(view.getUint32(cd, true)).toBe(0x02014b50);
    expect(view.getUint16(cd + 8, true)).toBe(0);
    expect(view.getUint32(cd + 42, true)).toBe(0);
    expect(ascii.length).toBe(cd + 46 + 7 + 22);

    const utf8 = new DataView((await bytesOf([{ name: 'Cô dâu_1.jpg', data: text('abc') }])).buffer);
    expect(utf8.getUint16(6, true)).toBe(0x0800);
  });

  it('safe names are never empty and never start with a dot', () => {
    expect(['..', '...', '/', ' .x'].map(safeEntryName)).toEqual(['file', 'file', 'file', 'x']);
  });
});

describe('limits: refused before anything is written, never a wrapped count or offset', () => {
  const noCrc: ZipCrc = () => Promise.resolve(0);

  it('the 65,536th entry', async () => {
    const parts: unknown[] = [];
    const zip = new ZipWriter({ write: (p) => void parts.push(p) }, noCrc);
    const empty = new Uint8Array(0);
    for (let i = 0; i < 0xffff; i++) await zip.add('f', empty);
    const written = parts.length;
    await expect(zip.add('f', empty)).rejects.toBeInstanceOf(ZipLimitError);
    expect(parts.length).toBe(written);
  });

  it('an entry that would take the archive past 4 GiB', async () => {
    class Huge extends Blob {
      override get size(): number {
        return ZIP_MAX_BYTES - 100;
      }
    }
    const parts: unknown[] = [];
    const zip = new ZipWriter({ write: (p) => void parts.push(p) }, noCrc);
    await zip.add('small.png', text('ok'));
    await expect(zip.add('huge.png', new Huge([]))).rejects.toMatchObject({ limit: 'bytes' });
    expect(parts.length).toBe(2);
  });
});
