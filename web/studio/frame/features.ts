// Builds the editor from the feature list: a rail button and a `sub-<key>`
// section per tool, a dock button and a panel per dock feature, then lets each
// feature install itself on its own element.
import type { DockPanel, Feature, FeatureContext, RailTool } from '../../features/feature';
import { on } from '../hooks';
import { invalidate } from '../invalidate';
import { P } from '../page';
import { h } from '../ui/dom';
import { t, tEn } from '../../i18n';
import { registerDock, toggleDock, wireResize } from './dock';
import { registerTool } from './tools';

const icon = (id: string): SVGSVGElement => {
  const svg = document.createElementNS('http://www.w3.org/2000/svg', 'svg');
  const use = document.createElementNS('http://www.w3.org/2000/svg', 'use');
  use.setAttribute('href', '#' + id);
  svg.append(use);
  return svg;
};

function buildTool(tool: RailTool, rail: HTMLElement, body: HTMLElement, before: Node | null, prev: RailTool | null): HTMLElement {
  if (prev && prev.group !== tool.group) rail.insertBefore(h('span', { class: 'rsep' }), before);
  const btn = h('button', { class: 'rbtn', 'data-tool': tool.key, title: `${tEn(tool.label)} (${tool.letter})` }, icon(tool.icon));
  rail.insertBefore(btn, before);
  const section = h('section', { id: 'sub-' + tool.key, class: 'subpanel', hidden: true }, ...tool.build());
  body.append(section);
  return section;
}

function buildDock(d: DockPanel, bar: HTMLElement, after: Element): HTMLElement {
  bar.append(h('button', { class: 'dbtn', 'data-dock': d.key, title: tEn(d.label), onclick: () => toggleDock(d.key) }, icon(d.icon)));
  const content = h('div', { class: 'dock-body', id: 'dock-' + d.key + '-body' }, ...d.build());
  const panel = h(
    'div',
    { class: 'dock-panel', id: 'dock-' + d.key, hidden: true },
    h('div', { class: 'dock-head' }, h('span', {}, tEn(d.label)), ...(d.head?.() ?? []), h('button', { class: 'x', title: t('dock.close'), onclick: () => toggleDock(d.key, false) }, '×')),
    content,
    h('i', { 'data-grip': 'r' }),
    h('i', { 'data-grip': 'b' }),
    h('i', { 'data-grip': 'rb' }),
  );
  after.after(panel);
  wireResize(d.key, panel);
  return panel;
}

/** Builds and installs every feature once; a feature whose install throws is logged and skipped. */
export function installFeatures(list: readonly Feature[], entered: Readonly<Record<string, () => void>> = {}): void {
  const rail = document.getElementById('editRail');
  const body = document.getElementById('panelBody');
  const bar = document.getElementById('dockBar');
  if (!rail || !body || !bar) throw new Error('page markup lacks the rail, panel body or dock bar');
  const railEnd = rail.querySelector('.rgrow');
  let prevTool: RailTool | null = null;
  const roots = new Map<Feature, HTMLElement>();
  let lastPanel: Element = bar;
  for (const f of list) {
    if (f.place !== 'rail') continue;
    roots.set(f, buildTool(f, rail, body, railEnd, prevTool));
    registerTool(f, entered[f.key]);
    prevTool = f;
  }
  for (const f of list) {
    if (f.place !== 'dock') continue;
    lastPanel = buildDock(f, bar, lastPanel);
    roots.set(f, lastPanel.querySelector<HTMLElement>('.dock-body')!);
    registerDock(f);
  }
  for (const f of list) {
    const root = roots.get(f)!;
    const ctx: FeatureContext = { root, on, invalidate, page: P };
    try {
      f.install?.(ctx);
    } catch (e) {
      console.warn('[Norvan] feature ' + f.key + ' failed to install', e);
    }
  }
}
