// Reading and writing one control's value as text, with its number label and
// slider fill, never firing input or change events (restoring values must not
// render the edit again). Resets go through `setWithEvents`, which does fire.
import { controlDefault, labelIdFor } from './named';

export type Dropdown = HTMLSelectElement | HTMLElement;

export function isRange(el: Element | null): el is HTMLInputElement {
  return el instanceof HTMLInputElement && el.type === 'range';
}
export function isCheck(el: Element | null): el is HTMLInputElement {
  return el instanceof HTMLInputElement && el.type === 'checkbox';
}
/** Drop-downs: native selects and the page's custom `.zsel` boxes (option text in `.zsel-val`). */
export function isDropdown(el: Element | null): boolean {
  return el instanceof HTMLSelectElement || (el instanceof HTMLElement && el.classList.contains('zsel'));
}

export function rangeDefault(el: HTMLInputElement): string {
  return controlDefault(el.getAttribute('value') ?? '', el.min, el.max);
}

export function dropdownText(el: Dropdown): string {
  if (el instanceof HTMLSelectElement) return el.selectedOptions[0]?.textContent ?? '';
  return el.querySelector('.zsel-val')?.textContent ?? el.dataset.value ?? '';
}

export function setDropdownText(el: Dropdown, text: string): void {
  if (el instanceof HTMLSelectElement) {
    const opt = Array.from(el.options).find((o) => o.textContent === text);
    if (opt) el.value = opt.value;
    return;
  }
  const opt = Array.from(el.querySelectorAll<HTMLElement>('.zsel-opt')).find((o) => o.textContent === text);
  if (opt) el.dataset.value = opt.dataset.value ?? text;
  const shown = el.querySelector('.zsel-val');
  if (shown) shown.textContent = text;
}

/** Back to the option written as selected in the page (a photo never left shows defaults). */
export function resetDropdown(el: Dropdown): void {
  if (el instanceof HTMLSelectElement) {
    const opt = Array.from(el.options).find((o) => o.defaultSelected) || el.options[0];
    if (opt) el.value = opt.value;
    return;
  }
  const opt = el.querySelector<HTMLElement>('.zsel-opt[data-default]') || el.querySelector<HTMLElement>('.zsel-opt');
  if (opt) setDropdownText(el, opt.textContent || '');
}

/** The control's value as stored in a snapshot. */
export function valueOf(el: Element): string | boolean | null {
  if (isCheck(el)) return el.checked;
  if (isDropdown(el)) return dropdownText(el as Dropdown);
  if (el instanceof HTMLInputElement) return el.value;
  return null;
}

/** Where a control shows its number: its row's `.val` first, else its label (`s-smooth` shows in `v-smooth`). */
export function labelOf(el: HTMLElement, labelId?: string | null): HTMLElement | null {
  const row = el.closest('.row');
  const inRow = row ? (row.querySelector('.val') as HTMLElement | null) : null;
  if (inRow) return inRow;
  const id = labelId === undefined ? labelIdFor(el.id) : labelId;
  return id ? document.getElementById(id) : null;
}

export function paintRange(el: HTMLInputElement, labelId?: string | null): void {
  const min = el.min === '' ? 0 : Number(el.min);
  const max = el.max === '' ? 100 : Number(el.max);
  const pct = max > min ? ((Number(el.value) - min) / (max - min)) * 100 : 0;
  el.style.setProperty('--fill', pct.toFixed(2) + '%');
  const lab = labelOf(el, labelId);
  if (lab) lab.textContent = el.value;
}

/** Sets a value quietly (no events). */
export function setQuiet(el: Element, v: unknown, labelId?: string | null): void {
  if (isCheck(el)) el.checked = Boolean(v);
  else if (isDropdown(el)) setDropdownText(el as Dropdown, String(v));
  else if (el instanceof HTMLInputElement) {
    el.value = String(v);
    if (isRange(el)) paintRange(el, labelId);
  }
}

/** Sets a value and, when it changed, fires input then change so every listener follows. */
export function setWithEvents(el: HTMLInputElement, v: string | boolean): boolean {
  const changed = el.type === 'checkbox' ? el.checked !== v : el.value !== String(v);
  if (!changed) return false;
  setQuiet(el, v);
  el.dispatchEvent(new Event('input', { bubbles: true }));
  el.dispatchEvent(new Event('change', { bubbles: true }));
  return true;
}
