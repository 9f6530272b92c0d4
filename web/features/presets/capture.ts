// What a user preset captures: the panel groups of the New Preset dialog, the
// sub-items (titled leaf blocks) a group can leave out, and the values read
// from the controls of the ticked groups.
import type { PairKey, PlainKey } from '../../i18n';
import { P } from '../../studio/page';
import { collectPortrait } from '../../studio/settings/snapshot';
import { isCheck, isRange, rangeDefault } from '../../studio/settings/controls';
import type { PresetLook } from './store';

export interface PanelGroup {
  code: string;
  label: PairKey & PlainKey;
  panels: readonly string[];
  subs: boolean;
  /** Values are read from the panel of this group (information mark). */
  info?: boolean;
}

export const PANEL_GROUPS: readonly PanelGroup[] = [
  { code: 'aicolor', label: 'presets.grp.aicolor', panels: ['sub-ai'], subs: false, info: true },
  { code: 'color', label: 'presets.grp.color', panels: ['sub-color', 'adjStack', 'sub-fxall'], subs: true },
  { code: 'portrait', label: 'presets.grp.portrait', panels: ['ptStack'], subs: true, info: true },
  { code: 'bg', label: 'presets.grp.bg', panels: ['sub-bgadj'], subs: true },
  { code: 'cloth', label: 'presets.grp.cloth', panels: ['sub-clothadj'], subs: true },
  { code: 'pet', label: 'presets.grp.pet', panels: ['sub-petadj'], subs: true },
  { code: 'crop', label: 'presets.grp.crop', panels: ['sub-croprot'], subs: true },
];

const BLOCKS = '.grp, .pt-grp, .cm-sec';
const TITLES = '.cm-title, .grp-title, .pt-title, .title, summary, h3, h4, legend';

function panelsOf(g: PanelGroup): HTMLElement[] {
  const out: HTMLElement[] = [];
  for (const id of g.panels) {
    const el = document.getElementById(id);
    // A panel that another listed panel holds (the stack inside the colour panel) is read once.
    if (el && !out.some((o) => o.contains(el))) out.push(el);
  }
  return out;
}

const controls = (root: ParentNode): HTMLInputElement[] =>
  Array.from(root.querySelectorAll<HTMLInputElement>('input[type=range][id], input[type=checkbox][id]'));

function titleOf(block: Element): string {
  const t = block.querySelector(TITLES);
  return (t?.textContent ?? '').trim();
}

export interface SubItem {
  title: string;
  blocks: HTMLElement[];
}

/** The group's sub-items: titled leaf blocks with at least one control, a title seen twice listed once. */
export function subItems(g: PanelGroup): SubItem[] {
  const out: SubItem[] = [];
  for (const panel of panelsOf(g)) {
    for (const block of Array.from(panel.querySelectorAll<HTMLElement>(BLOCKS))) {
      const title = titleOf(block);
      if (!title || !controls(block).length) continue;
      if (Array.from(block.querySelectorAll(BLOCKS)).some((inner) => titleOf(inner))) continue;
      const seen = out.find((s) => s.title === title);
      if (seen) seen.blocks.push(block);
      else out.push({ title, blocks: [block] });
    }
  }
  return out;
}

/** Ids of the controls inside the unticked sub-items. */
export function excludedIds(g: PanelGroup, unticked: readonly string[]): Set<string> {
  const ids = new Set<string>();
  if (!unticked.length) return ids;
  for (const s of subItems(g)) if (unticked.includes(s.title)) for (const b of s.blocks) for (const el of controls(b)) ids.add(el.id);
  return ids;
}

export interface Scan {
  r: Record<string, string>;
  c: Record<string, boolean>;
}

/** Every range (value) and checkbox (checked) with an id in the group's panels, minus `skip`. */
export function rawScan(g: PanelGroup, skip: ReadonlySet<string>): Scan {
  const out: Scan = { r: {}, c: {} };
  for (const panel of panelsOf(g))
    for (const el of controls(panel)) {
      if (skip.has(el.id)) continue;
      if (el.type === 'range') out.r[el.id] = el.value;
      else out.c[el.id] = el.checked;
    }
  return out;
}

/**
 * A control "has content" when it is away from its own default: a slider whose
 * neutral value is not 0 (the radius at 12) must not make an untouched group
 * look edited.
 */
function awayFromDefault(id: string, v: string | boolean): boolean {
  const el = document.getElementById(id);
  if (isCheck(el)) return v !== el.defaultChecked;
  if (isRange(el)) return Number(v) !== Number(rangeDefault(el));
  return typeof v === 'boolean' ? v : Number(v) !== 0;
}

export const scanHasContent = (s: Scan): boolean => Object.entries(s.r).some(([id, v]) => awayFromDefault(id, v)) || Object.entries(s.c).some(([id, v]) => awayFromDefault(id, v));

/** Param-layer values with content: a curve, levels or a non-zero value. */
export function layerHasContent(v: Record<string, unknown>): boolean {
  if (v._curve || v._levels) return true;
  return Object.entries(v).some(([k, x]) => !k.startsWith('_') && Number(x) !== 0);
}

export interface Captured {
  look: PresetLook;
  /** Codes of the ticked groups that had content, in table order. */
  withContent: string[];
}

/** Reads the ticked groups; `con` holds each group's unticked sub-item titles. */
export function capture(nhom: readonly string[], con: Readonly<Record<string, string[]>>): Captured {
  const look: PresetLook = {};
  const withContent: string[] = [];
  for (const g of PANEL_GROUPS) {
    if (!nhom.includes(g.code)) continue;
    const skip = excludedIds(g, con[g.code] ?? []);
    let content = false;
    if (g.code === 'color') {
      const layer: Record<string, unknown> = { ...P._collectLayer() };
      for (const k of Object.keys(layer)) if (!k.startsWith('_') && skip.has('s-' + k)) delete layer[k];
      look.layer = layer;
      const scan = rawScan(g, skip);
      (look.gen ??= {}).color = scan;
      content = layerHasContent(layer) || scanHasContent(scan);
    } else if (g.code === 'portrait') {
      const part = collectPortrait();
      if (part) {
        for (const id of skip) {
          delete part.r[id];
          delete part.c[id];
        }
        look.portrait = { r: part.r, c: part.c };
        content = Object.entries(part.r).some(([id, [v]]) => awayFromDefault(id, v));
      }
    } else {
      const scan = rawScan(g, skip);
      (look.gen ??= {})[g.code] = scan;
      content = scanHasContent(scan);
    }
    if (content) withContent.push(g.code);
  }
  return { look, withContent };
}
