// The dock's Masks panel: the mask list lands here with its own issue.
import type { DockPanel } from '../feature';
import { h } from '../../studio/ui/dom';
import { t } from '../../i18n';

export const masksDock: DockPanel = {
  key: 'masks',
  place: 'dock',
  label: 'dock.masks',
  icon: 'i-mask',
  size: { w: 268, h: 420 },
  build: () => [h('div', { class: 'hist-empty' }, t('dock.masks.none'))],
};
