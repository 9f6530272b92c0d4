// The face-finishing chain, face detail restoration and the single server
// actions (red eye) of the portrait panel.
import { cur } from '../../../studio/state';
import { call, _cfetch } from '../../../studio/history/call';
import { commitBlob } from '../../../studio/history/history';
import { LiveFamily } from '../../../studio/history/live';
import { ZT } from '../../../studio/surface';
import { toast } from '../../../studio/ui/toast';
import { t } from '../../../i18n';
import { PFX, num } from './controls';

function imageForm(img: Blob, fields: Record<string, string> = {}): FormData {
  const f = new FormData();
  f.append('file', img, 'image.png');
  for (const [k, v] of Object.entries(fields)) f.append(k, v);
  return f;
}

/**
 * Every slider above 0, in table order, from the base: each step gets the
 * previous step's image; a step that fails keeps its input. When no step
 * succeeded there is nothing to commit (null keeps the history as it is).
 */
async function runPfx(base: Blob): Promise<Blob | null> {
  try {
    let img = base;
    let made = false;
    for (const step of PFX) {
      const v = num(step.id);
      if (v <= 0) continue;
      const out = await _cfetch(step.path, imageForm(img, { amount: (v / 100).toFixed(2), ...step.fields }));
      if (out) {
        img = out;
        made = true;
      }
    }
    return made ? img : null;
  } catch (e) {
    toast(t('pt.aiNoReply', { error: e instanceof Error ? e.message : String(e) }), 'err');
    return null;
  }
}

export const pfxFamily = new LiveFamily({
  baseKey: '_pfxBase',
  onKey: '_pfxOn',
  debounceMs: 300,
  isNeutral: () => PFX.every((s) => num(s.id) <= 0),
  render: runPfx,
});

/** `schedulePfx`: a face-group slider changed. */
export function schedulePfx(): void {
  pfxFamily.touch();
}

let feRunning = false;

export const faceDetailFamily = new LiveFamily({
  baseKey: '_feBase',
  onKey: '_feOn',
  debounceMs: 0,
  isNeutral: () => false,
  async render(base, im) {
    feRunning = true;
    try {
      const out = await call('/face-enhance', imageForm(base), null, null, t('pt.faceEnhancing'));
      if (out) toast(t('pt.faceEnhanced'), 'ok');
      // Nothing made yet: the next press starts from the photo as it is then.
      else if (!im._feOn) faceDetailFamily.end();
      return out;
    } finally {
      feRunning = false;
    }
  },
});

/** `faceEnhanceND`: every press renders from the same base; the first result adds a step, later ones replace it. */
export function faceEnhanceND(): void {
  if (feRunning) return;
  if (!cur()) {
    toast(t('photo.chooseFirst'), 'err');
    return;
  }
  faceDetailFamily.touch();
}

/** `portraitAction`: one server operation on the current image, committed as a new step. */
export async function portraitAction(path: string, fields: Record<string, string> = {}, text?: string): Promise<boolean> {
  const im = cur();
  if (!im) {
    toast(t('photo.chooseFirst'), 'err');
    return false;
  }
  const out = await call(path, imageForm(im.blob, fields), null, null, text);
  if (!out) return false;
  commitBlob(im, out);
  toast(t('pt.applied'), 'ok');
  return true;
}

/** The red-eye switch: on sets the client effect to 70 and runs the server's red-eye removal once. */
export async function redEyeSwitch(on: boolean): Promise<void> {
  if (typeof ZT.applyFx === 'function') await ZT.applyFx('redeye', on ? 70 : 0);
  if (on) await portraitAction('/redeye', {}, t('pt.redeyeBusy'));
}
