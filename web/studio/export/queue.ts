// The Export queue: single-photo exports, newest first. Finished and failed
// jobs survive restarts in local storage (at most 60); running ones never do.
import { lsGet, lsSet } from '../../bridge/storage';
import { h } from '../ui/dom';
import { t } from '../../i18n';

export const QUEUE_KEY = 'norvik_hangdoi';
export const QUEUE_KEEP = 60;

export type JobState = 'dang' | 'xong' | 'loi';

export interface Job {
  id: string;
  ten: string;
  dinhDang: string;
  trangThai: JobState;
  luc: string;
  loi?: string;
}

let jobs: Job[] = [];
let seq = 0;
let redraw: () => void = () => undefined;

function clock(d = new Date()): string {
  return String(d.getHours()).padStart(2, '0') + ':' + String(d.getMinutes()).padStart(2, '0');
}

/** Stored jobs that still look like jobs; anything else in the key is dropped. */
export function parseJobs(text: string | null): Job[] {
  try {
    const v: unknown = JSON.parse(text || '[]');
    if (!Array.isArray(v)) return [];
    return v
      .filter((j): j is Job => !!j && typeof j === 'object' && typeof j.id === 'string' && typeof j.ten === 'string' && (j.trangThai === 'xong' || j.trangThai === 'loi'))
      .slice(0, QUEUE_KEEP);
  } catch {
    return [];
  }
}

/** The finished jobs to store: newest first, at most QUEUE_KEEP. */
export function storedJobs(list: readonly Job[]): Job[] {
  return list.filter((j) => j.trangThai !== 'dang').slice(0, QUEUE_KEEP);
}

export function loadQueue(): void {
  jobs = parseJobs(lsGet(QUEUE_KEY));
}

export function addJob(name: string, format: string): string {
  const id = `x${Date.now().toString(36)}${(++seq).toString(36)}`;
  jobs.unshift({ id, ten: name || t('queue.untitled'), dinhDang: format.toUpperCase(), trangThai: 'dang', luc: clock() });
  redraw();
  return id;
}

export function finishJob(id: string, error?: string): void {
  const j = jobs.find((x) => x.id === id);
  if (!j) return;
  j.trangThai = error === undefined ? 'xong' : 'loi';
  j.luc = clock();
  if (error !== undefined) j.loi = error.slice(0, 90);
  // Newest change first: the finished job moves to the top.
  jobs = [j, ...jobs.filter((x) => x !== j)];
  lsSet(QUEUE_KEY, JSON.stringify(storedJobs(jobs)));
  redraw();
}

// ---- the window -------------------------------------------------------------------

let back: HTMLElement | null = null;
let tab: 'run' | 'done' = 'run';

const CAMERA =
  '<svg viewBox="0 0 64 48" width="64" height="48" fill="none" stroke="currentColor" stroke-width="2"><rect x="4" y="12" width="56" height="32" rx="5"/><path d="M22 12l4-7h12l4 7"/><circle cx="32" cy="28" r="9"/></svg>';

function row(j: Job): HTMLElement {
  const meta = j.dinhDang + ' · ' + (j.trangThai === 'loi' ? j.loi || '' : j.luc);
  const state = j.trangThai === 'dang' ? t('queue.exporting') : j.trangThai === 'loi' ? t('queue.failed') : t('queue.done');
  return h(
    'div',
    { class: 'xq-row ' + j.trangThai, dataset: { job: j.id } },
    h('div', { class: 'xq-name', text: j.ten }),
    h('div', { class: 'xq-meta', text: meta }),
    j.trangThai === 'dang' ? h('div', { class: 'xq-bar' }, h('span')) : null,
    h('div', { class: 'xq-state', text: state }),
  );
}

function render(): void {
  if (!back) return;
  const list = back.querySelector('.xq-list')!;
  back.querySelectorAll<HTMLElement>('[data-tab]').forEach((b) => b.classList.toggle('on', b.dataset.tab === tab));
  const shown = jobs.filter((j) => (tab === 'run' ? j.trangThai === 'dang' : j.trangThai !== 'dang'));
  list.replaceChildren(...(shown.length ? shown.map(row) : [h('div', { class: 'xq-empty' }, h('div', { class: 'xq-cam' }), h('div', { text: t('queue.empty') }))]));
  const cam = list.querySelector('.xq-cam');
  if (cam) cam.innerHTML = CAMERA;
}

function onKey(e: KeyboardEvent): void {
  if (e.key !== 'Escape') return;
  e.preventDefault();
  e.stopPropagation();
  closeExportQueue();
}

export function exportQueueOpen(): boolean {
  return !!back;
}

export function openExportQueue(): void {
  if (back) return;
  const x = h('button', { class: 'zt-x', type: 'button', title: t('queue.close'), 'aria-label': t('queue.close'), onclick: closeExportQueue }, '✕');
  const tabs = h(
    'div',
    { class: 'seg xq-tabs' },
    h('button', { type: 'button', dataset: { tab: 'run' }, text: t('queue.tabRunning'), onclick: () => ((tab = 'run'), render()) }),
    h('button', { type: 'button', dataset: { tab: 'done' }, text: t('queue.tabDone'), onclick: () => ((tab = 'done'), render()) }),
  );
  const box = h('div', { class: 'xq-box' }, h('div', { class: 'xq-head' }, h('h3', { text: t('queue.title') }), x), tabs, h('div', { class: 'xq-list' }));
  // ui-modal-back: the page's keys stand aside while the window shows.
  back = h('div', { id: 'exportQueue', class: 'ui-modal-back xq-back', role: 'dialog', 'aria-modal': 'true' }, box);
  back.addEventListener('click', (e) => e.target === back && closeExportQueue());
  document.addEventListener('keydown', onKey, true);
  document.body.append(back);
  redraw = render;
  render();
}

export function closeExportQueue(): void {
  document.removeEventListener('keydown', onKey, true);
  back?.remove();
  back = null;
  redraw = () => undefined;
}
