// Pet Retouching: the panel's content lands here with its own issue.
import type { RailTool } from '../feature';
import { placeholder } from '../placeholder';

export const petadjTool: RailTool = {
  key: 'petadj',
  place: 'rail',
  en: 'Pet Retouching',
  vi: 'Chỉnh thú cưng',
  letter: 'P',
  icon: 'i-pet',
  build: () => [placeholder('Mắt và màu lông thú cưng.')],
};
