// Sync (the open photo's light and skin settings re-applied to the selected
// photos through the server), its settings dialog, and copying and pasting
// settings between photos.
import { t, type PairKey, type PlainKey } from '../../i18n';
import { lsGet, lsSet } from '../../bridge/storage';
import { P } from '../page';
import { S, cur } from '../state';
import type { ImageRecord, NamedPart } from '../types';
import { h } from '../ui/dom';
import { toast } from '../ui/toast';
import { busyOff, busyOn } from '../ui/busy';
import { paintRange } from '../settings/controls';
import { copyData } from '../settings/named';
import { _miscApplyAll, _miscCollectAll } from '../settings/store';
import { batchTargets, select } from '../library/library';
import { flattenLayer } from '../history/layer';
import { batchForm } from './push';
import { runBatchOp } from './runner';
import { SYNC_GROUPS, SYNC_KEY, readSync, type SyncSettings, type Tick } from './settings';

// Changes made in an open dialog stay in memory until the window reloads, saved or not.
let memory: SyncSettings | null = null;
const settings = (): SyncSettings => (memory ??= readSync(lsGet(SYNC_KEY)));

const num = (id: string): number => Number((document.getElementById(id) as HTMLInputElement | null)?.value ?? 0) || 0;
function setNum(id: string, v: number): void {
  const el = document.getElementById(id) as HTMLInputElement | null;
  if (!el) return;
  el.value = String(v);
  paintRange(el);
}

// ---- banner --------------------------------------------------------------------

const BANNER_MS = 5200;
let bannerTimer = 0;

function banner(text: string): void {
  document.getElementById('syncBanner')?.remove();
  const b = h('div', { id: 'syncBanner', class: 'sync-banner', role: 'status' }, h('span', { class: 'np-info' }, 'i'), h('span', {}, text));
  document.body.append(b);
  window.clearTimeout(bannerTimer);
  bannerTimer = window.setTimeout(() => b.remove(), BANNER_MS);
}

// ---- sync ------------------------------------------------------------------------

const SKIN_IDS = ['smooth', 'blemish', 'teeth', 'eyebright', 'eyebag', 'slim', 'lip', 'skin', 'radius', 'wrinkle', 'nose', 'jaw', 'brow'];
const LIGHT8 = ['exposure', 'contrast', 'highlights', 'shadows', 'temperature', 'tint', 'saturation', 'vibrance'] as const;
const aiOn = (): boolean => ['diffPro'].some((id) => !!(document.getElementById(id) as HTMLInputElement | null)?.checked);

/** The eight light values to send: the layer's, with saturation and vibrance from their Basic sliders. */
function lightValues(layer: Record<string, unknown>): Record<string, number> {
  const v: Record<string, number> = {};
  for (const k of LIGHT8) v[k] = Number(layer[k] ?? 0) || 0;
  v.saturation ||= num('s-saturation');
  v.vibrance ||= num('s-vibrance');
  return v;
}

/** `syncBatch`. */
export async function syncBatch(): Promise<void> {
  if (S.lib.length < 2) return banner(t('sync.needTwoPhotos'));
  if (S.sel.size < 2) return banner(t('sync.needSelection'));
  const zeroed: [string, string][] = [];
  if (settings().nhom.portrait === false) {
    for (const k of SKIN_IDS) {
      const el = document.getElementById('s-' + k) as HTMLInputElement | null;
      if (el && Number(el.value) !== 0) {
        zeroed.push([el.id, el.value]);
        el.value = '0';
      }
    }
  }
  try {
    await syncNow();
  } finally {
    for (const [id, v] of zeroed) setNum(id, Number(v));
  }
}

