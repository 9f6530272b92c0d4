// Crop & Rotate's names as the page publishes them (web/studio/publish.ts).
import type { PageApi } from '../../studio/page';
import { applyCropBox, crAlign, crAutoLevel, crExpand, crFlip, cropBoxReset, cropRatio, crPreset, crReset, crResetRot, crRestore, crRot, crSwap, ztCrAngle } from './index';

export { crRestore };

type CropPage = Pick<PageApi, 'crRot' | 'crFlip' | 'crAutoLevel' | 'crAlign' | 'crPreset' | 'crExpand' | 'crReset' | 'crResetRot' | 'crSwap' | 'applyCropBox' | 'cropRatio' | 'cropBoxReset' | 'ztCrAngle'>;

export function cropPage(): CropPage {
  return { crRot, crFlip, crAutoLevel, crAlign, crPreset, crExpand, crReset, crResetRot, crSwap, applyCropBox, cropRatio, cropBoxReset, ztCrAngle };
}
