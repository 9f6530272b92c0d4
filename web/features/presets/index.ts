// The dock's Presets panel: the preset lists land here with their own issue.
import type { DockPanel } from '../feature';
import { h } from '../../studio/ui/dom';
import { t } from '../../i18n';

export const presetsDock: DockPanel = {
  key: 'presets',
  place: 'dock',
  label: 'dock.presets',
  icon: 'i-presets',
  size: { w: 268, h: 560 },
  build: () => [h('div', { class: 'hist-empty' }, t('dock.presets.none'))],
};
