// Crop & Rotate (`sub-croprot`): the box over the photo, ratios and presets,
// the true angle with its wrapped slider, turns and flips, face alignment,
// subject locate and the canvas expansion. Cropping is non-destructive across
// visits: entering the tool shows the full image with the box where it was.
import type { RailTool } from '../feature';
import { S, cur } from '../../studio/state';
import { ZT } from '../../studio/surface';
import type { ImageRecord } from '../../studio/types';
import { h } from '../../studio/ui/dom';
import { busyOff, busyOn } from '../../studio/ui/busy';
import { toast } from '../../studio/ui/toast';
import { resetZoom } from '../../studio/frame/zoom';
import { setTool } from '../../studio/frame/tools';
import { lsGet, lsSet } from '../../bridge/storage';
import { t, type PlainKey } from '../../i18n';
import { angleLabel, applyRatio, clampBox, defaultBox, frameSize, MIN_SIDE, presetName, RATIO_CHOICES, ratioOf, subjectBox, turnBox, wrapAngle, type Box } from './geometry';
import { crop, setBox, sizeOf, ztCrAngle } from './state';
import { boxPixels, drawOverlay, installOverlay, preview } from './overlay';
import { cutBox, expand, flip, leaveFull, showFull, turn } from './actions';

export { ztCrAngle };

const PRESETS_KEY = 'zelto_crop_presets';

const el = <T extends HTMLElement = HTMLElement>(id: string): T | null => document.getElementById(id) as T | null;

// ---- Panel

function fold(title: PlainKey, reset: () => void, ...body: Node[]): HTMLElement {
  const head = h(
    'div',
    { class: 'cm-head' },
    h('span', { class: 'cm-title' }, t(title)),
    h('span', { class: 'cm-grow' }),
    h('button', { type: 'button', class: 'cm-reset', title: 'Đặt lại', onclick: (e: Event) => (e.stopPropagation(), reset()) }, '↺'),
  );
  const sec = h('div', { class: 'cm-sec open cr-sec' }, head, h('div', { class: 'cm-body' }, ...body));
  head.addEventListener('click', () => sec.classList.toggle('open'));
  return sec;
}

function sw(id: string, label: PlainKey, checked: boolean, labelId?: string): HTMLElement {
  return h('label', { class: 'switch-row cr-switch' }, h('input', { type: 'checkbox', id, checked }), h('span', { id: labelId }, t(label)));
}

function btn(label: string, onclick: () => void, extra: Record<string, unknown> = {}): HTMLButtonElement {
  return h('button', { type: 'button', class: 'btn sm', onclick, ...extra }, label);
}

const RATIO_TEXT: Partial<Record<string, PlainKey>> = { 'Fixed Ratio': 'crop.ratio.fixed', Original: 'crop.ratio.original', Free: 'crop.ratio.free' };

