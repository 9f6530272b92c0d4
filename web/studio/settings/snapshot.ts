// The four parts of a photo's settings snapshot, taken from and restored into
// the controls. Restoring never fires events: the photo's pixels already hold
// the result.
import type { NamedPart, PanelPart, PanelValues, PortraitPart } from '../types';
import { dropdownText, rangeDefault, resetDropdown, setDropdownText, setQuiet, valueOf } from './controls';
import { APP_LEVEL_CONTROLS, EDIT_PANELS, NAMED_DEFAULTS, labelIdFor } from './named';
import { restoreStores, storesSnapshot } from './stores';

const byId = (id: string): HTMLElement | null => document.getElementById(id);

// ---- named part --------------------------------------------------------------

export function collectNamed(): NamedPart {
  const out: NamedPart = {};
  for (const id of NAMED_DEFAULTS.keys()) {
    const el = byId(id);
    if (el) {
      const v = valueOf(el);
      if (v !== null) out[id] = v;
    }
  }
  const hsl: Record<string, string> = {};
  document.querySelectorAll<HTMLInputElement>('input.hslband[data-band]').forEach((el) => {
    hsl[el.dataset.band!] = el.value;
  });
  out._hsl = hsl;
  Object.assign(out, storesSnapshot());
  return out;
}

export function applyNamed(p: NamedPart | null): void {
  for (const [id, def] of NAMED_DEFAULTS) {
    const el = byId(id);
    if (!el) continue;
    const v = p && p[id] !== undefined ? p[id] : String(def);
    setQuiet(el, v, labelIdFor(id));
  }
  const hsl = (p && (p._hsl as Record<string, string>)) || {};
  document.querySelectorAll<HTMLInputElement>('input.hslband[data-band]').forEach((el) => {
    const band = el.dataset.band!;
    setQuiet(el, hsl[band] ?? '0', 'hv-' + band);
  });
  restoreStores(p);
}

// ---- panel part ----------------------------------------------------------------

/**
 * Controls the named part already restored. A panel or loose part that does
 * not mention one of them must not put it back to its default, or a photo
 * saved with only its named part would lose those values.
 */
function namedOwns(el: HTMLInputElement): boolean {
  return NAMED_DEFAULTS.has(el.id) || el.classList.contains('hslband');
}

function inputs(root: ParentNode, sel: string): HTMLInputElement[] {
  return Array.from(root.querySelectorAll<HTMLInputElement>(sel)).filter((el) => el.id);
}

function dropdowns(root: ParentNode): HTMLElement[] {
  return Array.from(root.querySelectorAll<HTMLElement>('select[id], .zsel[id]'));
}

export function collectPanels(): PanelPart {
  const out: PanelPart = {};
  for (const pid of EDIT_PANELS) {
    const root = byId(pid);
    if (!root) continue;
    const v: PanelValues = { r: {}, base: {}, b: {}, c: {} };
    for (const el of inputs(root, 'input[type=range]')) {
      v.r[el.id] = el.value;
      const base = el.getAttribute('data-base');
      if (base !== null) v.base[el.id] = base;
    }
    for (const el of inputs(root, 'input[type=checkbox]')) if (!APP_LEVEL_CONTROLS.has(el.id)) v.b[el.id] = el.checked;
    for (const el of dropdowns(root)) v.c[el.id] = dropdownText(el);
    out[pid] = v;
  }
  return out;
}

export function applyPanels(p: PanelPart | null): void {
  for (const pid of EDIT_PANELS) {
    const root = byId(pid);
    if (!root) continue;
    const v = p ? p[pid] : undefined;
    for (const el of inputs(root, 'input[type=range]')) {
      const def = rangeDefault(el);
      if (!(v && v.r[el.id] !== undefined) && namedOwns(el)) continue;
      setQuiet(el, v && v.r[el.id] !== undefined ? v.r[el.id] : def);
      const stored = v ? v.base[el.id] : undefined;
      if (stored !== undefined) el.setAttribute('data-base', stored);
      else if (el.hasAttribute('data-base')) el.setAttribute('data-base', def);
    }
    for (const el of inputs(root, 'input[type=checkbox]')) {
      if (!APP_LEVEL_CONTROLS.has(el.id)) el.checked = v && v.b[el.id] !== undefined ? v.b[el.id]! : el.defaultChecked;
    }
    for (const el of dropdowns(root)) {
      const stored = v ? v.c[el.id] : undefined;
      if (stored !== undefined) setDropdownText(el, stored);
      else resetDropdown(el);
    }
  }
}

// ---- loose part ------------------------------------------------------------------

function looseRanges(): HTMLInputElement[] {
  const panels = EDIT_PANELS.map(byId).filter((x): x is HTMLElement => x !== null);
  return inputs(document, 'input[type=range]').filter((el) => !APP_LEVEL_CONTROLS.has(el.id) && !panels.some((p) => p.contains(el)));
}

export function collectLoose(): Record<string, string> {
  const out: Record<string, string> = {};
  for (const el of looseRanges()) {
    out[el.id] = el.value;
    const base = el.getAttribute('data-base');
    if (base !== null) out['base:' + el.id] = base;
  }
  return out;
}

export function applyLoose(p: Record<string, string> | null): void {
  for (const el of looseRanges()) {
    const def = rangeDefault(el);
    if (!(p && p[el.id] !== undefined) && namedOwns(el)) continue;
    setQuiet(el, p && p[el.id] !== undefined ? p[el.id] : def);
    const base = p ? p['base:' + el.id] : undefined;
    if (base !== undefined) el.setAttribute('data-base', base);
    else if (el.hasAttribute('data-base')) el.setAttribute('data-base', def);
  }
}

// ---- portrait part -----------------------------------------------------------------

const groupOpen = (g: HTMLElement): boolean => (g instanceof HTMLDetailsElement ? g.open : g.classList.contains('open'));

export function collectPortrait(): PortraitPart | null {
  const root = byId('ptStack');
  if (!root) return null;
  const out: PortraitPart = { r: {}, c: {}, g: [], l: [] };
  for (const el of inputs(root, 'input[type=range]')) out.r[el.id] = [el.value, el.getAttribute('data-base')];
  for (const el of inputs(root, 'input[type=checkbox]')) out.c[el.id] = el.checked;
  root.querySelectorAll<HTMLElement>('.pt-grp').forEach((g) => out.g.push(groupOpen(g)));
  root.querySelectorAll<HTMLElement>('.pt-link').forEach((b) => out.l.push(b.classList.contains('on')));
  return out;
}

export function applyPortrait(p: PortraitPart): void {
  const root = byId('ptStack');
  if (!root) return;
  for (const el of inputs(root, 'input[type=range]')) {
    const pair = p.r[el.id];
    if (!pair) continue;
    setQuiet(el, pair[0]);
    if (pair[1] !== null && pair[1] !== undefined) el.setAttribute('data-base', pair[1]);
  }
  for (const el of inputs(root, 'input[type=checkbox]')) if (p.c[el.id] !== undefined) el.checked = p.c[el.id]!;
  root.querySelectorAll<HTMLElement>('.pt-grp').forEach((g, i) => {
    const open = p.g[i];
    if (open === undefined) return;
    if (g instanceof HTMLDetailsElement) g.open = open;
    else g.classList.toggle('open', open);
  });
  root.querySelectorAll<HTMLElement>('.pt-link').forEach((b, i) => {
    if (p.l[i] !== undefined) b.classList.toggle('on', p.l[i]!);
  });
}
