// What the structure sections (Detail, Grain, Lens Corrections, Transform
// Correction) share: parent sliders that lock their sub-sliders, number labels
// with their own format, server forms, and the local render behind a server.
import { isSuperseded, type ImageOp, type ImageOperators } from '../../../engine/client';
import { boxBlurPlane, init } from '../../../engine/index';
import { setWithEvents } from '../../../studio/settings/controls';
import { toast } from '../../../studio/ui/toast';
import { h } from '../../../studio/ui/dom';
import { encode, runOn } from '../pixels';
import { slider, type SliderSpec } from '../widgets';

/** How dimmed a locked sub-slider is. */
const LOCKED_OPACITY = '0.42';

interface Lock {
  parent: string;
  children: string[];
}
const locks: Lock[] = [];

/** While `parent` is 0 its sub-sliders are dimmed and disabled: the parent multiplies their effect. */
export function lockUnder(parent: string, children: string[]): void {
  locks.push({ parent, children });
}

export function refreshLocks(): void {
  for (const { parent, children } of locks) {
    const p = document.getElementById(parent) as HTMLInputElement | null;
    const off = !p || Number(p.value) === 0;
    for (const id of children) {
      const el = document.getElementById(id) as HTMLInputElement | null;
      if (!el) continue;
      el.disabled = off;
      const row = el.closest('.row') as HTMLElement | null;
      if (row) row.style.opacity = off ? LOCKED_OPACITY : '';
    }
  }
}

const formats = new Map<string, (v: number) => string>();

/** A slider whose number label shows its value through `fmt` (the stored value stays the slider's). */
export function formattedSlider(spec: SliderSpec, fmt: (v: number) => string): HTMLElement {
  const row = slider(spec);
  const val = row.querySelector('.val') as HTMLElement;
  // Not a `.val`: restoring values writes plain numbers into those.
  val.className = 'val2';
  val.id = spec.id + '-v';
  formats.set(spec.id, fmt);
  row.querySelector('input')!.addEventListener('input', () => showFormatted(spec.id));
  showFormatted(spec.id);
  return row;
}

function showFormatted(id: string): void {
  const el = document.getElementById(id) as HTMLInputElement | null;
  const lab = document.getElementById(id + '-v');
  const fmt = formats.get(id);
  if (el && lab && fmt) lab.textContent = fmt(Number(el.value) || 0);
}

/** Labels and locks again after values were restored without events. */
export function refreshStructureControls(): void {
  for (const id of formats.keys()) showFormatted(id);
  refreshLocks();
}

/** A parent slider with its sub-sliders folded under an expander. */
export function group(parent: HTMLElement, children: HTMLElement[]): HTMLElement {
  const sub = h('div', { class: 'cm-subs', hidden: true }, ...children);
  const toggle = h('button', { type: 'button', class: 'cm-expander' }, '▸');
  toggle.addEventListener('click', (e) => {
    // Inside the label: the click must not also move the focus to the slider.
    e.preventDefault();
    sub.hidden = !sub.hidden;
    toggle.textContent = sub.hidden ? '▸' : '▾';
  });
  parent.querySelector('label')?.prepend(toggle);
  return h('div', { class: 'cm-group' }, parent, sub);
}

/** A switch shown for what this build cannot do. */
export function disabledSwitch(label: string): HTMLElement {
  return h('label', { class: 'switch-row cm-ai' }, h('input', { type: 'checkbox', disabled: true }), h('span', {}, label));
}

/** Puts every listed control back to its default (with events, so each panel follows). */
export function resetTo(defaults: Record<string, number | boolean>): void {
  for (const [id, v] of Object.entries(defaults)) {
    const el = document.getElementById(id) as HTMLInputElement | null;
    if (el) setWithEvents(el, typeof v === 'boolean' ? v : String(v));
  }
  refreshStructureControls();
}

/** The multipart form of a processing request: the image and its fields. */
export function imageForm(blob: Blob, fields: Record<string, number | string>): FormData {
  const f = new FormData();
  f.append('file', blob, 'image.png');
  for (const [k, v] of Object.entries(fields)) f.append(k, String(v));
  return f;
}

/**
 * The local computation of a section on `base`, encoded. A photo that cannot
 * be decoded gives `unreadable` as a message and no image, so the history
 * stays as it is.
 */
export async function renderLocal<K extends ImageOp>(base: Blob, op: K, params: ImageOperators[K], unreadable: string): Promise<Blob | null> {
  try {
    return await encode(await runOn('live:x', base, op, params, 'live:x'));
  } catch (e) {
    if (isSuperseded(e)) throw e;
    console.warn('[Norvan] local ' + op + ' failed', e);
    toast(unreadable, 'err');
    return null;
  }
}

/**
 * `_boxBlur`: the engine's box blur of a one-channel float plane (window
 * 2r+1, r = max(1, round(radius)), edge values repeated), for page scripts
 * that work on planes. The module is loaded in the page on first use.
 */
export async function boxBlur(plane: Float32Array, width: number, height: number, radius: number): Promise<Float32Array> {
  await init();
  return boxBlurPlane(plane, width, height, radius);
}
