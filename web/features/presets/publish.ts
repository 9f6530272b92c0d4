// The preset names as the page publishes them (web/studio/publish.ts).
import type { PageApi } from '../../studio/page';
import { resetLook } from './apply';
import { applyPreset, delPreset, renderPresetsLeft, savePreset } from './panel';
import { getPresets, savePresets } from './store';

type PresetsPage = Pick<PageApi, 'getPresets' | 'savePresets' | 'savePreset' | 'applyPreset' | 'delPreset' | 'renderPresetsLeft' | 'resetLook'>;

export function presetsPage(): PresetsPage {
  return { getPresets, savePresets, savePreset, applyPreset, delPreset, renderPresetsLeft, resetLook };
}
