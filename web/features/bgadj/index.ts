// Background Adjustments: the panel's content lands here with its own issue.
import type { RailTool } from '../feature';
import { placeholder } from '../placeholder';

export const bgadjTool: RailTool = {
  key: 'bgadj',
  place: 'rail',
  label: 'tool.bgadj',
  letter: 'B',
  icon: 'i-bg',
  build: () => [placeholder('tool.bgadj.note')],
};
