// Skin retouching through `/retouch`: a live family from `_pbase` (240 ms after
// the last change, one request in flight, the last values always sent) and
// the non-live apply that the Apply button and the import auto-retouch run.
import { S, cur } from '../../../studio/state';
import type { ImageRecord } from '../../../studio/types';
import { call } from '../../../studio/history/call';
import { commitBlob, refreshUrl } from '../../../studio/history/history';
import { flattenLayer } from '../../../studio/history/layer';
import { LiveFamily } from '../../../studio/history/live';
import { invalidate } from '../../../studio/invalidate';
import { emit } from '../../../studio/hooks';
import { ZT } from '../../../studio/surface';
import { toast } from '../../../studio/ui/toast';
import { t } from '../../../i18n';
import { isOn, num } from './controls';

const SLOW_MS = 6000;
// The first diffusion request of a page load may have to load its model.
let warm = false;

const amount = (): number => Math.max(num('s-smooth'), num('s-blemish'), num('s-master')) / 100;
const neutral = (): boolean => amount() <= 0 && num('s-porcelain') <= 0;

function brushCanvas(): HTMLCanvasElement | null {
  const c = document.getElementById('meshBrush');
  return c instanceof HTMLCanvasElement && c.width > 0 && c.height > 0 ? c : null;
}

/** The retouch brush's strokes as a PNG, or null when nothing is painted (alpha above 10 anywhere). */
async function brushMask(): Promise<Blob | null> {
  const c = brushCanvas();
  if (!c) return null;
  // A small copy answers "anything painted?" without walking every pixel.
  const s = Math.min(1, 256 / Math.max(c.width, c.height));
  const probe = new OffscreenCanvas(Math.max(1, Math.round(c.width * s)), Math.max(1, Math.round(c.height * s)));
  const g = probe.getContext('2d')!;
  g.drawImage(c, 0, 0, probe.width, probe.height);
  const a = g.getImageData(0, 0, probe.width, probe.height).data;
  let painted = false;
  for (let i = 3; i < a.length && !painted; i += 4) painted = a[i]! > 10;
  if (!painted) return null;
  return new Promise((res) => c.toBlob(res, 'image/png'));
}

function clearBrush(): void {
  const c = brushCanvas();
  c?.getContext('2d')?.clearRect(0, 0, c.width, c.height);
}

async function retouchRequest(src: Blob, live: boolean): Promise<Blob | null> {
  const diffusion = isOn('diffPro');
  const f = new FormData();
  f.append('file', src, 'image.png');
  f.append('amount', amount().toFixed(2));
  f.append('radius', String(Math.round(num('s-radius'))));
  f.append('mode', diffusion ? 'diffusion' : 'ai');
  f.append('smooth', (num('s-porcelain') / 100).toFixed(2));
  if (!live) {
    const mask = await brushMask();
    if (mask) f.append('edit_mask', mask, 'edit_mask.png');
  }
  const warmUp = diffusion && !warm;
  const text = warmUp ? t('pt.firstLoad') : live ? t('pt.updating') : t('pt.retouching');
  const started = performance.now();
  const out = await call('/retouch', f, null, null, text, { live });
  if (out && diffusion) {
    if (!warmUp && performance.now() - started > SLOW_MS) toast(t('pt.slowReload'), 'ok');
    warm = true;
  }
  return out;
}

export const skinFamily = new LiveFamily({
  baseKey: '_pbase',
  onKey: '_pliveOn',
  debounceMs: 240,
  isNeutral: neutral,
  render: (base) => retouchRequest(base, true),
});

/** A skin input changed: only while the portrait tool is open. */
export function schedulePortraitApply(): void {
  if (S.curTool !== 'retouch') return;
  skinFamily.touch();
}

// The live step shows its base again (no request).
function showBase(im: ImageRecord): void {
  const base = im._pbase as Blob | null;
  if (!base || !im._pliveOn) return;
  im.hist[im.hi] = base;
  refreshUrl(im);
  invalidate({ strip: true, view: cur() === im, history: true });
}

/** `applyRetouch`: live runs go through the family; a non-live run commits and ends the live edit. */
export async function applyRetouch(live = false): Promise<void> {
  const im = cur();
  if (!im) {
    toast(t('photo.chooseFirst'), 'err');
    return;
  }
  if (live) {
    skinFamily.touch();
    return;
  }
  if (neutral()) {
    showBase(im);
    skinFamily.end();
    return;
  }
  const src = (im._pbase as Blob | null) ?? im.blob;
  const out = await retouchRequest(src, false);
  // A failure keeps the live base, so the next change retries.
  if (!out || !S.lib.includes(im)) return;
  if (im._pliveOn && im._pbase) {
    flattenLayer(im);
    im.hist[im.hi] = out;
    refreshUrl(im);
    invalidate({ strip: true, view: cur() === im, history: true });
    if (cur() === im) emit('photoShown', im);
  } else {
    commitBlob(im, out);
  }
  skinFamily.end();
  toast(t('pt.retouchApplied'), 'ok');
  ZT.dropCache?.(im);
  clearBrush();
}

/** Intensity levels: factors of the skin sliders' bases. */
const LEVELS: Readonly<Record<string, number>> = { light: 0.55, std: 0.8, pro: 1, max: 1.25 };
const LEVEL_KEYS = { light: 'pt.level.light', std: 'pt.level.std', pro: 'pt.level.pro', max: 'pt.level.max' } as const;
const BASES: readonly [string, number][] = [['s-master', 60], ['s-smooth', 60], ['s-porcelain', 35], ['s-blemish', 100]];

/** `setProLevel`: sets the skin sliders for a level; nothing is sent until the next retouch. */
export function setProLevel(level: string): void {
  const k = LEVELS[level];
  if (k === undefined) return;
  for (const [id, base] of BASES) {
    const el = document.getElementById(id) as HTMLInputElement | null;
    if (el) el.value = String(Math.min(Number(el.max) || 100, Math.round(base * k)));
  }
  toast(t('pt.level', { level: t(LEVEL_KEYS[level as keyof typeof LEVEL_KEYS]) }), 'ok');
}
