// The watched input folder: a scan now and then every `wait` seconds imports
// the photos that appeared since (scan.ts says which), with the settings the
// panel stores.
import { lsGet, lsSet } from '../../bridge/storage';
import { S } from '../state';
import { addImages, select } from '../library/library';
import { toast } from '../ui/toast';
import { t } from '../../i18n';
import { folder, mayUse, pickFolder } from './folders';
import { DEFAULTS, clampWait, scanFolder, type WatchSettings } from './scan';

export { clampWait, type FormatGroup, type WatchSettings } from './scan';

export const SETTINGS_KEY = 'norvan_autoie_v1';


export function loadSettings(): WatchSettings {
  try {
    const v = JSON.parse(lsGet(SETTINGS_KEY) || '{}') as Partial<WatchSettings>;
    return {
      sub: typeof v.sub === 'boolean' ? v.sub : DEFAULTS.sub,
      wait: clampWait(v.wait ?? DEFAULTS.wait),
      integrity: typeof v.integrity === 'boolean' ? v.integrity : DEFAULTS.integrity,
      preview: v.preview === 'Keep Current Image' ? v.preview : DEFAULTS.preview,
      fmt: { ...DEFAULTS.fmt, ...(v.fmt && typeof v.fmt === 'object' ? v.fmt : {}) },
    };
  } catch {
    return { ...DEFAULTS, fmt: { ...DEFAULTS.fmt } };
  }
}

export function saveSettings(s: WatchSettings): void {
  lsSet(SETTINGS_KEY, JSON.stringify(s));
}

/** The watched-folder box: the system picker; a cancelled picker changes nothing. */
export async function afPickIn(): Promise<void> {
  const h = await pickFolder('in');
  if (h) toast(t('watch.inChosen', { name: h.name }), 'ok');
}

// ---- the loop --------------------------------------------------------------------

/** Files taken since the page started; stopping and starting again keeps them. */
const seen = new Set<string>();
let timer = 0;
let running = false;
let scanning = false;
const runListeners: ((on: boolean) => void)[] = [];
/** Photos each scan added, for the auto-import preset when one is chosen. */
const importListeners: ((added: number[]) => void)[] = [];

export function watchRunning(): boolean {
  return running;
}

export function onWatchRun(fn: (on: boolean) => void): void {
  runListeners.push(fn);
}

export function onWatchImport(fn: (added: number[]) => void): void {
  importListeners.push(fn);
}

/** One scan of the watched folder with the stored settings; resolves to the number imported. */
export async function scanOnce(): Promise<number> {
  const dir = folder('in');
  if (!dir || scanning) return 0;
  scanning = true;
  const started = performance.now();
  try {
    if (!(await mayUse(dir, 'read'))) return 0;
    const s = loadSettings();
    const files = await scanFolder(dir, s, seen);
    if (!files.length) return 0;
    const first = S.lib.length;
    const keep = S.active;
    await addImages(files);
    const added = Array.from({ length: S.lib.length - first }, (_, i) => first + i);
    if (s.preview === 'Show Newest Import Image') window.setTimeout(() => S.lib.length && select(S.lib.length - 1), 250);
    else if (keep >= 0 && keep < S.lib.length) select(keep);
    toast(t('watch.imported', { n: files.length }), 'ok');
    for (const fn of importListeners) fn(added);
    return files.length;
  } catch (e) {
    console.warn('[Norvan] auto import scan failed', e);
    return 0;
  } finally {
    scanning = false;
    // Benchmarks read each scan's time (import included) from the timeline.
    performance.measure('norvan-watch-scan', { start: started });
  }
}

function schedule(): void {
  window.clearInterval(timer);
  timer = window.setInterval(() => void scanOnce(), loadSettings().wait * 1000);
}

export function startWatch(): boolean {
  if (!folder('in')) {
    toast(t('watch.noFolder'), 'err');
    return false;
  }
  running = true;
  schedule();
  void scanOnce();
  for (const fn of runListeners) fn(true);
  return true;
}

export function stopWatch(): void {
  window.clearInterval(timer);
  running = false;
  for (const fn of runListeners) fn(false);
}

/** The wait time changed: a running watch takes the new period at once. */
export function waitChanged(): void {
  if (running) schedule();
}
