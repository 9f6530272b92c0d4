// The keyboard-help panel `kbHelp` (`?`, Ctrl+/, Help ▸ Keyboard Shortcuts):
// every key the page and the native menu answer, grouped as the user meets them.
import { h } from '../../studio/ui/dom';
import { t, type PlainKey } from '../../i18n';
import { closeButton, makeLayer, type Layer } from './overlay';

type Section = readonly [title: PlainKey, rows: readonly (readonly [keys: string, what: PlainKey])[]];

const SECTIONS: readonly Section[] = [
  [
    'kb.section.library',
    [
      ['← →', 'kb.nav'],
      ['1 – 5', 'kb.rate'],
      ['0', 'kb.unrate'],
      ['P · X · U', 'kb.flag'],
      ['6 7 8 9', 'kb.label'],
      ['`', 'kb.unlabel'],
      ['Ctrl+A · Ctrl+D', 'kb.select'],
      ['Ctrl+Shift+I', 'kb.invert'],
      ['Backspace', 'kb.delete'],
      ['I · Ctrl+O', 'kb.import'],
    ],
  ],
  [
    'kb.section.view',
    [
      ['Space', 'kb.viewMode'],
      ['\\', 'kb.holdOriginal'],
      ['C', 'kb.split'],
      ['Y', 'kb.compare'],
      ['F', 'kb.fullscreen'],
      ['Ctrl++ · Ctrl+-', 'kb.zoom'],
      ['Ctrl+Alt+0', 'kb.zoomActual'],
      ['G · Ctrl+Alt+1', 'kb.zoomFit'],
    ],
  ],
  [
    'kb.section.edit',
    [
      ['Ctrl+Z', 'kb.undo'],
      ['Ctrl+Shift+Z · Ctrl+Y', 'kb.redo'],
      ['Ctrl+C · Ctrl+V', 'kb.copyPaste'],
      ['Ctrl+Shift+S', 'kb.sync'],
      ['Ctrl+Shift+N', 'kb.savePreset'],
      ['E · Ctrl+S', 'kb.export'],
    ],
  ],
  [
    'kb.section.window',
    [
      ['? · Ctrl+/', 'kb.help'],
      ['Esc', 'kb.close'],
      ['F11', 'kb.windowFullscreen'],
      ['Ctrl+M', 'kb.minimise'],
      ['Ctrl+H', 'kb.hide'],
    ],
  ],
];

let layer: Layer | null = null;

function build(): Layer {
  const sections = SECTIONS.map(([title, rows]) =>
    h(
      'section',
      { class: 'kb-sec' },
      h('h3', {}, t(title)),
      ...rows.map(([keys, what]) => h('div', { class: 'kb-row' }, h('kbd', {}, keys), h('span', {}, t(what)))),
    ),
  );
  const box = h('div', { class: 'zt-panel kb-panel' }, closeButton(t('about.close'), closeKbHelp), h('h2', {}, t('kb.title')), h('div', { class: 'kb-grid' }, ...sections));
  const l = makeLayer('kbHelp', box, closeKbHelp);
  return l;
}

export function toggleKbHelp(): void {
  layer ??= build();
  if (layer.isOpen()) layer.close();
  else layer.open();
}

export function closeKbHelp(): void {
  layer?.close();
}

export const kbHelpOpen = (): boolean => !!layer?.isOpen();
