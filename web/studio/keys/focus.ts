// Where the keyboard focus is, as the key handlers need to know it.
const NOT_TEXT = new Set(['button', 'checkbox', 'radio', 'range', 'file', 'color', 'submit', 'reset', 'image']);

/** A text input, select, text area or editable element: keys there are the user's typing. */
export function isTextField(el: EventTarget | null): boolean {
  if (!(el instanceof HTMLElement)) return false;
  if (el.isContentEditable || el instanceof HTMLTextAreaElement || el instanceof HTMLSelectElement) return true;
  return el instanceof HTMLInputElement && !NOT_TEXT.has(el.type);
}

/** A control whose value the arrow keys change (a slider, a radio group), besides text fields. */
export function takesArrows(el: EventTarget | null): boolean {
  if (isTextField(el)) return true;
  return el instanceof HTMLInputElement && (el.type === 'range' || el.type === 'radio');
}

/** Ctrl, Cmd or Alt held. */
export const withCommand = (e: KeyboardEvent): boolean => e.ctrlKey || e.metaKey || e.altKey;
