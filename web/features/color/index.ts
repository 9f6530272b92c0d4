// Color Adjustments (`sub-color`): the live sections (Basic, Level, Curves,
// HSL, Color Grading, Selective Color, Color Calibration) rendered through
// one dispatcher, the Profile and Filters looks committed by Apply, the
// param-layer groups, the histogram and pixel readout.
import type { RailTool } from '../feature';
import { S, cur } from '../../studio/state';
import type { ImageRecord } from '../../studio/types';
import { h } from '../../studio/ui/dom';
import { t } from '../../i18n';
import { CRF, liveSwitched, liveTrigger, onLiveResult } from './live';
import { dropFrames } from './live';
import { cancelSettle, layerAnyConfirmed, applyParamLayer, syncLayerFromHistory, syncPanelFromImage, applyLayerToUI, onLayerCommitted } from './layer';
import { clearPreview } from './preview';
import { warmFrames } from './pixels';
import { installGate } from './gate';
import { drawCmHisto, drawHistogram } from './histogram';
import { installReadout } from './readout';
import { sectionOf } from './route';
import { buildBasic, showExposure } from './sections/basic';
import { buildLevels, levelSlidersMoved, refreshLevelsHistogram, syncLevelSliders } from './sections/levels';
import { buildCurves, curvesRestored } from './sections/curves';
import { buildCalibration, buildHsl, buildSelective, hslSlide, showBand, showHsl } from './sections/hsl';
import { buildGrade, gradeRestored } from './sections/grade';
import { buildEffects, buildLight, refreshLightLevels } from './sections/light';
import { buildDetail, buildGrain } from './sections/detail';
import { buildDistortion, buildLens } from './sections/lens';
import { refreshStructureControls } from './sections/structure';
import { buildFilters, buildProfile, fxCommit, fxDrop, fxPhotoShown } from './sections/filters';
import { lsGet, lsSet } from '../../bridge/storage';
import { toast } from '../../studio/ui/toast';

/** "Real-Time Color Adjustments" is the user's way of working, not a value of a photo. */
const RT_KEY = 'norvan_rt_color';

/** While held, the view image shows the unedited photo. */
function peek(on: boolean): void {
  const im = cur();
  const img = document.getElementById('viewImg') as HTMLImageElement | null;
  if (!im || !img) return;
  img.src = on ? im.origUrl || im.url : im.url;
  for (const id of ['livePix', 'vadj']) document.getElementById(id)?.classList.toggle('peeking', on);
}

function histogramBlock(): HTMLElement {
  const info = h('div', { class: 'cm-info' }, h('span', { id: 'cmFmt' }, '–'), h('span', { id: 'cmDim' }, '–'), h('span', { id: 'cmSize' }, '–'));
  const readout = h('div', { class: 'cm-readout' }, ...[0, 1, 2, 3, 4, 5].map((i) => h('span', { id: 'rd-' + i })));
  return h('div', { class: 'cm-histo' }, h('canvas', { id: 'cmHisto', class: 'cm-histo-canvas' }), info, readout);
}

function build(): Node[] {
  const sw = h('input', { type: 'checkbox', id: 'rt-color', checked: lsGet(RT_KEY) !== '0' });
  const stack = h('div', { id: 'adjStack' });
  for (const s of [buildBasic(peek), buildLevels(peek), buildCurves(), buildHsl(peek), buildGrade(peek), buildSelective(peek), buildDetail(peek), buildGrain(peek), buildLens(peek), buildDistortion(peek), buildCalibration(peek)]) stack.append(s.el);
  return [
    histogramBlock(),
    h('label', { class: 'switch-row cm-rt' }, sw, h('span', {}, t('color.realtime'))),
    buildProfile().el,
    buildFilters().el,
    stack,
    buildLight().el,
    buildEffects().el,
  ];
}

// One handler for the panel and the stack (the stack moves into the Masking
// panel while that is open); an event seen by both runs once.
const routed = new WeakSet<Event>();
function adjLive(e: Event): void {
  if (routed.has(e)) return;
  routed.add(e);
  const el = e.target;
  if (!(el instanceof HTMLInputElement) || el.type !== 'range') return;
  const sec = sectionOf(el.id, el.classList.contains('hslband'));
  if (!sec) return;
  if (sec === 'hsl') hslSlide(el);
  else if (sec === 'levels') levelSlidersMoved();
  liveTrigger(sec, CRF[sec]);
}

let histTimer = 0;
function panelHistogramSoon(): void {
  window.clearTimeout(histTimer);
  histTimer = window.setTimeout(() => {
    if (S.curTool === 'color') void drawCmHisto();
    refreshLevelsHistogram();
    refreshLightLevels();
  }, 120);
}

let shown: ImageRecord | null = null;

export const colorTool: RailTool = {
  key: 'color',
  place: 'rail',
  label: 'tool.color',
  letter: 'E',
  icon: 'i-color',
  build,
  install(ctx) {
    installGate();
    installReadout();
    ctx.root.addEventListener('input', adjLive);
    document.getElementById('adjStack')?.addEventListener('input', adjLive);
    document.getElementById('rt-color')?.addEventListener('change', (e) => {
      lsSet(RT_KEY, (e.target as HTMLInputElement).checked ? '1' : '0');
      liveSwitched();
    });
    ctx.root.querySelectorAll('.cm-head').forEach((hd) => hd.addEventListener('click', () => window.setTimeout(panelHistogramSoon, 260)));

    onLiveResult(() => panelHistogramSoon());
    onLayerCommitted((im) => {
      clearPreview();
      if (cur() === im) panelHistogramSoon();
    });
    ctx.on('layerRestore', () => {
      const im = cur();
      if (im) syncLayerFromHistory(im);
      clearPreview();
    });
    ctx.on('layerReset', () => {
      applyLayerToUI(null);
      clearPreview();
    });
    ctx.on('photoShown', (im) => {
      dropFrames();
      if (im !== shown) {
        shown = im;
        clearPreview();
        syncPanelFromImage(im);
      }
      // The screen-size copy the first frame of a drag starts from.
      if (im && S.curTool === 'color') warmFrames(im.hist[im.hi]!);
      panelHistogramSoon();
      fxPhotoShown();
    });
    ctx.on('colourStoresChanged', () => {
      syncLevelSliders();
      curvesRestored();
      showHsl();
      showBand();
      gradeRestored();
    });
    ctx.on('settingsRestored', () => {
      refreshStructureControls();
      showExposure();
      showHsl();
    });
    ctx.on('liveEnded', () => {
      // Leaving the panel: a value that has not settled yet is baked first.
      const tool = S.curTool;
      queueMicrotask(() => {
        if (tool !== 'color' || S.curTool === 'color') return;
        if (cancelSettle() && layerAnyConfirmed()) void applyParamLayer();
        clearPreview();
        // A look left without Apply is not kept: other panels' Apply would not write it.
        fxDrop();
      });
    });
  },
  apply() {
    // A previewed look or profile is what Apply writes first; otherwise the layer.
    void fxCommit().then((done) => {
      if (done) toast(t('color.fx.applied'), 'ok');
      else void applyParamLayer();
    });
  },
};

export { drawHistogram, drawCmHisto };
