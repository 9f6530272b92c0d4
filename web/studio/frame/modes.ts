// The two workspace screens and the library rail's panels.
import { S } from '../state';
import { toast } from '../ui/toast';
import { t } from '../../i18n';

export function setMode(m: string, force = false): void {
  const mode = m === 'edit' ? 'edit' : 'library';
  if (mode === 'edit' && S.lib.length === 0 && !force) {
    toast(t('photo.importFirst'), 'err');
    return;
  }
  const leaving = S.mode === 'edit' && mode !== 'edit';
  S.mode = mode;
  document.body.dataset.mode = mode;
  document.getElementById('tabLib')?.classList.toggle('on', mode === 'library');
  document.getElementById('tabEdit')?.classList.toggle('on', mode === 'edit');
  if (leaving) {
    const crop = document.getElementById('cropOverlay');
    if (crop) crop.hidden = true;
  }
}

export const LIB_PANELS = ['smart', 'myspace'] as const;

export function setLibPanel(p: string): void {
  const key = (LIB_PANELS as readonly string[]).includes(p) ? p : 'smart';
  for (const k of LIB_PANELS) {
    const el = document.getElementById('lib-' + k);
    if (el) el.hidden = k !== key;
    document.querySelector(`#libRail [data-lib="${k}"]`)?.classList.toggle('on', k === key);
  }
  document.body.dataset.libPanel = key;
}
