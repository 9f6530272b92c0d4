// Connect to Camera: the panel's content lands here with its own issue.
import type { RailTool } from '../feature';
import { placeholder } from '../placeholder';

export const tether2Tool: RailTool = {
  key: 'tether2',
  place: 'rail',
  label: 'tool.tether2',
  letter: 'K',
  icon: 'i-camera',
  build: () => [placeholder('tool.tether2.note')],
  group: 'connect',
};
