// When a photo's settings are taken and restored: on leaving a photo, on
// opening one, and per history step (the named part only).
import { cur } from '../state';
import type { NamedPart } from '../types';
import { toast } from '../ui/toast';
import { t } from '../../i18n';
import { emit } from '../hooks';
import { applyLoose, applyNamed, applyPanels, applyPortrait, collectLoose, collectNamed, collectPanels, collectPortrait } from './snapshot';

const errText = (e: unknown): string => (e instanceof Error ? e.message : String(e));

/** Runs one part; a failing part is skipped so the others still run. */
function part(what: string, fn: () => void, userMsg?: 'settings.saveFailed' | 'settings.restoreFailed'): void {
  try {
    fn();
  } catch (e) {
    console.warn('[Norvan] settings ' + what + ' failed', e);
    if (userMsg) toast(t(userMsg, { error: errText(e) }), 'err');
  }
}

export function _miscCollectAll(): NamedPart {
  return collectNamed();
}

export function _miscApplyAll(p: NamedPart | null): void {
  applyNamed(p);
  regate();
}

export function _miscSaveCurrent(): void {
  const im = cur();
  if (!im) return;
  part('named', () => (im.miscVals = collectNamed()));
  part('panels', () => (im._allVals = collectPanels()), 'settings.saveFailed');
  part('loose', () => (im._allVals2 = collectLoose()));
  part('portrait', () => (im._ptVals = collectPortrait()));
  emit('libraryChanged');
}

export function _miscSyncPanelFromImage(): void {
  const im = cur();
  if (!im) {
    part('named', () => applyNamed(null));
    regate();
    return;
  }
  part('named', () => applyNamed(im.miscVals ?? null));
  if (im._ptVals) part('portrait', () => applyPortrait(im._ptVals!));
  part('panels', () => applyPanels(im._allVals ?? null), 'settings.restoreFailed');
  part('loose', () => applyLoose(im._allVals2 ?? null));
  regate();
}

/** Features re-evaluate their parent/child locks after values were restored. */
function regate(): void {
  emit('settingsRestored');
}
