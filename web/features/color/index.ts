// Color Adjustments: the panel's content lands here with its own issue.
import type { RailTool } from '../feature';
import { placeholder } from '../placeholder';

export const colorTool: RailTool = {
  key: 'color',
  place: 'rail',
  label: 'tool.color',
  letter: 'E',
  icon: 'i-color',
  build: () => [placeholder('tool.color.note')],
};
