// The Presets panel: Recommended (type filter, No effects, the look groups,
// the studio retouch presets) and My Presets (by group, with badges and a
// delete cross), Sync and its settings below both. Every copy of the panel
// redraws when the stored text changes, wherever the change was made.
import { t } from '../../i18n';
import { h } from '../../studio/ui/dom';
import { toast } from '../../studio/ui/toast';
import { uiConfirm, uiPrompt } from '../../studio/ui/dialogs';
import { openSyncSettings, syncBatch } from '../../studio/batch/sync';
import { applyRecommended, applyStudio, applyUserPreset, loadStudioPresets, resetLook, type StudioPreset } from './apply';
import { PTYPE_LABEL, openNewPreset } from './dialog';

const RTYPE_LABEL = { color: 'presets.rtype.color', portrait: 'presets.rtype.portrait', combo: 'presets.rtype.combo' } as const;
import { RECOMMENDED, TYPE_COLOURS, findRecommended, type RecType } from './recommended';
import { LIGHT_KEYS, findPreset, getPresets, isFull, savePresets, storeStamp, type Preset } from './store';

const FILTERS: readonly ('all' | RecType)[] = ['all', 'color', 'portrait', 'combo'];
const ui = { filter: 'all' as 'all' | RecType, tab: 'rec' as 'rec' | 'mine', folded: new Set<string>(), refreshed: new Date(), studio: undefined as StudioPreset[] | null | undefined };

const roots = (): HTMLElement[] => Array.from(document.querySelectorAll<HTMLElement>('.pv'));

const pad = (n: number): string => String(n).padStart(2, '0');
export const stamp = (d: Date): string => `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())} ${pad(d.getHours())}:${pad(d.getMinutes())}:${pad(d.getSeconds())}`;

function badge(text: string, colour?: string): HTMLElement {
  return h('span', { class: 'pv-badge', style: colour ? `--badge:${colour}` : undefined }, text);
}

function recTab(): HTMLElement {
  const box = h('div', { class: 'pv-rec' });
  const filter = h('button', { class: 'pv-filter', type: 'button' }, ui.filter === 'all' ? t('presets.filter.all') : t(RTYPE_LABEL[ui.filter]));
  filter.addEventListener('click', () => {
    ui.filter = FILTERS[(FILTERS.indexOf(ui.filter) + 1) % FILTERS.length]!;
    redraw();
  });
  box.append(filter, h('button', { class: 'pv-item pv-none', type: 'button', onclick: resetLook }, t('presets.noEffects')));
  for (const g of RECOMMENDED) {
    if (ui.filter !== 'all' && g.type !== ui.filter) continue;
    const folded = ui.folded.has(g.name);
    const head = h('button', { class: 'pv-grp-head' + (folded ? ' folded' : ''), type: 'button' }, g.name);
    head.addEventListener('click', () => {
      if (ui.folded.has(g.name)) ui.folded.delete(g.name);
      else ui.folded.add(g.name);
      redraw();
    });
    box.append(head);
    if (folded) continue;
    for (const p of g.presets) {
      const item = h('button', { class: 'pv-item pv-rec-item', type: 'button', 'data-rec': p.name }, h('span', { class: 'pv-name' }, p.name), badge(t(RTYPE_LABEL[g.type]), TYPE_COLOURS[g.type]));
      // Only the user's own clicks apply a look, never clicks raised by script.
      item.addEventListener('click', (e) => {
        if (e.isTrusted) void applyRecommended(p);
      });
      box.append(item);
    }
  }
  box.append(h('div', { class: 'pv-grp-head pv-static' }, t('presets.studio.title')));
  const studio = h('div', { class: 'pv-studio' });
  if (ui.studio === null) studio.append(h('p', { class: 'pv-empty-note' }, t('presets.studio.none')));
  for (const sp of ui.studio ?? []) {
    const b = h('button', { class: 'btn sm', type: 'button', title: sp.desc ?? '', 'data-studio': sp.id }, sp.label || sp.name || sp.id);
    b.addEventListener('click', () => void applyStudio(sp, b));
    studio.append(b);
  }
  box.append(studio);
  return box;
}

