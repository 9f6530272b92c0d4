// Pet Retouching: the panel's content lands here with its own issue.
import type { RailTool } from '../feature';
import { placeholder } from '../placeholder';

export const petadjTool: RailTool = {
  key: 'petadj',
  place: 'rail',
  label: 'tool.petadj',
  letter: 'P',
  icon: 'i-pet',
  build: () => [placeholder('tool.petadj.note')],
};
