// The main viewer's state for the open photo, and the once-per-record
// analysis and portrait-category requests.
import { P } from '../page';
import { S, cur } from '../state';
import type { ImageRecord } from '../types';
import { $, enable, show } from '../ui/dom';
import { toast } from '../ui/toast';
import { t, type PlainKey } from '../../i18n';
import { drawStars } from './library';
import { invalidate } from '../invalidate';
import { fitNewPhoto } from '../frame/zoom';

export const CATEGORY_LABELS: Readonly<Record<string, PlainKey>> = {
  male: 'category.male', female: 'category.female', kids: 'category.kids', senior: 'category.senior', all: 'category.all',
};

let histTimer = 0;

function setSrc(img: HTMLImageElement | null, url: string): void {
  if (img && img.getAttribute('src') !== url) img.src = url;
}

export function renderView(): void {
  const im = cur();
  show($('stage'), !!im);
  show($('emptyState'), !im);
  const two = S.lib.length >= 2;
  show($('navPrev'), !!im && two);
  show($('navNext'), !!im && two);
  if (!im) {
    show($('verdict'), false);
    show($('btnCompare'), false);
    show($('histo'), false);
    enable('btnUndo', false);
    enable('btnRedo', false);
    drawStars();
    return;
  }
  document.body.classList.remove('comparing');
  setSrc($<HTMLImageElement>('viewImg'), im.url);
  setSrc($<HTMLImageElement>('labImg'), im.url);
  setSrc($<HTMLImageElement>('beforeImg'), im.origUrl);
  show($('btnCompare'), im.edited);
  const v = $('verdict');
  if (v) {
    show(v, !!im.score);
    if (im.score) {
      v.textContent = im.score.keep ? t('viewer.keep') : t('viewer.drop');
      v.className = 'verdict ' + (im.score.keep ? 'keep' : 'drop');
    }
  }
  drawStars();
  markCategory(im.gender);
  enable('btnUndo', im.hi > 0);
  enable('btnRedo', im.hi < im.hist.length - 1);
  fitNewPhoto(im);
  const histOn = ($<HTMLInputElement>('histSwitch')?.checked ?? true) && im.edited && typeof P.drawHistogram === 'function';
  show($('histo'), histOn);
  if (histOn) {
    window.clearTimeout(histTimer);
    histTimer = window.setTimeout(() => {
      if (typeof P.drawHistogram === 'function') P.drawHistogram();
    }, 120);
  }
  for (const id of ['livePrev', 'meshOverlay', 'brushMask']) show($(id), false);
  const name = $('viewName');
  if (name) name.textContent = im.name + '  ·  ' + (S.active + 1) + '/' + S.lib.length;
  startAnalysis(im);
  startCategory(im);
}

function originalForm(im: ImageRecord): FormData {
  const f = new FormData();
  f.append('file', im.file, im.name);
  return f;
}

function startAnalysis(im: ImageRecord): void {
  if (im._anaAsked) return;
  im._anaAsked = true;
  im.analyzing = true;
  fetch('/analyze', { method: 'POST', body: originalForm(im) })
    .then(async (r) => (r.ok ? ((await r.json()) as Record<string, unknown>) : { error: true }))
    .catch(() => ({ error: true }))
    .then((a) => {
      im.analysis = a && typeof a === 'object' ? a : { error: true };
      im.analyzing = false;
      if (S.lib.includes(im)) invalidate({ strip: true });
    });
}

function startCategory(im: ImageRecord): void {
  if (im._genAsked) return;
  im._genAsked = true;
  im.genderBusy = true;
  fetch('/portrait/gender', { method: 'POST', body: originalForm(im) })
    .then(async (r) => ({ reply: true, body: (await r.json().catch(() => ({}))) as { ok?: boolean; category?: string; age?: number } }))
    .catch(() => ({ reply: false, body: {} as { ok?: boolean; category?: string; age?: number } }))
    .then(({ reply, body }) => {
      im.genderBusy = false;
      const cat = body.ok && body.category && CATEGORY_LABELS[body.category] ? body.category : 'all';
      if (!im.gender) im.gender = cat;
      if (!reply || cur() !== im) return;
      markCategory(cat);
      // Without a detection there is nothing to announce.
      if (!body.ok) return;
      const category = t(CATEGORY_LABELS[cat]!);
      const shown = body.ok && typeof body.age === 'number' ? t('viewer.detectedAge', { category, age: Math.round(body.age) }) : t('viewer.detected', { category });
      toast(shown, 'ok');
    });
}

/** `maybeGender`: asks for the category of photo `i` unless it has one or a request is out. */
export function maybeGender(i: number): void {
  const im = S.lib[i];
  if (!im || im.gender || im.genderBusy) return;
  im._genAsked = false;
  startCategory(im);
}

export function markCategory(cat: string | undefined): void {
  document.querySelectorAll<HTMLElement>('.cat-tab').forEach((t) => t.classList.toggle('on', t.dataset.cat === cat));
}

/** Picking a category by hand stores it on the open photo. */
export function pickCategory(cat: string): void {
  const im = cur();
  if (!im) {
    toast(t('photo.chooseFirst'), 'err');
    return;
  }
  im.gender = cat;
  markCategory(cat);
}
