// Server blemish removal may take nostrils for blemishes: the nostril discs of
// the image that was sent are laid back over the reply, fully up to 0.55 r and
// fading out at r. Canvas compositing does the blend; the engine encodes.
import { engine } from '../../../engine/client';
import { cur } from '../../../studio/state';
import { ZT } from '../../../studio/surface';

const NOSTRILS = [98, 327] as const;

export async function restoreNostrils(sent: Blob | null, result: Blob): Promise<Blob> {
  const im = cur();
  if (!sent || !im || im.blob !== sent || typeof ZT.ctxFor !== 'function') return result;
  const [a, b] = await Promise.all([createImageBitmap(sent), createImageBitmap(result)]);
  if (a.width !== b.width || a.height !== b.height) return result;
  const face = await ZT.ctxFor(im, a.width, a.height);
  if (!face) return result;
  const r = Math.max(4, 0.055 * face.M.fw);
  const out = new OffscreenCanvas(b.width, b.height);
  const g = out.getContext('2d')!;
  g.drawImage(b, 0, 0);
  for (const k of NOSTRILS) {
    const p = face.P[k];
    if (!p) continue;
    const disc = new OffscreenCanvas(b.width, b.height);
    const d = disc.getContext('2d')!;
    d.drawImage(a, 0, 0);
    const fade = d.createRadialGradient(p[0], p[1], 0, p[0], p[1], r);
    fade.addColorStop(0, 'rgba(0,0,0,1)');
    fade.addColorStop(0.55, 'rgba(0,0,0,1)');
    fade.addColorStop(1, 'rgba(0,0,0,0)');
    d.globalCompositeOperation = 'destination-in';
    d.fillStyle = fade;
    d.fillRect(0, 0, b.width, b.height);
    g.drawImage(disc, 0, 0);
  }
  return engine.png(out);
}
