// Color Adjustments: the panel's content lands here with its own issue.
import type { RailTool } from '../feature';
import { placeholder } from '../placeholder';

export const colorTool: RailTool = {
  key: 'color',
  place: 'rail',
  en: 'Color Adjustments',
  vi: 'Chỉnh màu',
  letter: 'E',
  icon: 'i-color',
  build: () => [placeholder('Ánh sáng, màu sắc, đường cong, chi tiết và ống kính.')],
};
