// White balance: grey-world from a small copy of the view image, and the
// eyedropper that scales the channels so the clicked area becomes grey.
import { engine } from '../../../engine/client';
import { cur } from '../../../studio/state';
import { commitBlob } from '../../../studio/history/history';
import { toast } from '../../../studio/ui/toast';
import { $ } from '../../../studio/ui/dom';
import { t } from '../../../i18n';
import { encode, measureSmall } from '../pixels';

const clamp100 = (v: number): number => Math.max(-100, Math.min(100, Math.round(v)));

/** Sets Temp and Tint as a user would (input and change), so the Basic section renders. */
export function setWhiteBalance(temp: number, tint: number): void {
  for (const [id, v] of [['cb-temp', temp], ['cb-tint', tint]] as const) {
    const el = document.getElementById(id) as HTMLInputElement | null;
    if (!el) continue;
    el.value = String(v);
    el.dispatchEvent(new Event('input', { bubbles: true }));
    el.dispatchEvent(new Event('change', { bubbles: true }));
  }
}

export async function autoWhiteBalance(): Promise<void> {
  const im = cur();
  if (!im) {
    toast(t('photo.chooseFirst'), 'err');
    return;
  }
  try {
    const r = await measureSmall('wb', im.blob, 160, 'autoWhiteBalance', null);
    setWhiteBalance(clamp100(r.temp), clamp100(r.tint));
    toast(t('color.wb.autoDone'), 'ok');
  } catch (e) {
    console.warn('[Norvan] auto white balance failed', e);
    toast(t('photo.chooseFirst'), 'err');
  }
}

/** `pickWB`: the next click on the view image picks the area that should be neutral. */
export function pickWB(): void {
  const im = cur();
  const img = $<HTMLImageElement>('viewImg');
  if (!im || !img) {
    toast(t('photo.chooseFirst'), 'err');
    return;
  }
  toast(t('color.wb.pickHint'), 'ok');
  img.style.cursor = 'crosshair';
  img.addEventListener(
    'click',
    (e) => {
      img.style.cursor = '';
      const r = img.getBoundingClientRect();
      void applyPicked(im, (e.clientX - r.left) / r.width, (e.clientY - r.top) / r.height);
    },
    { once: true },
  );
}

async function applyPicked(im: NonNullable<ReturnType<typeof cur>>, fx: number, fy: number): Promise<void> {
  const src = im.blob;
  try {
    const info = await engine.setBase('wbpick', src);
    const x = Math.min(info.width - 1, Math.max(0, Math.floor(fx * info.width)));
    const y = Math.min(info.height - 1, Math.max(0, Math.floor(fy * info.height)));
    const gains = await engine.measure('eyedropperGains', 'wbpick', { x, y });
    const px = await engine.run('applyGains', 'wbpick', gains);
    engine.dropBase('wbpick');
    commitBlob(im, await encode(px));
    toast(t('color.wb.done'), 'ok');
  } catch (e) {
    console.warn('[Norvan] eyedropper failed', e);
  }
}
