// The dock's Presets panel, the right-panel footer's Save Preset and Sync, and
// the batch bar of the library panel.
import type { DockPanel } from '../feature';
import { h } from '../../studio/ui/dom';
import { t } from '../../i18n';
import { installBatchBar, openSyncSettings, syncBatch } from '../../studio/batch';
import { newPreset, savePreset, startPanel } from './panel';

function footer(): void {
  const foot = document.querySelector('#panel .panel-foot');
  if (!foot || foot.querySelector('.pf-presets')) return;
  foot.prepend(
    h(
      'div',
      { class: 'pf-presets' },
      h('button', { class: 'btn sm', id: 'btnSavePreset', type: 'button', onclick: newPreset }, t('presets.savePreset')),
      h('button', { class: 'btn sm', id: 'btnSync', type: 'button', onclick: () => void syncBatch() }, t('presets.sync')),
      h('button', { class: 'hbtn', id: 'btnSyncSettings', type: 'button', title: t('presets.syncSettings'), onclick: openSyncSettings }, '⚙'),
    ),
  );
}

export const presetsDock: DockPanel = {
  key: 'presets',
  place: 'dock',
  label: 'dock.presets',
  icon: 'i-presets',
  size: { w: 268, h: 560 },
  build: () => [h('div', { class: 'pv', id: 'presetsPanel' })],
  // The dock's "+" is the quick save; the panel's own "+" opens the New Preset dialog.
  head: () => [h('button', { class: 'x pv-quick', type: 'button', title: t('presets.add'), onclick: () => void savePreset() }, '+')],
  install() {
    startPanel();
    footer();
    installBatchBar();
  },
};
