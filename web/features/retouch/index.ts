// Portrait Retouching: the person-category tabs and the stack the portrait
// groups are built into (the groups themselves come with their own issues).
import type { RailTool } from '../feature';
import { placeholder } from '../placeholder';
import { h } from '../../studio/ui/dom';
import { toast } from '../../studio/ui/toast';
import { ZT } from '../../studio/surface';
import { P } from '../../studio/page';
import { CATEGORY_LABELS, pickCategory } from '../../studio/library/viewer';
import { t } from '../../i18n';
import { orderRetouchGroups } from './group-rank';
import { installFx } from './fx';
import { installPortrait } from './portrait';

const CATEGORIES: readonly string[] = ['all', 'female', 'male', 'kids', 'senior'];

export const retouchTool: RailTool = {
  key: 'retouch',
  place: 'rail',
  label: 'tool.retouch',
  letter: 'R',
  icon: 'i-face',
  build: () => [
    h('div', { class: 'cat-tabs', role: 'tablist' }, ...CATEGORIES.map((key, k) => h('button', { class: 'cat-tab' + (k ? '' : ' on'), 'data-cat': key }, t(CATEGORY_LABELS[key]!)))),
    h('div', { id: 'ptStack' }),
    placeholder('tool.retouch.note'),
  ],
  install(ctx) {
    ctx.root.querySelectorAll<HTMLElement>('.cat-tab').forEach((b) => b.addEventListener('click', () => pickCategory(b.dataset.cat!)));
    installFx();
    installPortrait(ctx.root);
  },
  apply() {
    if (typeof ZT.commitFilterPreview === 'function' && ZT.commitFilterPreview()) {
      toast(t('retouch.filterApplied'), 'ok');
      return;
    }
    if (typeof P.runSkinRetouch === 'function') P.runSkinRetouch();
  },
};

/** Entering the panel: its groups take their rank order, and the AI Pro overlay shows again. */
export function enterRetouch(): void {
  orderRetouchGroups();
  if (typeof ZT.showAiProOverlay === 'function') ZT.showAiProOverlay();
}
