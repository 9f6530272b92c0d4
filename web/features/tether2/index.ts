// Connect to Camera: the panel's content lands here with its own issue.
import type { RailTool } from '../feature';
import { placeholder } from '../placeholder';

export const tether2Tool: RailTool = {
  key: 'tether2',
  place: 'rail',
  en: 'Connect to Camera',
  vi: 'Kết nối máy ảnh',
  letter: 'K',
  icon: 'i-camera',
  build: () => [placeholder('Kết nối điện thoại hoặc thư mục chụp.')],
  group: 'connect',
};
