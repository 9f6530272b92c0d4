// Clothes & Accessories Adjustments: the panel's content lands here with its own issue.
import type { RailTool } from '../feature';
import { placeholder } from '../placeholder';

export const clothadjTool: RailTool = {
  key: 'clothadj',
  place: 'rail',
  en: 'Clothes & Accessories Adjustments',
  vi: 'Chỉnh trang phục & phụ kiện',
  letter: 'D',
  icon: 'i-cloth',
  build: () => [placeholder('Màu trang phục và phụ kiện.')],
};
