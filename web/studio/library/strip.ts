// The film strip: one reused tile per record that passes the filters. A
// redraw only changes classes, rebuilds badges when their signature changes
// and swaps a tile's image once the new one has loaded, so the strip never
// blanks and stays cheap with hundreds of photos.
import { S } from '../state';
import type { ImageRecord } from '../types';
import { h } from '../ui/dom';
import { t } from '../../i18n';
import { setMode } from '../frame/modes';
import { _targetPool, delImage, select, toggleSel } from './library';

interface TileEl extends HTMLElement {
  _sig?: string;
  _url?: string;
  _im?: ImageRecord;
}

function openPicker(): void {
  document.getElementById('fileInput')?.click();
}

function indexOf(el: TileEl): number {
  return el._im ? S.lib.indexOf(el._im) : -1;
}

function makeTile(im: ImageRecord): TileEl {
  const img = h('img', { class: 't-img', alt: '', loading: 'lazy', decoding: 'async', draggable: 'false' });
  const box = h('input', { type: 'checkbox', class: 't-selbox', title: t('strip.selectForBatch'), 'aria-label': t('strip.selectForBatch') });
  const del = h('button', { class: 't-del', title: t('strip.deletePhoto'), 'aria-label': t('strip.deletePhoto') }, '×');
  const tile = h('div', { class: 'tile' }, img, h('div', { class: 't-badges' }), box, del, h('div', { class: 't-name' })) as TileEl;
  tile._im = im;
  tile.addEventListener('click', (e) => {
    const i = indexOf(tile);
    if (i < 0) return;
    if ((e as MouseEvent).ctrlKey || (e as MouseEvent).metaKey) toggleSel(i);
    else select(i);
  });
  box.addEventListener('click', (e) => {
    e.stopPropagation();
    const i = indexOf(tile);
    if (i >= 0) toggleSel(i);
  });
  del.addEventListener('click', (e) => {
    e.stopPropagation();
    const i = indexOf(tile);
    if (i >= 0) delImage(i);
  });
  return tile;
}

function badgeSig(im: ImageRecord, i: number, open: boolean, sel: boolean): string {
  const sc = im.score;
  return [i, open, sel, im.status, !!im.analysis && !im.analysis.error, sc ? String(sc.keep) : '-', sc && sc.flags ? sc.flags.join(',') : ''].join('|');
}

function buildBadges(tile: TileEl, im: ImageRecord): void {
  const b = tile.querySelector('.t-badges')!;
  b.textContent = '';
  if (im.analysis && !im.analysis.error) b.append(h('span', { class: 'b-ana', title: t('strip.analysed') }, '◆'));
  if (im.score) {
    b.append(h('span', { class: 'b-verdict ' + (im.score.keep ? 'keep' : 'drop') }));
    const flags = im.score.flags || [];
    if (flags.includes('eyes_closed')) b.append(h('span', { class: 'b-warn', title: t('strip.eyesClosed') }, '◡'));
    else if (flags.length) b.append(h('span', { class: 'b-warn', title: flags.join(', ') }, '!'));
  }
  if (im.status === 'processing') b.append(h('span', { class: 'b-spin' }));
  if (im.rating) b.append(h('span', { class: 'b-stars' }, '★'.repeat(im.rating)));
}

function swapImage(tile: TileEl, url: string): void {
  const img = tile.querySelector('img')!;
  if (!tile._url) {
    img.src = url;
    tile._url = url;
    return;
  }
  tile._url = url;
  const pre = new Image();
  pre.onload = () => {
    if (tile._url === url) img.src = url;
  };
  pre.src = url;
}

let plusTile: HTMLElement | null = null;

function emptyNote(): HTMLElement {
  if (S.lib.length) return h('div', { class: 'strip-empty' }, t('strip.noneInFilter'));
  return h(
    'div',
    { class: 'strip-empty first' },
    h('div', { class: 'se-title' }, t('strip.empty.title')),
    h('div', { class: 'se-sub' }, t('strip.empty.hint')),
    h(
      'div',
      { class: 'se-actions' },
      h('button', { class: 'btn primary', 'data-act': 'importImage' }, t('strip.empty.importImage')),
      h('button', { class: 'btn', 'data-act': 'importFolder' }, t('strip.empty.importFolder')),
    ),
  );
}

export function renderStrip(): void {
  const strip = document.getElementById('strip');
  if (!strip) return;
  const pool = _targetPool();
  const want: HTMLElement[] = [];
  for (const i of pool) {
    const im = S.lib[i]!;
    const tile = (im._filmEl as TileEl | undefined) || (im._filmEl = makeTile(im));
    const open = i === S.active;
    const sel = S.sel.has(i);
    tile.classList.toggle('open', open);
    tile.classList.toggle('sel', sel);
    tile.classList.toggle('queued', im.status === 'queued');
    tile.classList.toggle('err', im.status === 'error');
    (tile.querySelector('.t-selbox') as HTMLInputElement).checked = sel;
    tile.dataset.i = String(i);
    const sig = badgeSig(im, i, open, sel) + '|' + im.rating;
    if (tile._sig !== sig) {
      tile._sig = sig;
      buildBadges(tile, im);
      tile.querySelector('.t-name')!.textContent = im.name;
    }
    if (tile._url !== im.url) swapImage(tile, im.url);
    want.push(tile);
  }
  if (!plusTile) plusTile = h('button', { class: 'tile plus', title: t('strip.addPhotos'), onclick: openPicker }, h('span', {}, '+'));
  want.push(plusTile);
  if (!pool.length) want.unshift(emptyNote());
  // Re-order only when needed: replaceChildren would reset every tile's image decode.
  const same = strip.children.length === want.length && want.every((el, k) => strip.children[k] === el);
  if (!same) strip.replaceChildren(...want);

  const openTile = S.lib[S.active]?._filmEl;
  if (openTile && openTile.isConnected) {
    const sr = strip.getBoundingClientRect();
    const tr = openTile.getBoundingClientRect();
    if (tr.left < sr.left || tr.right > sr.right || tr.top < sr.top || tr.bottom > sr.bottom) openTile.scrollIntoView({ block: 'nearest', inline: 'nearest' });
  }

  const editTab = document.getElementById('tabEdit');
  if (editTab) {
    editTab.classList.toggle('disabled', S.lib.length === 0);
    editTab.title = S.lib.length ? '' : t('photo.importFirst');
  }
  if (S.mode === 'edit' && S.lib.length === 0) setMode('library');
}
