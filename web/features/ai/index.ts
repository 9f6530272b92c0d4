// AI Color Adjustments: the panel's content lands here with its own issue.
import type { RailTool } from '../feature';
import { placeholder } from '../placeholder';

export const aiTool: RailTool = {
  key: 'ai',
  place: 'rail',
  en: 'AI Color Adjustments',
  vi: 'Chỉnh màu AI',
  letter: 'A',
  icon: 'i-ai',
  build: () => [placeholder('Điều chỉnh màu bằng AI cho ảnh đang mở.')],
};
