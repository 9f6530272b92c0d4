// The dock's History panel. This is the worked example of a feature module:
// it builds its own markup, subscribes to the page events it cares about and
// publishes nothing itself (publish.ts puts `renderHistory` on window).
import type { DockPanel } from '../feature';
import { h } from '../../studio/ui/dom';
import { toggleDock } from '../../studio/frame/dock';
import { t } from '../../i18n';
import { clearHistoryView, drawHistory } from './list';

let list: HTMLElement | null = null;

/** Redraws the list when its panel is open (a closed panel redraws when opened). */
export function renderHistory(): void {
  const panel = document.getElementById('dock-history');
  if (!list || !panel || panel.hidden) return;
  drawHistory(list);
}

export const historyDock: DockPanel = {
  key: 'history',
  place: 'dock',
  label: 'dock.history',
  icon: 'i-history',
  size: { w: 268, h: 380 },
  head: () => [h('button', { class: 'link', id: 'histClear', onclick: clearHistoryView }, t('dock.history.clear'))],
  build: () => [(list = h('div', { id: 'histList' }))],
  install(ctx) {
    ctx.on('historyChanged', renderHistory);
    // A jump closes the history box.
    ctx.on('historyJumped', () => toggleDock('history', false));
  },
  opened: renderHistory,
};

export { clearHistoryView };
