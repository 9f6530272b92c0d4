// The Profile and Filters blocks: named looks previewed over the view image
// at the screen size and written into the photo only by the panel's Apply
// (`fxCommit`). Tiles show each group's sample picture through the look.
import { engine, isSuperseded } from '../../../engine/client';
import type { LookParams } from '../../../engine/params';
import { LOOK_CODES, PROFILE_NAMES, type LookCode, type ProfileName } from '../../../engine/schema.gen';
import { cur } from '../../../studio/state';
import { commitBlob } from '../../../studio/history/history';
import { toast } from '../../../studio/ui/toast';
import { $, h } from '../../../studio/ui/dom';
import { t } from '../../../i18n';
import { encode, fitOverView, overlay, runOn } from '../pixels';
import { num, section, slider, type Section } from '../widgets';

const GROUPS: { key: string; name: string }[] = [
  { key: 'p', name: 'Portrait' }, { key: 'c', name: 'Cinematic' }, { key: 'l', name: 'Lifestyle' },
  { key: 'ls', name: 'Landscape' }, { key: 'v', name: 'Vibe' }, { key: 'b', name: 'B&W' },
];
/** The group key of a look: the leading letters of its code. */
export const groupOf = (code: string): string => code.replace(/\d+$/, '').toLowerCase();
const SHORT_LIST = 7;
export const AMOUNT_DEFAULT = 80;

/** `fxCur`, `fxCurP`; the Amount (`fxAmtV`) is the slider `fx-amt`. */
const fx = { look: null as LookCode | null, profile: 'Standard' as ProfileName };

export function fxState(): { look: LookCode | null; amount: number; profile: ProfileName } {
  return { look: fx.look, amount: amount(), profile: fx.profile };
}

const amount = (): number => ($('fx-amt') ? num('fx-amt') : AMOUNT_DEFAULT);
const selected = (): boolean => fx.look !== null || fx.profile !== 'Standard';
const params = (): LookParams => ({ look: fx.look, amount: amount(), profile: fx.profile });

// ---- preview over the view image -------------------------------------------------

let frame = 0;
let shownSeq = 0;

const viewCanvas = (): HTMLCanvasElement | null => overlay('fxView');

/** Redraws the preview on the next animation frame (one draw per frame while Amount moves). */
export function fxPreview(): void {
  if (frame) return;
  frame = requestAnimationFrame(() => {
    frame = 0;
    void drawPreview();
  });
}

async function drawPreview(): Promise<void> {
  const im = cur();
  if (!im || !selected()) return hidePreview();
  const seq = ++shownSeq;
  try {
    const px = await runOn('fx:s', im.hist[im.hi]!, 'look', params(), 'fx:s', true);
    const bmp = await createImageBitmap(new ImageData(px.rgba, px.width, px.height));
    const c = viewCanvas();
    if (seq !== shownSeq || !c || cur() !== im) return bmp.close();
    c.width = bmp.width;
    c.height = bmp.height;
    (c.getContext('bitmaprenderer') as ImageBitmapRenderingContext).transferFromImageBitmap(bmp);
    fitOverView(c);
    c.hidden = false;
  } catch (e) {
    if (!isSuperseded(e)) console.warn('[Norvan] filter preview failed', e);
  }
}

function hidePreview(): void {
  shownSeq++;
  const c = $('fxView');
  if (c) c.hidden = true;
}

/** The view image changed under a selected look: the preview follows it. */
export function fxPhotoShown(): void {
  if (selected()) fxPreview();
  else hidePreview();
}

// ---- selection -------------------------------------------------------------------

function markTiles(): void {
  document.querySelectorAll<HTMLElement>('#sub-color .fx-tile[data-look]').forEach((b) => b.classList.toggle('on', b.dataset.look === fx.look));
  document.querySelectorAll<HTMLElement>('#sub-color .fx-tile[data-profile]').forEach((b) => b.classList.toggle('on', b.dataset.profile === fx.profile));
  placeAmount();
}

/** `fxPick`: selects a look (picking the selected one again, or null, deselects). */
export function fxPick(code: string | null): void {
  const look = code && (LOOK_CODES as readonly string[]).includes(code) && code !== fx.look ? (code as LookCode) : null;
  fx.look = look;
  markTiles();
  fxPreview();
  toast(look ? t('color.fx.picked', { code: look }) : t('color.fx.cleared'), 'ok');
}

/** `fxAmt`: the Amount moved (0..100). */
export function fxAmt(v?: number): void {
  if (v !== undefined) {
    const el = $<HTMLInputElement>('fx-amt');
    if (el) el.value = String(Math.max(0, Math.min(100, v)));
  }
  if (fx.look) fxPreview();
}

/** `fxProfile`: selects a profile by name. */
export function fxProfile(name: string): void {
  fx.profile = (PROFILE_NAMES as readonly string[]).includes(name) ? (name as ProfileName) : 'Standard';
  markTiles();
  fxPreview();
  toast(t('color.fx.profile', { name: fx.profile }), 'ok');
}

/** Drops the selection and its preview without writing anything. */
export function fxDrop(): void {
  if (selected()) clearSelection();
}

function clearSelection(): void {
  fx.look = null;
  fx.profile = 'Standard';
  markTiles();
  hidePreview();
}

/**
 * `fxCommit`: writes the previewed profile and look into the open photo as a
 * step. True when it did; false with nothing selected or when the photo
 * could not be rendered (the history is then untouched).
 */
