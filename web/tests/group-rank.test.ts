import { describe, expect, it } from 'vitest';
import { OTHER_RANK, groupRank, orderByRank } from '../features/retouch/group-rank';

describe('portrait panel group order', () => {
  it.each([
    ['Preset chân dung', 5],
    ['Da', 10],
    ['Mịn da', 10],
    ['Blemish removal', 10],
    ['Phông nền studio', 10],
    ['Khuôn mặt', 20],
    ['Face', 20],
    ['Mắt', 30],
    ['Eyes', 30],
    ['Lông mày', 40],
    ['Eyebrows', 40],
    ['Mũi', 50],
    ['Môi & miệng', 60],
    ['Răng', 70],
    ['Tóc', 80],
    ['Hair color', 80],
    ['Vóc dáng', 90],
    ['Body', 90],
    ['Trang điểm', 100],
    ['Makeup', 100],
    ['Deform brush', 110],
    ['Công cụ thủ công', 110],
    ['Repair', 110],
    ['Ánh sáng', OTHER_RANK],
    ['Dáng', 90],
  ])('%s → %i', (title, rank) => {
    expect(groupRank(title)).toBe(rank);
  });

  it('sorts by rank and keeps the order of equal ranks', () => {
    const titles = ['Tóc', 'Khác 1', 'Da', 'Mắt', 'Khác 2', 'Preset', 'Mịn da'];
    expect(orderByRank(titles, (t) => t)).toEqual(['Preset', 'Da', 'Mịn da', 'Mắt', 'Khác 1', 'Khác 2', 'Tóc']);
  });
});
