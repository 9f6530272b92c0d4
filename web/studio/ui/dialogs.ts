// In-page confirm and prompt dialogs that resolve to the user's answer.
import { h } from './dom';
import { t } from '../../i18n';

function modal(body: HTMLElement, buttons: HTMLElement[], onKey: (e: KeyboardEvent) => void): () => void {
  const back = h('div', { class: 'ui-modal-back', role: 'dialog', 'aria-modal': 'true' }, h('div', { class: 'ui-modal' }, body, h('div', { class: 'ui-modal-btns' }, ...buttons)));
  document.body.append(back);
  document.body.classList.add('dialog-open');
  const key = (e: KeyboardEvent): void => onKey(e);
  document.addEventListener('keydown', key, true);
  window.setTimeout(() => {
    const first = back.querySelector('input, .primary') as HTMLElement | null;
    first?.focus();
    if (first instanceof HTMLInputElement) first.setSelectionRange(first.value.length, first.value.length);
  }, 0);
  return () => {
    document.removeEventListener('keydown', key, true);
    back.remove();
    if (!document.querySelector('.ui-modal-back')) document.body.classList.remove('dialog-open');
  };
}

export function uiConfirm(msg: string, okText = t('dialog.ok')): Promise<boolean> {
  return new Promise((resolve) => {
    let close = (): void => undefined;
    const done = (v: boolean): void => {
      close();
      resolve(v);
    };
    const ok = h('button', { class: 'btn primary', onclick: () => done(true) }, okText);
    const no = h('button', { class: 'btn', onclick: () => done(false) }, t('dialog.cancel'));
    close = modal(h('p', { class: 'ui-modal-msg' }, msg), [no, ok], (e) => {
      if (e.key === 'Escape') done(false);
      else if (e.key === 'Enter') done(true);
      else return;
      e.preventDefault();
      e.stopPropagation();
    });
  });
}

export function uiPrompt(msg: string, def = ''): Promise<string | null> {
  return new Promise((resolve) => {
    let close = (): void => undefined;
    const input = h('input', { class: 'ui-modal-input', type: 'text' });
    input.value = def;
    const done = (v: string | null): void => {
      close();
      resolve(v);
    };
    const ok = h('button', { class: 'btn primary', onclick: () => done(input.value) }, t('dialog.promptOk'));
    const no = h('button', { class: 'btn', onclick: () => done(null) }, t('dialog.cancel'));
    close = modal(h('div', {}, h('p', { class: 'ui-modal-msg' }, msg), input), [no, ok], (e) => {
      if (e.key === 'Escape') done(null);
      else if (e.key === 'Enter') done(input.value);
      else return;
      e.preventDefault();
      e.stopPropagation();
    });
  });
}