export async function fxCommit(): Promise<boolean> {
  const im = cur();
  if (!im || !selected()) return false;
  const from = im.hist[im.hi]!;
  try {
    const px = await runOn('fx', from, 'look', params(), 'fx');
    commitBlob(im, await encode(px));
  } catch (e) {
    console.warn('[Norvan] filter commit failed', e);
    return false;
  }
  clearSelection();
  return true;
}

// ---- tiles -----------------------------------------------------------------------

const samples = new Map<string, Promise<ImageData>>();

/** A group's sample picture as pixels (assets/fx/<group>.png). */
function sample(group: string): Promise<ImageData> {
  let p = samples.get(group);
  if (!p) {
    p = new Promise<HTMLImageElement>((res, rej) => {
      const img = new Image();
      img.onload = () => res(img);
      img.onerror = () => rej(new Error('sample ' + group));
      img.src = `assets/fx/${group}.png`;
    }).then((img) => {
      const c = document.createElement('canvas');
      c.width = img.naturalWidth;
      c.height = img.naturalHeight;
      const ctx = c.getContext('2d')!;
      ctx.drawImage(img, 0, 0);
      return ctx.getImageData(0, 0, c.width, c.height);
    });
    samples.set(group, p);
    p.catch(() => samples.delete(group));
  }
  return p;
}

/** Paints a tile's canvas once: its group's sample through the look (full strength) or profile. */
async function paintTile(c: HTMLCanvasElement): Promise<void> {
  if (c.dataset.painted) return;
  c.dataset.painted = '1';
  const look = (c.dataset.look ?? null) as LookCode | null;
  const profile = (c.dataset.profile ?? 'Standard') as ProfileName;
  try {
    const src = await sample(look ? groupOf(look) : 'p');
    // The sample's buffer would be handed to the worker: tiles share it, so send a copy.
    const px = await engine.apply('look', { data: src.data.slice(), width: src.width, height: src.height }, { look, amount: 100, profile });
    c.width = px.width;
    c.height = px.height;
    c.getContext('2d')!.putImageData(new ImageData(px.rgba, px.width, px.height), 0, 0);
  } catch (e) {
    delete c.dataset.painted;
    console.warn('[Norvan] filter tile failed', e);
  }
}

function tile(label: string, data: Record<string, string>, onPick: () => void): HTMLElement {
  const canvas = h('canvas', { class: 'fx-thumb', width: 96, height: 64, dataset: data });
  return h('button', { type: 'button', class: 'fx-tile', dataset: data, title: label, onclick: onPick }, canvas, h('span', {}, label));
}

/** Paints the tiles of `root` that are on screen now. */
function paintVisible(root: HTMLElement): void {
  root.querySelectorAll<HTMLCanvasElement>('canvas.fx-thumb').forEach((c) => {
    if (c.offsetParent !== null) void paintTile(c);
  });
}

let amountRow: HTMLElement | null = null;
let shortGrid: HTMLElement | null = null;
let fullList: HTMLElement | null = null;

/** The Amount row sits under the group of the selected look (or under the short list). */
function placeAmount(): void {
  if (!amountRow) return;
  amountRow.hidden = !fx.look;
  const group = fx.look && fullList && !fullList.hidden ? fullList.querySelector(`.fx-group[data-group="${groupOf(fx.look)}"]`) : null;
  (group ?? shortGrid)?.after(amountRow);
}

export function buildFilters(): Section {
  const s = section('filters', 'Filters');
  const lookTile = (code: string): HTMLElement => tile(code, { look: code }, () => fxPick(code));
  shortGrid = h('div', { class: 'fx-grid' }, ...LOOK_CODES.slice(0, SHORT_LIST).map(lookTile));
  fullList = h('div', { class: 'fx-all', hidden: true });
  for (const g of GROUPS) {
    const codes = LOOK_CODES.filter((c) => groupOf(c) === g.key);
    fullList.append(h('div', { class: 'fx-group', dataset: { group: g.key } }, h('div', { class: 'cm-sub' }, g.name), h('div', { class: 'fx-grid' }, ...codes.map(lookTile))));
  }
  const more = h('button', { type: 'button', class: 'fx-tile fx-more', id: 'fxMore' }, h('span', { class: 'fx-thumb' }, '⋯'), h('span', {}, 'More'));
  more.addEventListener('click', () => {
    fullList!.hidden = !fullList!.hidden;
    more.classList.toggle('on', !fullList!.hidden);
    placeAmount();
    paintVisible(s.body);
  });
  shortGrid.append(more);
  amountRow = slider({ id: 'fx-amt', label: 'Amount', min: 0, max: 100, value: AMOUNT_DEFAULT });
  amountRow.classList.add('fx-amount');
  amountRow.hidden = true;
  amountRow.querySelector('input')!.addEventListener('input', () => fxAmt());
  s.body.append(shortGrid, amountRow, fullList);
  s.head.addEventListener('click', () => requestAnimationFrame(() => paintVisible(s.body)));
  return s;
}

export function buildProfile(): Section {
  const s = section('profile', 'Profile');
  const grid = h('div', { class: 'fx-grid' }, ...PROFILE_NAMES.map((n) => tile(n, { profile: n }, () => fxProfile(n))));
  s.body.append(grid);
  s.head.addEventListener('click', () => requestAnimationFrame(() => paintVisible(s.body)));
  requestAnimationFrame(markTiles);
  return s;
}