function cropTab(): HTMLElement {
  const ratio = h('select', { id: 'cr-ratio', class: 'cr-ratio' }, ...RATIO_CHOICES.map((r) => h('option', { value: r }, RATIO_TEXT[r] ? t(RATIO_TEXT[r]!) : r)));
  ratio.addEventListener('change', () => cropRatio(ratio.value));
  const size = h(
    'div',
    { class: 'cr-size' },
    h('label', {}, 'W'),
    h('input', { type: 'number', id: 'cr-w', min: 1, step: 1 }),
    h('button', { type: 'button', class: 'cm-ico', id: 'cr-swap', title: t('crop.swap'), onclick: () => crSwap() }, '⇄'),
    h('label', {}, 'H'),
    h('input', { type: 'number', id: 'cr-h', min: 1, step: 1 }),
  );
  const subTabs = h(
    'div',
    { class: 'cm-tabs cr-loctabs' },
    h('button', { type: 'button', class: 'on', 'data-v': 'subject', onclick: () => locateTab('subject') }, t('crop.subject')),
    h('button', { type: 'button', 'data-v': 'face', onclick: () => locateTab('face') }, t('crop.face')),
  );
  const align = h(
    'div',
    { id: 'cr-align', class: 'cr-block' },
    h('div', { class: 'cm-sub' }, t('crop.autoAlign')),
    h('div', { class: 'cr-btns' }, btn(t('crop.alignV'), () => void crAlign('v'), { id: 'cr-alignv' }), btn(t('crop.alignH'), () => void crAlign('h'), { id: 'cr-alignh' })),
  );
  const presets = h(
    'div',
    { class: 'cr-block' },
    h('div', { class: 'cr-line' }, h('span', { class: 'cm-sub' }, t('crop.createPreset')), btn(t('crop.create'), () => crPreset(), { id: 'cr-preset' })),
    h('div', { id: 'cr-presets', class: 'cr-chips' }),
  );
  const cropSec = fold(
    'crop.sec.crop',
    () => crReset(),
    ratio,
    size,
    sw('cr-grid', 'crop.grid', true),
    h('div', { class: 'cm-sub' }, t('crop.aiLocate')),
    subTabs,
    sw('cr-subloc', 'crop.subjectLocate', false, 'cr-subloc-label'),
    align,
    presets,
  );
  const angle = h('input', { type: 'range', id: 'cr-angle', min: -45, max: 45, step: 0.1, value: 0 });
  const rotSec = fold(
    'crop.sec.rotate',
    () => crResetRot(),
    h(
      'div',
      { class: 'cr-btns cr-turns' },
      btn('⟲', () => void crRot(-90), { id: 'cr-left', title: t('crop.btn.turnLeft') }),
      btn('⟳', () => void crRot(90), { id: 'cr-right', title: t('crop.btn.turnRight') }),
      btn('⇋', () => void crFlip('h'), { id: 'cr-fliph', title: t('crop.btn.flipH') }),
      btn('⇵', () => void crFlip('v'), { id: 'cr-flipv', title: t('crop.btn.flipV') }),
    ),
    h('div', { class: 'cr-line' }, h('span', { class: 'cm-sub' }, t('crop.aiLevel')), btn(t('crop.auto'), () => void crAutoLevel(), { id: 'cr-autolevel' })),
    h('div', { class: 'row cr-anglerow' }, h('label', { for: 'cr-angle' }, t('crop.angle')), h('span', { class: 'val', id: 'v-cr-angle' }, '0.00'), angle),
  );
  return h('div', { class: 'cr-pane', id: 'cr-pane-crop' }, cropSec, rotSec);
}

const FILL_CELLS = ['#8a8f96', '#ffffff', '#000000'];

function expandTab(): HTMLElement {
  const cells = h('div', { class: 'cr-cells' });
  for (const c of FILL_CELLS) {
    const cell = h('button', { type: 'button', class: 'cr-cell' + (c === FILL_CELLS[0] ? ' on' : ''), style: `background:${c}`, title: c, 'data-c': c });
    // The colour only marks the chosen cell: the server fills from the photo's own border.
    cell.addEventListener('click', () => cells.querySelectorAll('.cr-cell').forEach((x) => x.classList.toggle('on', x === cell)));
    cells.append(cell);
  }
  return h('div', { class: 'cr-pane', id: 'cr-pane-expand', hidden: true }, h('div', { class: 'cm-sub' }, t('crop.fillColor')), cells, btn(t('crop.expand'), () => void crExpand(), { id: 'cr-expand', class: 'btn primary wide' }));
}

function build(): Node[] {
  const tabs = h(
    'div',
    { class: 'cm-tabs cr-tabs' },
    h('button', { type: 'button', class: 'on', 'data-v': 'crop', onclick: () => paneTab('crop') }, t('crop.tab.crop')),
    h('button', { type: 'button', 'data-v': 'expand', onclick: () => paneTab('expand') }, t('crop.tab.expand')),
  );
  const foot = h('div', { class: 'cr-foot' }, btn(t('crop.cancel'), () => crReset(), { id: 'cr-cancel' }), btn(t('crop.ok'), () => void applyCropBox(), { id: 'cr-ok', class: 'btn sm primary' }));
  return [tabs, cropTab(), expandTab(), foot];
}

function paneTab(which: 'crop' | 'expand'): void {
  document.querySelectorAll<HTMLElement>('.cr-tabs button').forEach((b) => b.classList.toggle('on', b.dataset.v === which));
  const c = el('cr-pane-crop');
  const x = el('cr-pane-expand');
  if (c) c.hidden = which !== 'crop';
  if (x) x.hidden = which !== 'expand';
}

function locateTab(which: 'subject' | 'face'): void {
  document.querySelectorAll<HTMLElement>('.cr-loctabs button').forEach((b) => b.classList.toggle('on', b.dataset.v === which));
  const label = el('cr-subloc-label');
  if (label) label.textContent = t(which === 'face' ? 'crop.faceLocate' : 'crop.subjectLocate');
  const align = el('cr-align');
  if (align) align.hidden = which !== 'subject';
}

// ---- Showing the state

