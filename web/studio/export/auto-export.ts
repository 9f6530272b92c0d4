// The periodic export: every N minutes or hours, each edited photo not yet
// written goes to the output folder as "edited_<name>.png". A photo counts
// as written (`_aeXong`) only for the image it had when it was written: any
// later change of its pixels clears the mark, so the next run writes it again.
import { S } from '../state';
import type { ImageRecord } from '../types';
import { on } from '../hooks';
import { toast } from '../ui/toast';
import { t } from '../../i18n';
import { folder, mayUse, pickFolder } from './folders';
import { kindOf, outputName } from './names';
import { renderPhoto, withinLimit } from './render';

export type Unit = 'mins' | 'hours';

/** The image each photo had when it was written. */
const writtenBlob = new WeakMap<ImageRecord, Blob>();
/** Names written in the output folder since the page started, and the photo that wrote each. */
const owners = new Map<string, ImageRecord>();
const nameOf = new WeakMap<ImageRecord, string>();

let timer = 0;
let enabled = false;
let runs = 0;
let ticking = false;
let period = { n: 10, unit: 'mins' as Unit };
const stateListeners: ((on: boolean) => void)[] = [];

export const clampEvery = (n: unknown): number => Math.min(999, Math.max(1, Math.round(Number(n)) || 10));
const unitText = (u: Unit): string => t(u === 'hours' ? 'autoexport.hours' : 'autoexport.mins');

/** Clears the written mark of every photo whose image changed since it was written (a new step, a live edit, an undo). */
export function installWrittenMarks(): void {
  on('libraryChanged', () => {
    for (const im of S.lib) if (im._aeXong && writtenBlob.get(im) !== im.blob) im._aeXong = false;
  });
}

/** Writes one photo to the output folder; false (after saying why) when it could not. */
export async function afExportCurrent(im: ImageRecord): Promise<boolean> {
  const dir = folder('out');
  if (!dir || !(await mayUse(dir, 'readwrite'))) return false;
  try {
    const blob = im.blob || im.file;
    const png = (await kindOf(blob)) === 'png' ? blob : await withinLimit(renderPhoto(blob, 'png', false));
    const index = S.lib.indexOf(im);
    const name = nameOf.get(im) ?? outputName(im, im.name, index < 0 ? 0 : index, owners);
    const fh = await dir.getFileHandle(name, { create: true });
    const w = await fh.createWritable();
    try {
      await w.write(png);
      await w.close();
    } catch (e) {
      await w.abort?.().catch(() => undefined);
      throw e;
    }
    owners.set(name, im);
    nameOf.set(im, name);
    writtenBlob.set(im, blob);
    toast(t('autoexport.saved'), 'ok');
    return true;
  } catch (e) {
    toast(t('autoexport.saveFailed', { why: e instanceof Error ? e.message : String(e) }), 'err');
    return false;
  }
}

/** Chooses the output folder with the system picker; a cancelled picker changes nothing. */
export async function afPickOut(): Promise<void> {
  const h = await pickFolder('out');
  if (h) toast(t('autoexport.outChosen', { name: h.name }), 'ok');
}

/** One tick: every edited photo not yet written, in library order; the first failure switches the export off. */
export async function autoExportTick(): Promise<number> {
  // A run slower than the period must not meet the next one on the same files.
  if (ticking) return 0;
  const due = S.lib.filter((im) => im.edited && !im._aeXong);
  if (!due.length) return 0;
  ticking = true;
  let n = 0;
  try {
    n = await writeAll(due);
  } finally {
    ticking = false;
  }
  if (n) toast(t('autoexport.run', { run: ++runs, n }), 'ok');
  return n;
}

async function writeAll(due: readonly ImageRecord[]): Promise<number> {
  let n = 0;
  for (const im of due) {
    if (!(await afExportCurrent(im))) {
      setAutoExport(false, true);
      toast(t('autoexport.writeFailed'), 'err');
      break;
    }
    im._aeXong = true;
    n++;
  }
  return n;
}

function schedule(): void {
  window.clearInterval(timer);
  const ms = period.n * (period.unit === 'hours' ? 3_600_000 : 60_000);
  timer = window.setInterval(() => void autoExportTick(), ms);
}

export function autoExportOn(): boolean {
  return enabled;
}

export function onAutoExport(fn: (on: boolean) => void): void {
  stateListeners.push(fn);
}

/** Switches the periodic export; switching on without an output folder opens the picker first. */
export async function setAutoExport(onOff: boolean, quiet = false): Promise<boolean> {
  if (!onOff) {
    window.clearInterval(timer);
    const was = enabled;
    enabled = false;
    for (const fn of stateListeners) fn(false);
    if (was && !quiet) toast(t('autoexport.off'), 'ok');
    return false;
  }
  if (!folder('out')) await afPickOut();
  if (!folder('out')) {
    toast(t('autoexport.noOut'), 'err');
    return false;
  }
  enabled = true;
  schedule();
  for (const fn of stateListeners) fn(true);
  toast(t('autoexport.on', { n: period.n, unit: unitText(period.unit) }), 'ok');
  return true;
}

/** A new period: a running export restarts its timer; a stopped one says when it would run. */
export function setAutoExportPeriod(n: number, unit: Unit): void {
  period = { n: clampEvery(n), unit };
  if (enabled) schedule();
  else toast(t('autoexport.willRun', { n: period.n, unit: unitText(unit) }), 'ok');
}
