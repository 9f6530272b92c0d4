// Masking: the panel's content lands here with its own issue.
import type { RailTool } from '../feature';
import { placeholder } from '../placeholder';

export const maskingTool: RailTool = {
  key: 'masking',
  place: 'rail',
  label: 'tool.masking',
  letter: 'M',
  icon: 'i-mask',
  build: () => [placeholder('tool.masking.note')],
};
