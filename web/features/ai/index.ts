// AI Color Adjustments: the panel's content lands here with its own issue.
import type { RailTool } from '../feature';
import { placeholder } from '../placeholder';

export const aiTool: RailTool = {
  key: 'ai',
  place: 'rail',
  label: 'tool.ai',
  letter: 'A',
  icon: 'i-ai',
  build: () => [placeholder('tool.ai.note')],
};
