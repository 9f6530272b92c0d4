import { beforeEach, describe, expect, it } from 'vitest';

// The stores read and write window.localStorage; a map stands in for it, one
// that can be made to refuse writes like a full or blocked storage.
class FakeStorage {
  items = new Map<string, string>();
  refuse = false;
  getItem(k: string): string | null {
    return this.items.get(k) ?? null;
  }
  setItem(k: string, v: string): void {
    if (this.refuse) throw new Error('QuotaExceededError');
    this.items.set(k, v);
  }
  removeItem(k: string): void {
    this.items.delete(k);
  }
}
const storage = new FakeStorage();
(globalThis as unknown as { window: unknown }).window = { localStorage: storage };

const { GROUPS_KEY, PRESETS_KEY, findPreset, getGroups, getPresets, lightOf, saveGroups, savePresets, untitledName } = await import('../features/presets/store');
const { readSync } = await import('../studio/batch/settings');
const { batchReport } = await import('../studio/batch/report');

const full = (name: string, ts: string) => ({ name, group: 'Cưới', ptype: 'portrait' as const, nhom: ['portrait'], con: {}, look: { portrait: { r: { 's-smooth': ['40', null] as [string, null] }, c: {} } }, vals: lightOf(undefined), ts });
const sideKeys = () => [...storage.items.keys()].filter((k) => k.startsWith(PRESETS_KEY + '_unreadable_'));

beforeEach(() => {
  storage.items.clear();
  storage.refuse = false;
});

describe('preset store', () => {
  it.each([
    ['first name', [], 'Untitled Preset(1)'],
    ['next after two', ['Untitled Preset(1)', 'Untitled Preset(2)'], 'Untitled Preset(3)'],
    ['a freed number is used again', ['Untitled Preset(2)', 'Wedding'], 'Untitled Preset(1)'],
  ])('default name: %s', (_why, names, want) => {
    expect(untitledName(names)).toBe(want);
  });

  it('two saved presets read back in creation order with their fields', () => {
    const a = full('A', '2026-12-15T10:00:00.000Z');
    const b = { name: 'Quick', vals: { exposure: '20', contrast: '0' } };
    expect(savePresets([a])).toBe(true);
    expect(savePresets([...getPresets(), b])).toBe(true);
    expect(getPresets()).toEqual([a, b]);
  });

  it.each([
    ['text that is not JSON', '{"name": "Wedding", broken'],
    ['JSON that is not a list', '{"name":"Wedding"}'],
    ['a list with entries that are not presets', '[{"name":"Wedding","vals":{}}, 42, null]'],
  ])('a store holding %s is kept aside before the next save writes over it', (_why, text) => {
    storage.items.set(PRESETS_KEY, text);
    const readable = getPresets();
    expect(savePresets([...readable, { name: 'New', vals: {} }])).toBe(true);
    expect(sideKeys().map((k) => storage.items.get(k))).toEqual([text]);
    expect(getPresets().at(-1)!.name).toBe('New');
    // A second save does not keep the (now readable) store again.
    expect(savePresets(getPresets())).toBe(true);
    expect(sideKeys()).toHaveLength(1);
  });

  it('a write the storage refuses reports failure and leaves the store as it was', () => {
    savePresets([full('A', 't1')]);
    const before = storage.items.get(PRESETS_KEY);
    storage.refuse = true;
    expect(savePresets([full('A', 't1'), full('B', 't2')])).toBe(false);
    expect(saveGroups(['Cưới'])).toBe(false);
    expect(storage.items.get(PRESETS_KEY)).toBe(before);
  });

  it('an entry is found again by name and time after other saves and deletes moved it', () => {
    const a = full('A', 't1');
    const b = full('B', 't2');
    const c = full('B', 't3');
    expect(findPreset([a, b, c], b)).toBe(1);
    expect(findPreset([full('X', 't0'), a, b, c], b)).toBe(2);
    expect(findPreset([a, c], b)).toBe(-1);
  });

  it('groups: unique, 1..20 characters; others are dropped on reading', () => {
    storage.items.set(GROUPS_KEY, JSON.stringify(['Cưới', 'Cưới', '', 'x'.repeat(21), 'Kỷ yếu']));
    expect(getGroups()).toEqual(['Cưới', 'Kỷ yếu']);
  });

  it('the simple values of a layer: the eight light keys, 0 where absent', () => {
    expect(lightOf({ exposure: 12, tint: -3, clarity: 40, _curve: {} })).toEqual({ exposure: 12, contrast: 0, highlights: 0, shadows: 0, temperature: 0, tint: -3, saturation: 0, vibrance: 0 });
  });
});

describe('sync settings and the batch report', () => {
  it('reads over the defaults: garbage and unknown values take the default', () => {
    expect(readSync(null)).toEqual({ maskMode: 'add', nhom: { aicolor: true, color: 'mot-phan', portrait: true, bg: true, cloth: true, pet: true, crop: false } });
    const got = readSync(JSON.stringify({ maskMode: 'replace', nhom: { portrait: false, crop: 'yes', color: true } }));
    expect(got.maskMode).toBe('replace');
    expect(got.nhom).toMatchObject({ portrait: false, crop: false, color: true });
    expect(readSync('{oops').maskMode).toBe('add');
  });

  it.each([
    ['all done', 5, 0, 0, false, 'Đã nâng nét 5 ảnh', 'ok'],
    ['some failed', 4, 1, 0, false, 'nâng nét: 4 ảnh xong, 1 ảnh lỗi', 'err'],
    ['none succeeded', 0, 3, 0, false, 'Không ảnh nào nâng nét được — 3 ảnh lỗi', 'err'],
    ['cancelled', 4, 0, 196, true, 'Đã dừng: 4 ảnh xong, 196 ảnh chưa chạy', 'err'],
    ['cancelled with failures', 3, 1, 196, true, 'Đã dừng: 3 ảnh xong, 196 ảnh chưa chạy, 1 ảnh lỗi', 'err'],
  ])('report: %s', (_why, ok, failed, remaining, cancelled, msg, kind) => {
    storage.items.set('pervia_lang', 'vi');
    expect(batchReport('nâng nét', ok, failed, remaining, cancelled)).toEqual({ msg, kind });
  });
});
