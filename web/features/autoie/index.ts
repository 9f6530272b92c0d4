// Auto Import & Export: the panel's content lands here with its own issue.
import type { RailTool } from '../feature';
import { placeholder } from '../placeholder';

export const autoieTool: RailTool = {
  key: 'autoie',
  place: 'rail',
  en: 'Auto Import & Export',
  vi: 'Tự động nhập & xuất',
  letter: 'F',
  icon: 'i-folder',
  build: () => [placeholder('Thư mục tự nhập và tự xuất.')],
  group: 'connect',
};
