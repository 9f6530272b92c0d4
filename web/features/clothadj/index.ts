// Clothes & Accessories Adjustments: the panel's content lands here with its own issue.
import type { RailTool } from '../feature';
import { placeholder } from '../placeholder';

export const clothadjTool: RailTool = {
  key: 'clothadj',
  place: 'rail',
  label: 'tool.clothadj',
  letter: 'D',
  icon: 'i-cloth',
  build: () => [placeholder('tool.clothadj.note')],
};