async function syncNow(): Promise<void> {
  const im = cur();
  if (!im) {
    toast(t('photo.chooseFirst'), 'err');
    return;
  }
  const layer = P._collectLayer();
  const shaped = !!layer._curve || !!layer._levels;
  const light = P._layerAnyConfirmed() || shaped ? lightValues(layer) : null;
  // A curve or levels has no field in /adjust: sent alone it would carry only zeros.
  const lightSends = !!light && LIGHT8.some((k) => light[k] !== 0);
  const skin = { master: num('s-master'), smooth: num('s-smooth'), porcelain: num('s-porcelain'), radius: document.getElementById('s-radius') ? num('s-radius') : 12, blemish: num('s-blemish'), ai: aiOn() };
  const skinSends = !!(skin.master || skin.smooth || skin.porcelain || skin.blemish);
  if (!lightSends && !skinSends) {
    if (shaped) toast(t('sync.curveOnly'), 'err');
    else toast(S.curTool === 'croprot' ? t('sync.cropNot') : t('sync.nothing'), 'err');
    return;
  }
  // The open photo already shows these settings; the others are taken now.
  const targets: ImageRecord[] = batchTargets()
    .filter((i) => i !== S.active)
    .map((i) => S.lib[i]!);
  if (lightSends) {
    const fields = Object.fromEntries(LIGHT8.map((k) => [k, String(light![k])]));
    const r = await runBatchOp(t('sync.lightLabel'), { path: '/adjust', form: (x) => batchForm(x, fields) }, targets);
    if (!r) return;
    if (shaped) toast(t('sync.curveNotSynced'), 'err');
  }
  if (skinSends) {
    for (const k of ['master', 'smooth', 'porcelain', 'blemish'] as const) setNum('s-' + k, skin[k]);
    setNum('s-radius', skin.radius);
    const fields = {
      amount: (Math.max(skin.smooth, skin.blemish) / 100).toFixed(2),
      radius: String(skin.radius || 12),
      mode: 'classic',
      smooth: (skin.porcelain / 100).toFixed(2),
    };
    const r = await runBatchOp(t('sync.skinLabel'), { path: '/retouch', form: (x) => batchForm(x, fields) }, targets);
    if (!r) return;
  }
  P._applyLayerToUI(null);
  for (const k of ['master', 'smooth', 'porcelain', 'blemish'] as const) setNum('s-' + k, 0);
  setNum('s-radius', 12);
  if (S.lib.includes(im)) flattenLayer(im);
}

// ---- the Sync Settings dialog -----------------------------------------------------

let dlg: HTMLElement | null = null;

function tickMark(v: Tick): string {
  return v === true ? '☑' : v === 'mot-phan' ? '⊟' : '☐';
}

