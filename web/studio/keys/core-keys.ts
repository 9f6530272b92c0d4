// Keys of the studio core: redo, keyboard help, export, the before/after
// split, the viewer's zoom, and Escape for the drawers. The zoom and help
// chords are the native menu's accelerators in the app; in a browser the page
// answers them itself.
import { P } from '../page';
import { redo } from '../history/navigate';
import { resetZoom, zoomBy, ztZoomActual } from '../frame/zoom';
import { overlayOpen } from './overlays';
import { isTextField } from './focus';

type Fn = () => unknown;
const hook = (name: string): Fn | null => (typeof P[name] === 'function' ? (P[name] as Fn) : null);

function toggleKeyboardHelp(): void {
  hook('toggleKbHelp')?.();
}

/** The action of a key with Ctrl or Cmd held, or null. */
function chord(e: KeyboardEvent): Fn | null {
  if (!(e.ctrlKey || e.metaKey)) return null;
  if (e.altKey) {
    if (e.shiftKey) return null;
    if (e.code === 'Digit0' || e.code === 'Numpad0') return () => ztZoomActual() || resetZoom();
    if (e.code === 'Digit1' || e.code === 'Numpad1') return resetZoom;
    return null;
  }
  if (e.key === '+' || e.key === '=' || e.code === 'NumpadAdd') return () => zoomBy(1.25);
  if (e.key === '-' || e.code === 'NumpadSubtract') return () => zoomBy(0.8);
  if (e.key === '/' && !e.shiftKey) return toggleKeyboardHelp;
  if (e.key.toLowerCase() === 'y' && !e.shiftKey) return redo;
  return null;
}

function plain(e: KeyboardEvent): Fn | null {
  if (e.ctrlKey || e.metaKey || e.altKey) return null;
  if (e.key === '?') return toggleKeyboardHelp;
  switch (e.key.toLowerCase()) {
    case 'e':
      return hook('exportImg');
    case 'c':
      return hook('baToggle');
    case 'g':
      return resetZoom;
    default:
      return null;
  }
}

function onKey(e: KeyboardEvent): void {
  if (e.defaultPrevented || isTextField(e.target)) return;
  if (e.key === 'Escape') {
    document.body.classList.remove('drawer-left', 'drawer-right');
    return;
  }
  const act = chord(e) ?? plain(e);
  if (!act) return;
  // The keyboard help toggles over itself; every other key waits for open dialogs.
  if (act !== toggleKeyboardHelp && overlayOpen()) return;
  if (act === toggleKeyboardHelp && overlayOpen() && !overlayOpen('kbHelp')) return;
  e.preventDefault();
  if (!e.repeat || act === redo) act();
}

export function installCoreKeys(): void {
  document.addEventListener('keydown', onKey);
}