function mineTab(): HTMLElement {
  const list = getPresets();
  const box = h('div', { class: 'pv-mine' });
  if (!list.length) box.append(h('div', { class: 'pv-empty' }, h('div', { class: 'pv-empty-pic' }), h('p', {}, t('dock.presets.none'))));
  const groups = new Map<string, number[]>();
  list.forEach((p, i) => {
    const g = isFull(p) ? p.group || '' : '';
    groups.set(g, [...(groups.get(g) ?? []), i]);
  });
  const order = [...groups.keys()].filter((g) => g).concat(groups.has('') ? [''] : []);
  const headings = !(order.length === 1 && order[0] === '');
  for (const g of order) {
    if (headings) box.append(h('div', { class: 'pv-grp-head pv-static' }, g || t('presets.ungrouped')));
    for (const i of groups.get(g)!) {
      const p = list[i]!;
      const row = h(
        'div',
        { class: 'pv-item pv-mine-item', 'data-i': i, 'data-name': p.name },
        h('span', { class: 'pv-name' }, p.name),
        isFull(p) ? badge(t(PTYPE_LABEL[p.ptype] ?? PTYPE_LABEL.portrait)) : null,
        h('button', { class: 'pv-del', type: 'button', title: '×', onclick: (e: Event) => (e.stopPropagation(), void delPreset(i)) }, '×'),
      );
      row.addEventListener('click', () => void applyUserPreset(p));
      box.append(row);
    }
  }
  const refresh = h('button', { class: 'pv-refresh', type: 'button', title: t('presets.refresh') }, '⟳');
  refresh.addEventListener('click', () => {
    ui.refreshed = new Date();
    redraw();
  });
  box.append(h('div', { class: 'pv-updated' }, h('span', {}, t('presets.updated') + ' ' + stamp(ui.refreshed)), refresh));
  return box;
}

function drawInto(root: HTMLElement): void {
  const tabs = h(
    'div',
    { class: 'pv-tabs' },
    ...(['rec', 'mine'] as const).map((k) =>
      h('button', { class: 'pv-tab' + (ui.tab === k ? ' on' : ''), type: 'button', 'data-tab': k, onclick: () => ((ui.tab = k), redraw()) }, t(k === 'rec' ? 'presets.tab.rec' : 'presets.tab.mine')),
    ),
  );
  root.replaceChildren(
    h('div', { class: 'pv-head' }, h('b', {}, t('presets.title')), h('button', { class: 'pv-add', type: 'button', title: t('presets.add'), onclick: () => openNewPreset(redraw) }, '+')),
    tabs,
    h('div', { class: 'pv-body' }, ui.tab === 'rec' ? recTab() : mineTab()),
    h(
      'div',
      { class: 'pv-foot' },
      h('button', { class: 'btn sm pv-sync', type: 'button', onclick: () => void syncBatch() }, t('presets.sync')),
      h('button', { class: 'hbtn pv-gear', type: 'button', title: t('presets.syncSettings'), onclick: openSyncSettings }, '⚙'),
    ),
  );
}

let lastStamp = '';

/** Redraws every copy of the panel. */
export function redraw(): void {
  lastStamp = storeStamp();
  ui.refreshed = new Date();
  for (const r of roots()) drawInto(r);
}

/** `renderPresetsLeft`: the My Presets list (every copy of the panel). */
export const renderPresetsLeft = redraw;

/** `delPreset(i)`: the entry is found again after the answer, since a save meanwhile moves indices. */
export async function delPreset(i: number): Promise<void> {
  const entry = getPresets()[i];
  if (!entry) return;
  if (!(await uiConfirm(t('presets.delConfirm', { name: entry.name })))) return;
  const list = getPresets();
  const at = findPreset(list, entry);
  if (at < 0) {
    toast(t('presets.gone'), 'err');
    redraw();
    return;
  }
  list.splice(at, 1);
  if (!savePresets(list)) {
    toast(t('presets.saveFailed'), 'err');
    return;
  }
  redraw();
  toast(t('presets.deleted'), 'ok');
}

/** `applyPreset(i)`. */
export async function applyPreset(i: number): Promise<void> {
  const p = getPresets()[i];
  if (p) await applyUserPreset(p);
}

/** `savePreset`: the quick path, the eight light values under a prompted name. */
export async function savePreset(): Promise<void> {
  const name = ((await uiPrompt(t('presets.prompt'))) ?? '').trim();
  if (!name) return;
  const vals: Record<string, string> = {};
  for (const k of LIGHT_KEYS) vals[k] = (document.getElementById('s-' + k) as HTMLInputElement | null)?.value ?? '0';
  const list: Preset[] = [...getPresets(), { name, vals }];
  if (!savePresets(list)) {
    toast(t('presets.saveFailed'), 'err');
    return;
  }
  redraw();
  toast(t('presets.quickSaved', { name }), 'ok');
}

/** Opens the New Preset dialog (the footer's Save Preset and the panel's "+"). */
export function newPreset(): void {
  openNewPreset(redraw);
}

/** Loads the studio presets once, starts the change check and draws. */
export function startPanel(): void {
  redraw();
  window.setInterval(() => {
    if (storeStamp() !== lastStamp) redraw();
  }, 800);
  void loadStudioPresets().then((list) => {
    ui.studio = list;
    redraw();
  });
}

/** For benches and tests: a recommended look's parameters by name. */
export const recommendedParams = (name: string) => findRecommended(name)?.preset.p ?? null;
