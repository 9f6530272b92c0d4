// The batch bar: one server operation over the filtered (or selected) photos,
// with a progress bar, statuses on the tiles and a cancel that lets the
// current photo finish.
import { t, type PlainKey } from '../../i18n';
import { S } from '../state';
import type { ImageRecord } from '../types';
import { invalidate } from '../invalidate';
import { h } from '../ui/dom';
import { toast } from '../ui/toast';
import { _targetPool } from '../library/library';
import { _cfetch } from '../history/call';
import { batchForm, pushBatchResult } from './push';
import { batchReport } from './report';

export interface Bop {
  button: PlainKey;
  path: string;
  fields: Record<string, string>;
  /** The operation's words in messages. */
  text: PlainKey;
}

export const BOPS: Readonly<Record<'retouch' | 'enhance' | 'upscale' | 'colormatch', Bop>> = {
  retouch: { button: 'bop.retouch', path: '/retouch', fields: { amount: '0.6', radius: '12' }, text: 'bop.retouch.text' },
  enhance: { button: 'bop.enhance', path: '/auto-enhance', fields: { strength: '1.0' }, text: 'bop.enhance.text' },
  upscale: { button: 'bop.upscale', path: '/upscale', fields: { scale: '2.0' }, text: 'bop.upscale.text' },
  colormatch: { button: 'bop.colormatch', path: '/color-match', fields: {}, text: 'bop.colormatch.text' },
};
export type BopKey = keyof typeof BOPS;

const run = { bop: 'retouch' as BopKey, running: false, cancelled: false };
const HIDE_MS = 900;

const el = <T extends HTMLElement>(id: string): T | null => document.getElementById(id) as T | null;

/** `setBop`: the operation the bar runs. */
export function setBop(key: string): void {
  if (!(key in BOPS)) return;
  run.bop = key as BopKey;
  document.querySelectorAll<HTMLElement>('#batchBar [data-bop]').forEach((b) => b.classList.toggle('on', b.dataset.bop === key));
}

function setButton(text: string, enabled: boolean, title = ''): void {
  const b = el<HTMLButtonElement>('btnBatchRun');
  if (!b) return;
  b.textContent = text;
  b.disabled = !enabled;
  b.title = title;
}

function progress(frac: number | null): void {
  const bar = el('batchProgress');
  if (!bar) return;
  bar.hidden = frac === null;
  if (frac !== null) (bar.firstElementChild as HTMLElement).style.width = (frac * 100).toFixed(1) + '%';
}

const yieldToPage = (): Promise<void> => new Promise((r) => window.setTimeout(r, 0));

/** `runBatch`: starts a run, or cancels the one going. */
export async function runBatch(): Promise<void> {
  if (run.running) {
    run.cancelled = true;
    setButton(t('bar.stopping'), false);
    toast(t('bar.stoppingNote'), 'ok');
    return;
  }
  if (!S.lib.length) return;
  const key = run.bop;
  const op = BOPS[key];
  if (key === 'colormatch' && S.lib.length < 2) {
    toast(t('bar.needTwo'), 'err');
    return;
  }
  let pool = _targetPool();
  if (S.sel.size) pool = pool.filter((i) => S.sel.has(i));
  // The reference and the targets are taken now: indices move when photos are deleted.
  const ref = key === 'colormatch' ? S.lib[0]! : null;
  if (ref) pool = pool.filter((i) => i !== 0);
  const targets: ImageRecord[] = pool.map((i) => S.lib[i]!);
  if (!targets.length) {
    toast(t('bar.noneInFilter'), 'err');
    return;
  }
  run.running = true;
  run.cancelled = false;
  setButton(t('bar.cancel'), true, t('bar.cancelTitle'));
  progress(0);
  for (const im of targets) im.status = 'queued';
  invalidate({ strip: true });
  let ok = 0;
  let failed = 0;
  let done = 0;
  try {
    for (const im of targets) {
      if (run.cancelled) break;
      done++;
      if (!S.lib.includes(im)) {
        im.status = null;
        continue;
      }
      im.status = 'processing';
      invalidate({ strip: true });
      const out = await _cfetch(op.path, batchForm(im, op.fields, ref ? { ref: ref.file } : undefined));
      if (out && pushBatchResult(im, out)) {
        im.status = null;
        ok++;
      } else {
        im.status = 'error';
        failed++;
      }
      progress(done / targets.length);
      invalidate({ strip: true, view: S.lib[S.active] === im });
      await yieldToPage();
    }
  } finally {
    for (const im of targets) if (im.status === 'queued') im.status = null;
    const cancelled = run.cancelled;
    run.running = false;
    run.cancelled = false;
    setButton(t('bar.run'), S.lib.length > 0);
    invalidate({ strip: true, view: true });
    window.setTimeout(() => {
      if (!run.running) progress(null);
    }, HIDE_MS);
    const r = batchReport(t(op.text), ok, failed, targets.length - done, cancelled);
    toast(r.msg, r.kind);
  }
}

/** The bar's markup: title, operation buttons, run button, progress. */
export function buildBatchBar(): HTMLElement {
  const ops = h(
    'div',
    { class: 'seg bb-ops' },
    ...(Object.keys(BOPS) as BopKey[]).map((k) => h('button', { type: 'button', 'data-bop': k, class: k === run.bop ? 'on' : '', onclick: () => setBop(k) }, t(BOPS[k].button))),
  );
  return h(
    'details',
    { class: 'bb-adv', open: true },
    h('summary', {}, t('bar.advanced')),
    h(
      'div',
      { id: 'batchBar' },
      h('h3', { class: 'psub' }, t('bar.title')),
      ops,
      h('button', { class: 'btn wide primary', id: 'btnBatchRun', type: 'button', disabled: !S.lib.length, onclick: () => void runBatch() }, t('bar.run')),
      h('div', { id: 'batchProgress', class: 'bb-progress', hidden: true }, h('i')),
    ),
  );
}

/** The run button follows the library (enabled when it holds photos), except during a run. */
export function batchBarLibraryChanged(): void {
  if (!run.running) setButton(t('bar.run'), S.lib.length > 0);
}
