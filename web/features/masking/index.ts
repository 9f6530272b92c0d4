// Masking: the panel's content lands here with its own issue.
import type { RailTool } from '../feature';
import { placeholder } from '../placeholder';

export const maskingTool: RailTool = {
  key: 'masking',
  place: 'rail',
  en: 'Masking',
  vi: 'Mặt nạ',
  letter: 'M',
  icon: 'i-mask',
  build: () => [placeholder('Mặt nạ và chỉnh cục bộ.')],
};
