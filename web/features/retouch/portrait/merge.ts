// Texture-preserving merge of server results: the result's tone with the fine
// texture of the image that was sent, except where the server changed the
// tone by 10 or more (a removed blemish stays removed). The pixels are merged
// by the engine's textureMerge on the two images stacked in one buffer.
import { engine } from '../../../engine/client';

/** The paths whose `call` results are merged; face detail takes the texture back everywhere. */
export const MERGED_PATHS: ReadonlySet<string> = new Set(['/face-enhance', '/retouch', '/blemish-remove']);

export async function mergeTexture(sent: Blob | null, result: Blob, path: string): Promise<Blob> {
  if (!sent) return result;
  const [a, b] = await Promise.all([createImageBitmap(sent), createImageBitmap(result)]);
  // Another size is another picture: nothing to merge.
  if (a.width !== b.width || a.height !== b.height) return result;
  const w = a.width;
  const h = a.height;
  const both = new OffscreenCanvas(w, 2 * h);
  const g = both.getContext('2d', { willReadFrequently: true })!;
  g.drawImage(a, 0, 0);
  g.drawImage(b, 0, h);
  const data = g.getImageData(0, 0, w, 2 * h).data;
  const radius = Math.min(8, Math.max(1.5, Math.min(w, h) / 220));
  const out = await engine.apply('textureMerge', { data, width: w, height: 2 * h }, { radius, gated: path !== '/face-enhance' });
  return engine.png({ data: out.rgba.subarray(0, w * h * 4), width: w, height: h });
}
