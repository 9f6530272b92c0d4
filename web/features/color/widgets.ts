// Small DOM builders the colour panel's sections share: slider rows, the
// accordion block with its eye (peek) and reset buttons, and mode tabs.
import { h } from '../../studio/ui/dom';
import { paintRange } from '../../studio/settings/controls';
import { NAMED_DEFAULTS, labelIdFor } from '../../studio/settings/named';

export interface SliderSpec {
  id: string;
  label: string;
  min?: number;
  max?: number;
  value?: number;
  step?: number;
  cls?: string;
  data?: Record<string, string>;
  /** Id of the number label; default: the row's `.val`. */
  valId?: string;
}

export function slider(s: SliderSpec): HTMLElement {
  const input = h('input', {
    type: 'range', id: s.id, min: s.min ?? -100, max: s.max ?? 100, value: s.value ?? 0, step: s.step ?? 1,
    class: s.cls, dataset: s.data,
  });
  // A named control's number label has the id presets and snapshots look for.
  const valId = s.valId ?? (NAMED_DEFAULTS.has(s.id) ? labelIdFor(s.id) : undefined);
  const row = h('div', { class: 'row' }, h('label', { for: s.id }, s.label), h('span', { class: 'val', id: valId }, String(s.value ?? 0)), input);
  paintRange(input);
  input.addEventListener('input', () => paintRange(input));
  return row;
}

export interface Section {
  el: HTMLElement;
  body: HTMLElement;
  head: HTMLElement;
}

/**
 * An accordion block. `peek` runs with true while the eye button is held and
 * false on release; `reset` is the block's reset button.
 */
export function section(name: string, title: string, opts: { open?: boolean; peek?: (on: boolean) => void; reset?: () => void; extra?: Node[] } = {}): Section {
  const body = h('div', { class: 'cm-body' });
  const buttons: Node[] = [...(opts.extra ?? [])];
  if (opts.peek) {
    const eye = h('button', { class: 'cm-eye', type: 'button', title: 'Xem ảnh gốc', 'data-peek': name }, '◐');
    const peek = opts.peek;
    let held = false;
    eye.addEventListener('pointerdown', (e) => {
      e.stopPropagation();
      held = true;
      peek(true);
    });
    const up = (): void => {
      if (!held) return;
      held = false;
      peek(false);
    };
    eye.addEventListener('pointerup', up);
    eye.addEventListener('pointerleave', up);
    eye.addEventListener('click', (e) => e.stopPropagation());
    buttons.push(eye);
  }
  if (opts.reset) {
    const reset = opts.reset;
    buttons.push(h('button', { class: 'cm-reset', type: 'button', title: 'Đặt lại', 'data-reset': name, onclick: (e: Event) => (e.stopPropagation(), reset()) }, '↺'));
  }
  const head = h('div', { class: 'cm-head' }, h('span', { class: 'cm-title' }, title), h('span', { class: 'cm-grow' }), ...buttons);
  const el = h('div', { class: 'cm-sec' + (opts.open ? ' open' : ''), 'data-sec': name }, head, body);
  head.addEventListener('click', () => el.classList.toggle('open'));
  return { el, body, head };
}

/** A row of choice buttons; `pick` gets the chosen value. */
export function tabs(cls: string, items: [string, string][], current: string, pick: (v: string) => void): HTMLElement {
  const row = h('div', { class: 'cm-tabs ' + cls });
  for (const [v, label] of items) {
    const b = h('button', { type: 'button', class: v === current ? 'on' : '', 'data-v': v }, label);
    b.addEventListener('click', () => {
      row.querySelectorAll('button').forEach((x) => x.classList.toggle('on', x === b));
      pick(v);
    });
    row.append(b);
  }
  return row;
}

export const num = (id: string): number => {
  const el = document.getElementById(id) as HTMLInputElement | null;
  const v = el ? Number(el.value) : 0;
  return Number.isFinite(v) ? v : 0;
};

/** Sets a slider without events (its fill and label follow). */
export function setSlider(id: string, v: number, labelId?: string | null): void {
  const el = document.getElementById(id) as HTMLInputElement | null;
  if (!el) return;
  el.value = String(v);
  paintRange(el, labelId);
}

/** The eyedropper glyph; `fill` paints its body (the Level droppers: black or white). */
export function dropperIcon(fill = 'none'): SVGSVGElement {
  const ns = 'http://www.w3.org/2000/svg';
  const svg = document.createElementNS(ns, 'svg');
  svg.setAttribute('viewBox', '0 0 16 16');
  svg.setAttribute('width', '13');
  svg.setAttribute('height', '13');
  const p = document.createElementNS(ns, 'path');
  p.setAttribute('d', 'M11 1.5l3.5 3.5-2 2-1-1L5 12.5 2 14l1.5-3L10 4.5l-1-1z');
  p.setAttribute('fill', fill);
  p.setAttribute('stroke', 'currentColor');
  p.setAttribute('stroke-width', '1.3');
  p.setAttribute('stroke-linejoin', 'round');
  svg.append(p);
  return svg;
}