function showSize(): void {
  const [w, hgt] = boxPixels();
  const wi = el<HTMLInputElement>('cr-w');
  const hi = el<HTMLInputElement>('cr-h');
  if (wi && document.activeElement !== wi) wi.value = String(w);
  if (hi && document.activeElement !== hi) hi.value = String(hgt);
}

function showAngle(): void {
  const s = el<HTMLInputElement>('cr-angle');
  if (s) s.value = String(wrapAngle(crop.angle));
  const v = el('v-cr-angle');
  if (v) v.textContent = angleLabel(crop.angle);
}

function redraw(): void {
  if (crop.open) {
    preview(true);
    drawOverlay();
  }
  showSize();
}

function frame(): [number, number] {
  return frameSize(crop.W, crop.H, crop.angle);
}

/** Sets the true angle; the box's centre turns with the image. */
function setAngle(a: number): void {
  if (!Number.isFinite(a)) return;
  setBox(turnBox(crop.box, crop.W, crop.H, crop.angle, a));
  crop.angle = a;
  showAngle();
  redraw();
}

async function readSize(): Promise<void> {
  const im = cur();
  [crop.W, crop.H] = im ? await sizeOf(im.blob) : [0, 0];
}

function resetBox(): void {
  setBox(defaultBox());
  redraw();
}

// ---- Public actions

/** Locks a ratio by name ("Fixed Ratio" and "Free" unlock). */
export function cropRatio(name: string): void {
  crop.ratio = ratioOf(name, crop.W, crop.H);
  const sel = el<HTMLSelectElement>('cr-ratio');
  if (sel && sel.value !== name && [...sel.options].some((o) => o.value === name)) sel.value = name;
  if (crop.ratio > 0) {
    const [fw, fh] = frame();
    setBox(applyRatio(crop.box, crop.ratio, fw, fh));
  }
  redraw();
}

export function crSwap(): void {
  const [fw, fh] = frame();
  if (!fw || !fh) return;
  if (crop.ratio > 0) crop.ratio = 1 / crop.ratio;
  const b = crop.box;
  const pw = b.w * fw;
  const ph = b.h * fh;
  const w = Math.min(1, ph / fw);
  const hh = Math.min(1, pw / fh);
  let nb = clampBox({ x: b.x + b.w / 2 - w / 2, y: b.y + b.h / 2 - hh / 2, w, h: hh });
  if (crop.ratio > 0) nb = applyRatio(nb, crop.ratio, fw, fh);
  setBox(nb);
  redraw();
  toast(t('crop.swapped'), 'ok');
}

export function cropBoxReset(): void {
  resetBox();
}

export function crReset(): void {
  crop.ratio = 0;
  const sel = el<HTMLSelectElement>('cr-ratio');
  if (sel) sel.value = 'Fixed Ratio';
  const sub = el<HTMLInputElement>('cr-subloc');
  if (sub) sub.checked = false;
  resetBox();
  toast(t('crop.reset'), 'ok');
}

export function crResetRot(): void {
  crop.angle = 0;
  showAngle();
  redraw();
  toast(t('crop.resetRot'), 'ok');
}

/** Restores the box (fractions of the frame), or the default box for null. */
export function crRestore(r: Box | null): void {
  const b = r ? clampBox(r) : defaultBox();
  setBox(b.w < MIN_SIDE || b.h < MIN_SIDE ? defaultBox() : b);
  redraw();
}

async function afterFrameChange(): Promise<void> {
  await readSize();
  resetBox();
}

export async function crRot(deg: number): Promise<void> {
  if (await turn(deg)) await afterFrameChange();
}

export async function crFlip(dir: 'h' | 'v'): Promise<void> {
  if (await flip(dir === 'v' ? 'v' : 'h')) await afterFrameChange();
}

export async function crExpand(): Promise<void> {
  if (await expand()) await afterFrameChange();
}

/** OK: cuts the box out (straightened by the angle) as the step "Cắt ảnh". */
export async function applyCropBox(): Promise<void> {
  const changed = await cutBox();
  if (changed === null) return;
  crop.angle = 0;
  showAngle();
  preview(false);
  await readSize();
  resetBox();
  if (changed && crop.prevTool && crop.prevTool !== 'croprot') setTool(crop.prevTool);
}

