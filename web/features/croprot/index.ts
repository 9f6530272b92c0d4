// Crop & Rotate: the panel's content lands here with its own issue.
import type { RailTool } from '../feature';
import { placeholder } from '../placeholder';
import { toast } from '../../studio/ui/toast';
import { t } from '../../i18n';

export const croprotTool: RailTool = {
  key: 'croprot',
  place: 'rail',
  label: 'tool.croprot',
  letter: 'C',
  icon: 'i-crop',
  build: () => [placeholder('tool.croprot.note')],
  // Cropping is applied by the panel's own rotate and cut buttons.
  apply: () => toast(t('tool.croprot.useButtons'), 'ok'),
};
