// The Export dialog and the single-photo export it runs (also Ctrl+S and the
// native menu, with the dialog's current choices and no dialog).
import { S, cur } from '../state';
import { h } from '../ui/dom';
import { toast } from '../ui/toast';
import { t } from '../../i18n';
import { handOver, markExported } from './handover';
import { kindOf, stem } from './names';
import { renderPhoto, withinLimit, type Format } from './render';
import { addJob, finishJob } from './queue';
import { MARKETS, exportMarket, exportZip } from './zip-export';

let _exportFmt: Format = 'png';
let zipAll = false;
let stamp = false;
let back: HTMLElement | null = null;

export function setExportFmt(fmt: string): void {
  if (fmt !== 'png' && fmt !== 'jpg') return;
  _exportFmt = fmt;
  back?.querySelectorAll<HTMLElement>('[data-fmt]').forEach((b) => b.classList.toggle('on', b.dataset.fmt === fmt));
}

function onKey(e: KeyboardEvent): void {
  if (e.key === 'Escape') closeExportModal();
  else if (e.key === 'Enter' && !(e.target instanceof HTMLButtonElement)) void confirmExport();
  else return;
  e.preventDefault();
  e.stopPropagation();
}

function switchRow(id: string, label: string, on: boolean, set: (v: boolean) => void): HTMLElement {
  const box = h('input', { type: 'checkbox', id });
  box.checked = on;
  box.addEventListener('change', () => set(box.checked));
  return h('label', { class: 'switch-row xd-switch', for: id }, box, h('span', { text: label }));
}

function build(): HTMLElement {
  const fmt = h(
    'div',
    { class: 'seg xd-fmt' },
    ...(['png', 'jpg'] as const).map((f) => h('button', { type: 'button', class: f === _exportFmt ? 'on' : '', dataset: { fmt: f }, text: f.toUpperCase(), onclick: () => setExportFmt(f) })),
  );
  const markets = h(
    'div',
    { class: 'xd-markets' },
    ...MARKETS.map((m) =>
      h('button', {
        type: 'button',
        class: 'xd-market',
        dataset: { market: m.name },
        text: t(m.label),
        onclick: () => {
          closeExportModal();
          void exportMarket(m.name, m.size, zipAll);
        },
      }),
    ),
  );
  const box = h(
    'div',
    { class: 'xd-box' },
    h('div', { class: 'xd-head' }, h('h3', { text: t('export.title') }), h('button', { class: 'zt-x', type: 'button', 'aria-label': t('dialog.cancel'), onclick: closeExportModal }, '✕')),
    h('div', { class: 'xd-label', text: t('export.format') }),
    fmt,
    switchRow('xdStamp', t('export.stamp'), false, (v) => (stamp = v)),
    h('div', { class: 'xd-label', text: t('export.markets') }),
    markets,
    switchRow('xdZipAll', t('export.zipAll'), zipAll, (v) => (zipAll = v)),
    h(
      'div',
      { class: 'ui-modal-btns' },
      h('button', { class: 'btn', type: 'button', dataset: { x: 'cancel' }, text: t('export.cancel'), onclick: closeExportModal }),
      h('button', { class: 'btn primary', type: 'button', dataset: { x: 'go' }, text: t('export.go'), onclick: () => void confirmExport() }),
    ),
  );
  // ui-modal-back: the page's keys stand aside while the dialog shows.
  const b = h('div', { id: 'exportModal', class: 'ui-modal-back xd-back', role: 'dialog', 'aria-modal': 'true' }, box);
  b.addEventListener('click', (e) => e.target === b && closeExportModal());
  return b;
}

/** Opens the Export dialog for the open photo; nothing without one. The name stamp starts off each time. */
export function exportImg(): void {
  if (!cur() || back) return;
  stamp = false;
  back = build();
  document.body.append(back);
  document.addEventListener('keydown', onKey, true);
  back.querySelector<HTMLElement>('[data-x="go"]')?.focus();
}

export function closeExportModal(): void {
  document.removeEventListener('keydown', onKey, true);
  back?.remove();
  back = null;
}

/** Exports the open photo with the dialog's choices, or the view as a ZIP when the whole-set switch is on. */
export async function confirmExport(): Promise<void> {
  const im = cur();
  if (!im) {
    toast(t('photo.chooseFirst'), 'err');
    return;
  }
  closeExportModal();
  if (zipAll) {
    await exportZip();
    return;
  }
  const fmt = _exportFmt;
  const base = 'pervia_' + stem(im.name || '');
  const job = addJob(im.name, fmt);
  try {
    const current = im.blob || im.file;
    if (fmt === 'png' && !stamp && (await kindOf(current)) === 'png') {
      // An unedited PNG leaves byte for byte as it came.
      handOver(current, base + '.png');
      toast(t('export.donePng'), 'ok');
    } else {
      const out = await withinLimit(renderPhoto(current, fmt, stamp));
      handOver(out, base + '.' + fmt);
      toast(t('export.done', { fmt: fmt.toUpperCase() }), 'ok');
    }
    if (S.lib.includes(im)) markExported([im]);
    finishJob(job);
  } catch (e) {
    const why = e instanceof Error && e.message ? e.message : t('export.badImage');
    toast(t('export.failed', { why }), 'err');
    finishJob(job, why);
  }
}

/** The dialog is showing (tests and the keyboard map ask). */
export function exportModalOpen(): boolean {
  return !!back;
}
