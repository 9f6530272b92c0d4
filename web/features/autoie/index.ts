// Auto Import & Export: the panel's content lands here with its own issue.
import type { RailTool } from '../feature';
import { placeholder } from '../placeholder';

export const autoieTool: RailTool = {
  key: 'autoie',
  place: 'rail',
  label: 'tool.autoie',
  letter: 'F',
  icon: 'i-folder',
  build: () => [placeholder('tool.autoie.note')],
  group: 'connect',
};