/** Straightens by the face: 'h' levels the eye line, 'v' the face's axis. */
export async function crAlign(dir: 'v' | 'h'): Promise<void> {
  const im = cur();
  if (!im) {
    toast(t('photo.chooseFirst'), 'err');
    return;
  }
  busyOn(t('crop.faceBusy'));
  try {
    const ctx = ZT.ctxFor && crop.W ? await ZT.ctxFor(im, crop.W, crop.H) : null;
    if (!ctx) {
      toast(t('crop.noFace'), 'err');
      return;
    }
    const { eyeL, eyeR, chin } = ctx.M;
    const top = ctx.P[168] ?? ctx.P[10];
    let a: number;
    if (dir === 'h') a = -(Math.atan2(eyeR[1] - eyeL[1], eyeR[0] - eyeL[0]) * 180) / Math.PI;
    else if (top) a = (Math.atan2(chin[0] - top[0], chin[1] - top[1]) * 180) / Math.PI;
    else {
      toast(t('crop.noFace'), 'err');
      return;
    }
    a = Math.max(-45, Math.min(45, a));
    setAngle(a);
    toast(t(dir === 'h' ? 'crop.alignedH' : 'crop.alignedV', { deg: a.toFixed(2) }), 'ok');
  } catch (e) {
    toast(t('crop.error', { msg: e instanceof Error ? e.message : String(e) }), 'err');
  } finally {
    busyOff();
  }
}

export function crAutoLevel(): Promise<void> {
  return crAlign('h');
}

/** Places the box around the subject (the background feature's alpha, when it is there). */
async function subjectLocate(): Promise<void> {
  const im = cur();
  const sw = el<HTMLInputElement>('cr-subloc');
  const off = (): void => {
    if (sw) sw.checked = false;
  };
  if (!im) {
    off();
    toast(t('photo.chooseFirst'), 'err');
    return;
  }
  if (!ZT.subjectAlpha) {
    off();
    toast(t('crop.subjectUnavailable'), 'err');
    return;
  }
  busyOn(t('crop.subjectBusy'));
  try {
    const alpha = await ZT.subjectAlpha(im, crop.W, crop.H);
    const b = alpha ? subjectBox(alpha, crop.W, crop.H) : null;
    if (!b) {
      off();
      toast(t('crop.noSubject'), 'err');
      return;
    }
    const [fw, fh] = frame();
    setBox(crop.ratio > 0 ? applyRatio(b, crop.ratio, fw, fh) : b);
    redraw();
    toast(t('crop.subjectPlaced'), 'ok');
  } catch (e) {
    off();
    toast(t('crop.error', { msg: e instanceof Error ? e.message : String(e) }), 'err');
  } finally {
    busyOff();
  }
}

// ---- Crop presets

interface CropPreset {
  name: string;
  r: number;
}

function loadPresets(): CropPreset[] {
  try {
    const v = JSON.parse(lsGet(PRESETS_KEY) ?? '[]') as unknown;
    return Array.isArray(v) ? v.filter((p): p is CropPreset => !!p && typeof p.name === 'string' && typeof p.r === 'number' && p.r > 0) : [];
  } catch {
    return [];
  }
}

function drawPresets(): void {
  const box = el('cr-presets');
  if (!box) return;
  const list = loadPresets();
  if (!list.length) {
    box.replaceChildren(h('span', { class: 'cr-none' }, t('crop.presetNone')));
    return;
  }
  box.replaceChildren(
    ...list.map((p) => {
      const chip = h('button', { type: 'button', class: 'cr-chip', 'data-name': p.name }, p.name);
      chip.addEventListener('click', () => {
        crop.ratio = p.r;
        const [fw, fh] = frame();
        setBox(applyRatio(crop.box, p.r, fw, fh));
        redraw();
        toast(t('crop.presetPicked', { name: p.name }), 'ok');
      });
      chip.addEventListener('contextmenu', (e) => {
        e.preventDefault();
        lsSet(PRESETS_KEY, JSON.stringify(loadPresets().filter((x) => x.name !== p.name)));
        drawPresets();
      });
      return chip;
    }),
  );
}

export function crPreset(): void {
  const [w, hgt] = boxPixels();
  if (!w || !hgt) {
    toast(t('crop.noBox'), 'err');
    return;
  }
  const name = presetName(w, hgt);
  const list = loadPresets();
  if (list.some((p) => p.name === name)) {
    toast(t('crop.presetExists', { name }), 'err');
    return;
  }
  list.push({ name, r: w / hgt });
  lsSet(PRESETS_KEY, JSON.stringify(list));
  drawPresets();
  toast(t('crop.presetSaved', { name }), 'ok');
}

// ---- The angle slider: a display of the true angle

