// Auto Import & Export: the watched input folder (scans, settings, drops on
// its box) and the periodic export into the output folder. The settings are
// the user's, not the photo's: the controls carry no ids, so the per-photo
// settings store leaves them alone.
import type { RailTool } from '../feature';
import { h } from '../../studio/ui/dom';
import { toast } from '../../studio/ui/toast';
import { addImages } from '../../studio/library/library';
import { walk, type Entry } from '../../studio/library/entry';
import { t, type PlainKey } from '../../i18n';
import { folder, onFolderChange } from '../../studio/export/folders';
import { afPickIn, clampWait, loadSettings, onWatchRun, saveSettings, startWatch, stopWatch, waitChanged, watchRunning, type FormatGroup, type WatchSettings } from '../../studio/export/watch';
import { installImportPreset } from './import-preset';
import { autoExportOn, clampEvery, onAutoExport, setAutoExport, setAutoExportPeriod, type Unit } from '../../studio/export/auto-export';

const MAX_FOLDERS = 100;
const GROUPS: readonly FormatGroup[] = ['JPEG', 'RAW', 'TIFF', 'PNG'];

const head = (key: PlainKey): HTMLElement => h('div', { class: 'ai-sec', text: t(key) });

function check(key: PlainKey, on: boolean, set: (v: boolean) => void, data: string): HTMLElement {
  const box = h('input', { type: 'checkbox', dataset: { ai: data } });
  box.checked = on;
  box.addEventListener('change', () => set(box.checked));
  return h('label', { class: 'switch-row ai-check' }, box, h('span', { text: t(key) }));
}

function update(change: (s: WatchSettings) => void): WatchSettings {
  const s = loadSettings();
  change(s);
  saveSettings(s);
  return s;
}

// ---- drops on the watched-folder box: imported once ----------------------------------

async function onDrop(dt: DataTransfer): Promise<void> {
  const entries = Array.from(dt.items)
    .map((it) => it.webkitGetAsEntry?.() as unknown as Entry | null)
    .filter((e): e is Entry => !!e);
  const files: File[] = [];
  const folders = { n: 0, over: false };
  const enter = (): boolean => {
    if (folders.n < MAX_FOLDERS) return !!++folders.n;
    folders.over = true;
    return false;
  };
  for (const e of entries) await walk(e, files, enter);
  if (folders.over) toast(t('watch.dropTooMany'), 'err');
  if (!files.length) {
    toast(t('watch.dropNone'), 'err');
    return;
  }
  await addImages(files);
  if (folders.n) toast(t('watch.dropDone', { n: files.length, folders: folders.n }), 'ok');
}

// ---- the panel -----------------------------------------------------------------------

function build(): Node[] {
  const s = loadSettings();
  const box = h(
    'button',
    { type: 'button', class: 'ai-folder', dataset: { ai: 'in' } },
    h('strong', { class: 'ai-folder-name', text: t('autoie.watched') }),
    h('span', { class: 'ai-folder-hint', text: t('autoie.watchedHint') }),
  );
  const wait = h('input', { type: 'number', min: 1, max: 999, step: 1, class: 'ai-num', dataset: { ai: 'wait' } });
  wait.value = String(s.wait);
  const preset = h('select', { class: 'ai-select', dataset: { ai: 'preset' } }, h('option', { value: '', text: t('autoie.noEffects') }));
  const preview = h(
    'select',
    { class: 'ai-select', dataset: { ai: 'preview' } },
    h('option', { value: 'Show Newest Import Image', text: t('autoie.previewNewest') }),
    h('option', { value: 'Keep Current Image', text: t('autoie.previewKeep') }),
  );
  preview.value = s.preview;
  const formats = h('div', { class: 'ai-formats' }, ...GROUPS.map((g) => check(groupKey(g), s.fmt[g], (v) => update((x) => (x.fmt[g] = v)), 'fmt-' + g)));
  const every = h('input', { type: 'number', min: 1, max: 999, step: 1, class: 'ai-num', dataset: { ai: 'every' }, value: 10 });
  const unit = h('select', { class: 'ai-select', dataset: { ai: 'unit' } }, h('option', { value: 'mins', text: t('autoie.mins') }), h('option', { value: 'hours', text: t('autoie.hours') }));
  return [
    h(
      'div',
      { class: 'ai-panel' },
      head('autoie.importSettings'),
      box,
      check('autoie.sub', s.sub, (v) => update((x) => (x.sub = v)), 'sub'),
      h('label', { class: 'ai-line' }, h('span', { text: t('autoie.wait') }), wait),
      check('autoie.integrity', s.integrity, (v) => update((x) => (x.integrity = v)), 'integrity'),
      h('label', { class: 'ai-line' }, h('span', { text: t('autoie.presets') }), preset),
      h('label', { class: 'ai-line' }, h('span', { text: t('autoie.preview') }), preview),
      h('div', { class: 'ai-line' }, h('span', { text: t('autoie.formats') }), h('button', { type: 'button', class: 'ai-link', dataset: { ai: 'all' }, text: t('autoie.selectAll') })),
      formats,
      h('button', { type: 'button', class: 'btn primary wide', dataset: { ai: 'start' }, disabled: !folder('in'), text: t('autoie.start') }),
      head('autoie.exportSettings'),
      h('div', { class: 'ai-line' }, h('span', { text: t('autoie.every') }), every, unit),
      h(
        'div',
        { class: 'ai-card', role: 'button', tabindex: 0, dataset: { ai: 'card' } },
        h('button', { type: 'button', class: 'zt-x', 'aria-label': t('queue.close'), dataset: { ai: 'hide' } }, '✕'),
        h('strong', { text: t('autoie.fileSettings') }),
        h('span', { class: 'ai-card-hint', text: t('autoie.fileHint') }),
        h('span', { class: 'ai-card-state' }),
      ),
      h('button', { type: 'button', class: 'btn wide', dataset: { ai: 'startExport' }, text: t('autoie.startExport') }),
    ),
  ];
}

