// Crop & Rotate: the panel's content lands here with its own issue.
import type { RailTool } from '../feature';
import { placeholder } from '../placeholder';
import { toast } from '../../studio/ui/toast';

export const croprotTool: RailTool = {
  key: 'croprot',
  place: 'rail',
  en: 'Crop & Rotate',
  vi: 'Cắt & xoay',
  letter: 'C',
  icon: 'i-crop',
  build: () => [placeholder('Cắt khung, xoay và nắn thẳng.')],
  // Cropping is applied by the panel's own rotate and cut buttons.
  apply: () => toast('Dùng nút Xoay / Cắt ở trên', 'ok'),
};
