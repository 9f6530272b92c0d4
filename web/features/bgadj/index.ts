// Background Adjustments: the panel's content lands here with its own issue.
import type { RailTool } from '../feature';
import { placeholder } from '../placeholder';

export const bgadjTool: RailTool = {
  key: 'bgadj',
  place: 'rail',
  en: 'Background Adjustments',
  vi: 'Chỉnh nền',
  letter: 'B',
  icon: 'i-bg',
  build: () => [placeholder('Tách nền, thay nền và làm mờ hậu cảnh.')],
};
