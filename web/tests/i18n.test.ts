import { readFileSync, readdirSync, statSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterEach, describe, expect, it, vi as mock } from 'vitest';
import { fill, markupText, t, tEn } from '../i18n';
import { en } from '../i18n/en';
import { vi } from '../i18n/vi';

const web = path.join(path.dirname(fileURLToPath(import.meta.url)), '..');
const slots = (text: string): string[] => [...text.matchAll(/\{(\w+)\}/g)].map((m) => m[1]!).sort();

function withLang(lang: string | null): void {
  mock.stubGlobal('window', { localStorage: { getItem: (k: string) => (k === 'pervia_lang' ? lang : null) } });
}

afterEach(() => {
  mock.unstubAllGlobals();
});

describe('the tables', () => {
  it('an English text only uses values its Vietnamese text is given', () => {
    const bad = Object.entries(en).filter(([k, text]) => slots(text).some((s) => !slots(vi[k as keyof typeof vi]).includes(s)));
    expect(bad).toEqual([]);
  });

  it('every key is used by the page (sources and markup)', () => {
    const files: string[] = [];
    const walk = (dir: string): void => {
      for (const name of readdirSync(dir)) {
        const p = path.join(dir, name);
        if (statSync(p).isDirectory()) walk(p);
        else if (/\.(ts|html)$/.test(name) && !/\.(test|spec)\.ts$/.test(name)) files.push(p);
      }
    };
    for (const dir of ['studio', 'features', 'bridge', 'layers']) {
      try {
        walk(path.join(web, dir));
      } catch {
        /* a folder that does not exist yet */
      }
    }
    const source = files.map((f) => readFileSync(f, 'utf8')).join('\n');
    const unused = Object.keys(vi).filter((k) => !source.includes(`'${k}'`) && !source.includes(`"${k}"`));
    expect(unused).toEqual([]);
  });
});

describe('t', () => {
  it.each([
    { why: 'a text without values', key: 'library.purged', vars: undefined, want: 'Đã xoá vĩnh viễn' },
    { why: 'one value', key: 'library.imported', vars: { n: 3 }, want: 'Đã nhập 3 ảnh' },
    { why: 'two values, each in its place', key: 'library.selected', vars: { n: 2, total: 7 }, want: 'Đã chọn 2/7' },
    { why: 'a value holding braces is not expanded again', key: 'chain.stepSkipped', vars: { step: '{reason}', reason: 'x' }, want: 'Bỏ qua bước {reason} — x' },
  ])('$why', ({ key, vars, want }) => {
    withLang('vi');
    expect((t as (k: string, v?: object) => string)(key, vars)).toBe(want);
  });

  it('a slot without a value stays visible rather than turning into "undefined"', () => {
    expect(fill('Đã chọn {n}/{total}', { n: 1 })).toBe('Đã chọn 1/{total}');
  });

  it.each([
    { why: 'English base: a pair shows its English', lang: 'en', key: 'tool.color', want: 'Color Adjustments' },
    { why: 'Vietnamese base: a pair shows its Vietnamese', lang: 'vi', key: 'tool.color', want: 'Chỉnh màu' },
    { why: 'no stored language reads as English', lang: null, key: 'menu.resetAll', want: 'Reset All Effects' },
    { why: 'English base: a core message without English stays Vietnamese', lang: 'en', key: 'photo.chooseFirst', want: 'Chọn ảnh trước' },
  ])('$why', ({ lang, key, want }) => {
    withLang(lang);
    expect((t as (k: string) => string)(key)).toBe(want);
  });

  it('tooltips take the English of a pair in either language', () => {
    withLang('vi');
    expect(tEn('dock.history')).toBe('History');
    expect(t('tool.retouch')).toBe('Chỉnh sửa chân dung');
    expect(tEn('tool.retouch')).toBe('Portrait Retouching');
  });

  it('markup keys resolve, an unknown one is left to the markup', () => {
    withLang('vi');
    expect(markupText('menu.importFolder')).toBe('Nhập thư mục');
    expect(markupText('menu.nope')).toBeNull();
    expect(markupText('toString')).toBeNull();
  });
});
