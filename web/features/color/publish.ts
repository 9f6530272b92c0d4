// The colour panel's names as the page publishes them (web/studio/publish.ts).
import type { PageApi } from '../../studio/page';
import type { ImageRecord } from '../../studio/types';
import { cur } from '../../studio/state';
import { flattenLayer } from '../../studio/history/layer';
import { CRF, liveFinalize, liveTrigger } from './live';
import { applyLayerToUI, applyParamLayer, bakeAdjust, collectLayer, hasContent, layerAnyConfirmed, renderLayer, scheduleAutoAdjust, scheduleParamLayer, syncLayerFromHistory, syncPanelFromImage } from './layer';
import { clearPreview, filterStr, livePreviewAdjust, prepBase } from './preview';
import { drawCmHisto, drawHistogram } from './histogram';
import { isDragging } from './gate';
import { quickAuto, resetBasic } from './sections/basic';
import { fxAmt, fxCommit, fxPick, fxProfile } from './sections/filters';
import { ltReset, resetCurve } from './sections/light';
import { hslMode, resetHSL } from './sections/hsl';
import { cmcClear, cmcPeek, resetCmCurve } from './sections/curves';
import { resetColorGrade } from './sections/grade';
import { pickWB } from './sections/white-balance';
import { resetDetail } from './sections/detail';
import { boxBlur } from './sections/structure';

export { isDragging };

type ColourPage = Pick<
  PageApi,
  | '_liveTrigger' | '_CRF' | '_liveFinalize' | 'livePreviewAdjust' | 'clearPreview' | '_adjFilterStr' | '_bakeAdjust' | '_adjPrepBase'
  | 'applyParamLayer' | 'scheduleAutoAdjust' | 'scheduleParamLayer' | '_renderLayer' | '_collectLayer' | '_applyLayerToUI' | '_layerAny'
  | '_layerAnyConfirmed' | '_flattenLayer' | '_syncLayerFromHistory' | '_syncPanelFromImage' | 'drawHistogram' | 'drawCmHisto'
  | 'resetBasic' | 'resetHSL' | 'resetCmCurve' | 'resetColorGrade' | 'cmcClear' | 'hslMode' | 'pickWB' | '_adjRestore' | '_adjResetControls' | 'resetDetail' | '_boxBlur'
  | 'fxPick' | 'fxAmt' | 'fxProfile' | 'fxCommit' | 'resetCurve' | 'ltReset' | 'cmcPeek' | 'quickAuto'
>;

export function colourPage(): ColourPage {
  return {
    _liveTrigger: liveTrigger,
    _CRF: CRF,
    _liveFinalize: liveFinalize,
    livePreviewAdjust,
    clearPreview,
    _adjFilterStr: filterStr,
    _bakeAdjust: bakeAdjust,
    _adjPrepBase: prepBase,
    applyParamLayer,
    scheduleAutoAdjust,
    scheduleParamLayer,
    _renderLayer: (im: ImageRecord) => renderLayer(im, (im.adjVals ?? collectLayer()) as Record<string, unknown>),
    _collectLayer: collectLayer,
    _applyLayerToUI: applyLayerToUI,
    _layerAny: () => hasContent(collectLayer()),
    _layerAnyConfirmed: layerAnyConfirmed,
    _flattenLayer: flattenLayer,
    _syncLayerFromHistory: (im?: ImageRecord) => {
      const r = im ?? cur();
      if (r) syncLayerFromHistory(r);
    },
    _syncPanelFromImage: () => syncPanelFromImage(cur()),
    drawHistogram: () => void drawHistogram(),
    drawCmHisto,
    resetBasic,
    resetHSL,
    resetCmCurve,
    resetColorGrade,
    cmcClear,
    hslMode,
    pickWB,
    _adjRestore: applyLayerToUI,
    _adjResetControls: () => applyLayerToUI(null),
    resetDetail,
    _boxBlur: boxBlur,
    fxPick,
    fxAmt,
    fxProfile,
    fxCommit,
    resetCurve,
    ltReset,
    cmcPeek,
    quickAuto,
  };
}