function installAngleSlider(): void {
  const s = el<HTMLInputElement>('cr-angle');
  if (!s) return;
  let press: { x: number; a: number; id: number; moved: boolean } | null = null;
  s.addEventListener('pointerdown', (e) => {
    if (e.button !== 0) return;
    // The native thumb would stop at the ends; the drag continues past them.
    e.preventDefault();
    s.setPointerCapture(e.pointerId);
    press = { x: e.clientX, a: crop.angle, id: e.pointerId, moved: false };
  });
  s.addEventListener('pointermove', (e) => {
    if (!press || e.pointerId !== press.id) return;
    if (e.buttons === 0) {
      press = null;
      return;
    }
    const dx = e.clientX - press.x;
    if (Math.abs(dx) >= 3) press.moved = true;
    if (press.moved) setAngle(press.a + (dx / (s.getBoundingClientRect().width || 1)) * 90);
  });
  const release = (e: PointerEvent): void => {
    if (!press || e.pointerId !== press.id) return;
    const p = press;
    press = null;
    if (p.moved || e.type !== 'pointerup') return;
    // A click on the track: the value under the pointer.
    const r = s.getBoundingClientRect();
    const v = -45 + ((e.clientX - r.left) / (r.width || 1)) * 90;
    setAngle(crop.angle + wrapAngle(Math.max(-45, Math.min(45, v)) - wrapAngle(crop.angle)));
  };
  s.addEventListener('pointerup', release);
  s.addEventListener('pointercancel', release);
  s.addEventListener('input', () => setAngle(crop.angle + wrapAngle(Number(s.value) - wrapAngle(crop.angle))));
}

// ---- Entering and leaving

/** The photo the open tool is framing: another one starts with the default box. */
let shownRecord: ImageRecord | null = null;

async function enter(from: string | null): Promise<void> {
  crop.open = true;
  shownRecord = cur();
  if (from && from !== 'croprot') crop.prevTool = from;
  resetZoom();
  // Restored panel values may have written the slider's label: it shows the true angle.
  showAngle();
  await readSize();
  resetBox();
  drawPresets();
  const im = cur();
  if (im) {
    const box = await showFull(im);
    if (box && crop.open) {
      await readSize();
      setBox(box);
    }
  }
  redraw();
}

function leave(): void {
  crop.open = false;
  leaveFull(cur());
  preview(false);
  resetZoom();
}

function boxFromInputs(): void {
  const [fw, fh] = frame();
  const w = Number(el<HTMLInputElement>('cr-w')?.value);
  const hgt = Number(el<HTMLInputElement>('cr-h')?.value);
  if (!(w > 0) || !(hgt > 0) || !fw || !fh) return showSize();
  setBox(clampBox({ ...crop.box, w: Math.max(MIN_SIDE, w / fw), h: Math.max(MIN_SIDE, hgt / fh) }));
  redraw();
}

export const croprotTool: RailTool = {
  key: 'croprot',
  place: 'rail',
  label: 'tool.croprot',
  letter: 'C',
  icon: 'i-crop',
  build,
  install(ctx) {
    installOverlay(showSize, showAngle);
    installAngleSlider();
    ctx.root.querySelector('#cr-w')?.addEventListener('change', boxFromInputs);
    ctx.root.querySelector('#cr-h')?.addEventListener('change', boxFromInputs);
    ctx.root.querySelector('#cr-subloc')?.addEventListener('change', (e) => {
      if ((e.target as HTMLInputElement).checked) void subjectLocate();
    });
    // The tool's own footer replaces the panel's Apply while it is open.
    let shownTool = S.curTool;
    new MutationObserver(() => {
      const now = document.body.dataset.tool ?? '';
      if (now === shownTool) return;
      const was = shownTool;
      shownTool = now;
      if (now === 'croprot') void enter(was);
      else if (was === 'croprot') leave();
    }).observe(document.body, { attributes: true, attributeFilter: ['data-tool'] });
    ctx.on('photoShown', (im) => {
      if (!crop.open) return;
      if (im === shownRecord) return void readSize().then(redraw);
      // Another photo: the one left gets its cut back, the new one shows its full image.
      leaveFull(shownRecord);
      shownRecord = im;
      void readSize().then(async () => {
        resetBox();
        const box = im ? await showFull(im) : null;
        if (box && crop.open && cur() === im) {
          await readSize();
          setBox(box);
          redraw();
        }
      });
    });
    // Restored panel values never fire events: the slider goes back to showing the true angle.
    ctx.on('settingsRestored', showAngle);
  },
  apply: () => void applyCropBox(),
};
