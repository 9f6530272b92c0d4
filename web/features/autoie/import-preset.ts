// The auto-import preset: photos a watched-folder scan brings in are run
// through one studio retouch preset (skin on the server, then its colour), one
// photo at a time, while auto import is on. A scan that lands during a run is
// left as imported rather than queued behind it.
import { _cfetch } from '../../studio/history/call';
import { commitBlob } from '../../studio/history/history';
import { S } from '../../studio/state';
import type { ImageRecord } from '../../studio/types';
import { h } from '../../studio/ui/dom';
import { toast } from '../../studio/ui/toast';
import { t } from '../../i18n';
import { onWatchImport, watchRunning } from '../../studio/export/watch';
import { loadStudioPresets, type StudioPreset } from '../presets/apply';

let presets: StudioPreset[] = [];
let running = false;

const labelOf = (p: StudioPreset): string => p.label || p.name || p.id;

function form(blob: Blob, fields: Record<string, string>): FormData {
  const f = new FormData();
  f.append('file', blob, 'image.png');
  for (const [k, v] of Object.entries(fields)) f.append(k, v);
  return f;
}

/** One photo through the preset: false when the server did not answer the skin step. */
async function processOne(im: ImageRecord, p: StudioPreset): Promise<boolean> {
  const pr = p.params ?? {};
  const skin = await _cfetch(
    '/retouch',
    form(im.hist[im.hi]!, { amount: (pr.amount ?? 0.7).toFixed(2), radius: '6', mode: 'classic', smooth: (pr.porcelain ?? 0.3).toFixed(2) }),
  );
  if (!skin || !S.lib.includes(im)) return false;
  commitBlob(im, skin);
  const temperature = Math.round(pr.temp ?? 0);
  const tint = Math.round(pr.tint ?? 0);
  const contrast = Math.round(pr.contrast ?? 0);
  if (temperature || tint || contrast) {
    const coloured = await _cfetch('/adjust', form(im.hist[im.hi]!, { temperature: String(temperature), tint: String(tint), contrast: String(contrast) }));
    if (coloured && S.lib.includes(im)) commitBlob(im, coloured);
  }
  return true;
}

/** Runs the chosen preset over the photos one scan added (records taken now, so deletes cannot shift them). */
export async function runImportPreset(added: readonly number[], chosen: string): Promise<void> {
  const p = presets.find((x) => x.id === chosen);
  if (!p || running || !watchRunning()) return;
  const records = added.map((i) => S.lib[i]).filter((r): r is ImageRecord => !!r);
  if (!records.length) return;
  running = true;
  try {
    let done = 0;
    for (const im of records) {
      if (!S.lib.includes(im)) continue;
      if (!(await processOne(im, p))) {
        toast(t('autoie.presetFailed', { label: labelOf(p) }), 'err');
        return;
      }
      done++;
    }
    toast(t('autoie.presetApplied', { label: labelOf(p), n: done }), 'ok');
  } finally {
    running = false;
  }
}

/** Fills the drop-down with the studio presets and runs the chosen one after each scan. */
export function installImportPreset(select: HTMLSelectElement): void {
  void loadStudioPresets().then((list) => {
    presets = list ?? [];
    for (const p of presets) select.append(h('option', { value: p.id, text: labelOf(p) }));
  });
  onWatchImport((added) => {
    if (select.value) void runImportPreset(added, select.value);
  });
}