function groupKey(g: FormatGroup): PlainKey {
  return g === 'JPEG' ? 'autoie.fmt.jpeg' : g === 'RAW' ? 'autoie.fmt.raw' : g === 'TIFF' ? 'autoie.fmt.tiff' : 'autoie.fmt.png';
}

function install(root: HTMLElement): void {
  const q = <T extends HTMLElement>(k: string): T => root.querySelector<T>(`[data-ai="${k}"]`)!;
  const box = q<HTMLButtonElement>('in');
  const start = q<HTMLButtonElement>('start');
  const showFolder = (): void => {
    const dir = folder('in');
    start.disabled = !dir;
    if (!dir) return;
    box.querySelector('.ai-folder-name')!.textContent = dir.name;
    box.querySelector('.ai-folder-hint')!.textContent = t('watch.watching');
  };
  onFolderChange(() => showFolder());
  showFolder();
  box.addEventListener('click', () => void afPickIn());
  box.addEventListener('dragover', (e) => e.preventDefault());
  box.addEventListener('drop', (e) => {
    e.preventDefault();
    e.stopPropagation();
    if (e.dataTransfer) void onDrop(e.dataTransfer);
  });

  const wait = q<HTMLInputElement>('wait');
  wait.addEventListener('change', () => {
    const n = clampWait(wait.value);
    wait.value = String(n);
    update((x) => (x.wait = n));
    waitChanged();
  });
  q<HTMLSelectElement>('preview').addEventListener('change', (e) => update((x) => (x.preview = (e.target as HTMLSelectElement).value as WatchSettings['preview'])));
  q<HTMLButtonElement>('all').addEventListener('click', () => {
    const all = !GROUPS.every((g) => loadSettings().fmt[g]);
    update((x) => GROUPS.forEach((g) => (x.fmt[g] = all)));
    for (const g of GROUPS) q<HTMLInputElement>('fmt-' + g).checked = all;
    q('all').textContent = t(all ? 'autoie.clearAll' : 'autoie.selectAll');
  });
  start.addEventListener('click', () => (watchRunning() ? stopWatch() : startWatch()));
  installImportPreset(q<HTMLSelectElement>('preset'));
  onWatchRun((on) => {
    start.textContent = t(on ? 'autoie.stop' : 'autoie.start');
    start.classList.toggle('on', on);
  });

  const every = q<HTMLInputElement>('every');
  const unit = q<HTMLSelectElement>('unit');
  const period = (): void => {
    every.value = String(clampEvery(every.value));
    setAutoExportPeriod(Number(every.value), unit.value as Unit);
  };
  every.addEventListener('change', period);
  unit.addEventListener('change', period);
  const card = q('card');
  card.addEventListener('click', (e) => {
    if ((e.target as HTMLElement).closest('[data-ai="hide"]')) {
      card.hidden = true;
      return;
    }
    void setAutoExport(!autoExportOn());
  });
  onAutoExport((on) => {
    card.classList.toggle('on', on);
    card.querySelector('.ai-card-state')!.textContent = on ? t('autoexport.stateOn') : '';
  });
}

export const autoieTool: RailTool = {
  key: 'autoie',
  place: 'rail',
  label: 'tool.autoie',
  letter: 'F',
  icon: 'i-folder',
  build,
  install: (ctx) => install(ctx.root),
  group: 'connect',
};

