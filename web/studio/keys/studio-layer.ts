// The studio keyboard layer: culling and viewing keys on single letters and
// digits. It listens before every other handler and stops the keys it
// handles; a key whose feature is not loaded passes through untouched.
import { P } from '../page';
import { invertSel, setRating } from '../library/library';
import { toast } from '../ui/toast';
import { t } from '../../i18n';
import { overlayOpen } from './overlays';
import { isTextField } from './focus';

type Fn = (...args: unknown[]) => unknown;
/** A page function a later feature provides, or null. */
const hook = (name: string): Fn | null => (typeof P[name] === 'function' ? (P[name] as Fn) : null);

const LABELS: Readonly<Record<string, string>> = { '6': 'red', '7': 'yellow', '8': 'green', '9': 'blue', '`': 'none' };
const FLAGS: Readonly<Record<string, string>> = { p: 'pick', x: 'reject' };

/** What a held key shows until it is released: the photo as shot, or the compare view's reference. */
let held: 'original' | 'reference' | null = null;

function hold(what: 'original' | 'reference'): void {
  held = what;
  if (what === 'original') document.body.classList.add('comparing');
  else hook('ztRefShow')?.(true);
}

function release(): void {
  if (held === 'original') document.body.classList.remove('comparing');
  else if (held === 'reference') hook('ztRefShow')?.(false);
  held = null;
}

function toggleFullscreen(): void {
  const full = hook('ztFullscreen');
  if (full) {
    full();
    return;
  }
  const done = document.fullscreenElement ? document.exitFullscreen() : document.documentElement.requestFullscreen();
  done.catch(() => toast(t('keys.fullscreenRefused'), 'err'));
}

/** The action of a plain key (no modifier), or null when the layer leaves the key alone. */
function plainAction(e: KeyboardEvent): (() => void) | null {
  const k = e.key.length === 1 ? e.key.toLowerCase() : e.key;
  if (/^[0-5]$/.test(k)) {
    const n = Number(k);
    const rate = hook('ztRate');
    return () => (rate ? rate(n) : setRating(n));
  }
  if (k in FLAGS) {
    const flag = hook('ztFlag');
    return flag && (() => flag(FLAGS[k]));
  }
  if (k === 'u') {
    const unflag = hook('ztUnflag');
    return unflag && (() => unflag());
  }
  if (k in LABELS) {
    const label = hook('ztLabel');
    return label && (() => label(LABELS[k]));
  }
  if (k === 'y') {
    const compare = hook('ztCompareView');
    return compare && (() => compare());
  }
  if (k === 'f') return toggleFullscreen;
  if (k === '\\') return () => hold('original');
  if (k === ' ') {
    const toggle = hook('ztToggleViewMode');
    if (!toggle) return () => hold('original');
    const holding = hook('ztRefHoldActive');
    if (holding && holding()) return () => hold('reference');
    return () => toggle();
  }
  return null;
}

function commandAction(e: KeyboardEvent): (() => void) | null {
  if (!(e.ctrlKey || e.metaKey) || e.altKey) return null;
  const k = e.key.toLowerCase();
  if (e.shiftKey) return k === 'i' ? invertSel : null;
  const fn = k === 'c' ? hook('ztCopySettings') : k === 'v' ? hook('ztPasteSettings') : null;
  return fn && (() => fn());
}

function onKeyDown(e: KeyboardEvent): void {
  if (isTextField(e.target) || overlayOpen()) return;
  const act = e.ctrlKey || e.metaKey || e.altKey ? commandAction(e) : plainAction(e);
  if (!act) return;
  e.preventDefault();
  e.stopPropagation();
  if (!e.repeat) act();
}

function onKeyUp(e: KeyboardEvent): void {
  if (held && (e.key === '\\' || e.key === ' ')) release();
}

export function installStudioLayer(): void {
  window.addEventListener('keydown', onKeyDown, true);
  window.addEventListener('keyup', onKeyUp, true);
  window.addEventListener('blur', release);
}