/** Opens the Sync Settings dialog (the gear next to Sync). */
export function openSyncSettings(): void {
  if (dlg) return;
  const s = settings();
  const rows = h('div', { class: 'ss-rows' });
  const drawRows = (): void => {
    rows.replaceChildren(
      ...SYNC_GROUPS.map((g) => {
        const v = s.nhom[g.code] ?? false;
        const row = h(
          'button',
          { class: 'ss-row', type: 'button', 'data-code': g.code, 'data-tick': String(v), title: g.code === 'portrait' || g.code === 'crop' ? undefined : t('ss.remembered') },
          h('span', { class: 'ss-tick' }, tickMark(v)),
          h('span', {}, t(g.label)),
          g.subs ? h('span', { class: 'ss-more' }, '▶') : null,
        );
        row.addEventListener('click', () => {
          s.nhom[g.code] = v !== true;
          drawRows();
        });
        return row;
      }),
    );
  };
  drawRows();
  const radio = (mode: 'replace' | 'add', label: PairKey & PlainKey): HTMLElement => {
    const r = h('input', { type: 'radio', name: 'ss-mask', value: mode, checked: s.maskMode === mode });
    r.addEventListener('change', () => (s.maskMode = mode));
    return h('label', { class: 'ss-radio' }, r, h('span', {}, t(label)));
  };
  const filter = h('button', { class: 'np-filter', type: 'button' }, t('ss.filter'));
  filter.addEventListener('click', () => {
    const all = SYNC_GROUPS.every((g) => s.nhom[g.code] === true);
    for (const g of SYNC_GROUPS) s.nhom[g.code] = !all;
    drawRows();
  });
  const freq = h('button', { class: 'ss-freq', type: 'button', onclick: () => toast(t('ss.freqNote'), 'ok') }, t('ss.freq'));
  const close = (): void => {
    document.removeEventListener('keydown', key, true);
    dlg?.remove();
    dlg = null;
    if (!document.querySelector('.ui-modal-back')) document.body.classList.remove('dialog-open');
  };
  const save = (): void => {
    lsSet(SYNC_KEY, JSON.stringify(s));
    toast(t('ss.saved'), 'ok');
    close();
  };
  const key = (e: KeyboardEvent): void => {
    if (e.key !== 'Escape') return;
    e.preventDefault();
    e.stopImmediatePropagation();
    close();
  };
  dlg = h(
    'div',
    { class: 'ui-modal-back ss-back', role: 'dialog', 'aria-modal': 'true' },
    h(
      'div',
      { class: 'ui-modal ss', id: 'syncSettings' },
      h('div', { class: 'np-head' }, h('b', {}, t('ss.title')), h('button', { class: 'x', type: 'button', onclick: close }, '×')),
      h('p', { class: 'np-lab' }, t('ss.maskMode')),
      radio('replace', 'ss.replace'),
      radio('add', 'ss.add'),
      filter,
      freq,
      rows,
      h('p', { class: 'ss-note' }, t('ss.footer')),
      h('div', { class: 'ui-modal-btns' }, h('button', { class: 'btn primary', id: 'ss-save', type: 'button', onclick: save }, t('ss.save'))),
    ),
  );
  dlg.addEventListener('mousedown', (e) => {
    if (e.target === dlg) close();
  });
  document.body.append(dlg);
  document.body.classList.add('dialog-open');
  document.addEventListener('keydown', key, true);
}

// ---- copy and paste ----------------------------------------------------------------

let copied: { layer: Record<string, unknown>; misc: NamedPart } | null = null;

/** `ztCopySettings`. */
export function ztCopySettings(): void {
  if (!cur()) {
    toast(t('photo.chooseFirst'), 'err');
    return;
  }
  try {
    copied = { layer: copyData(P._collectLayer()), misc: copyData(_miscCollectAll()) };
    toast(t('copy.done'), 'ok');
  } catch (e) {
    toast(t('copy.failed', { error: e instanceof Error ? e.message : String(e) }), 'err');
  }
}

const wait = (ms: number): Promise<void> => new Promise((r) => window.setTimeout(r, ms));

/** `ztPasteSettings`: onto the selected photos in selection order, else the open one. */
export async function ztPasteSettings(): Promise<void> {
  const src = copied;
  if (!src) {
    toast(t('paste.nothing'), 'err');
    return;
  }
  const picked = [...S.sel].filter((i) => i >= 0 && i < S.lib.length);
  const targets = (picked.length ? picked : S.active >= 0 ? [S.active] : []).map((i) => S.lib[i]!);
  if (!targets.length) {
    toast(t('paste.noTarget'), 'err');
    return;
  }
  const before = cur();
  busyOn(t('paste.busy', { n: targets.length }));
  try {
    for (let k = 0; k < targets.length; k++) {
      const im = targets[k]!;
      const i = S.lib.indexOf(im);
      if (i < 0) continue;
      if (i !== S.active) {
        select(i);
        await wait(40);
      }
      _miscApplyAll(copyData(src.misc));
      P._applyLayerToUI(copyData(src.layer));
      await P.applyParamLayer();
      busyOn(t('paste.progress', { at: k + 1, n: targets.length }));
    }
    if (before && S.lib.includes(before) && cur() !== before) select(S.lib.indexOf(before));
    toast(t('paste.done', { n: targets.length }), 'ok');
  } catch (e) {
    toast(t('paste.failed', { error: e instanceof Error ? e.message : String(e) }), 'err');
  } finally {
    busyOff();
  }
}
