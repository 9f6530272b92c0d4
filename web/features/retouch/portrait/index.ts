// The server-backed portrait operations: skin retouching, the face-finishing
// chain, face detail restoration and red eye, with the rows of the portrait
// panel that drive them.
import { addCallPost } from '../../../studio/history/call';
import { ZT } from '../../../studio/surface';
import { buildControls, PFX, SKIN_IDS } from './controls';
import { applyRetouch, schedulePortraitApply, setProLevel, skinFamily } from './skin';
import { faceDetailFamily, faceEnhanceND, pfxFamily, portraitAction, redEyeSwitch, schedulePfx } from './face';
import { restoreNostrils } from './nostrils';
import { MERGED_PATHS, mergeTexture } from './merge';

export { applyRetouch, schedulePortraitApply, setProLevel, faceEnhanceND, portraitAction, schedulePfx };

let installed = false;

export function installPortrait(root: HTMLElement): void {
  if (installed) return;
  installed = true;
  const stack = root.querySelector<HTMLElement>('#ptStack') ?? root;
  const c = buildControls(stack);

  // "Freckles & Acne" drives s-blemish: its value on every input, its change forwarded.
  const blemish = document.getElementById('s-blemish') as HTMLInputElement | null;
  c.freckles.addEventListener('input', () => {
    if (blemish) blemish.value = c.freckles.value;
  });
  c.freckles.addEventListener('change', () => blemish?.dispatchEvent(new Event('change', { bubbles: true })));
  for (const id of SKIN_IDS) document.getElementById(id)?.addEventListener('change', schedulePortraitApply);
  for (const s of PFX) document.getElementById(s.id)?.addEventListener('input', schedulePfx);
  c.redEye.addEventListener('change', () => void redEyeSwitch(c.redEye.checked));
  c.faceDetail.addEventListener('click', faceEnhanceND);

  // Merged first: the nostrils are laid back over the merged image.
  addCallPost((path) => MERGED_PATHS.has(path), mergeTexture);
  addCallPost((path) => path === '/blemish-remove', restoreNostrils);
  // Leaving the tool ends the portrait live edits and drops the skin base.
  ZT.finishPortraitLive = () => {
    skinFamily.end();
    pfxFamily.end();
    faceDetailFamily.end();
  };
}

/** The page names of the portrait operations (published in web/studio/publish.ts). */
export function portraitPage() {
  return {
    applyRetouch: (live?: boolean) => void applyRetouch(!!live),
    runSkinRetouch: () => void applyRetouch(false),
    schedulePortraitApply,
    schedulePfx,
    faceEnhanceND,
    portraitAction: (path: string, fields?: Record<string, string>, text?: string) => void portraitAction(path, fields, text),
    setProLevel,
  };
}
