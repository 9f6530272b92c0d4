// Coarse-wrinkle removal heals with a large radius; next to the nostrils it
// would read their dark holes as wrinkles and fill them. Two soft discs around
// the nostril landmarks are taken out of its mask first.
import type { FxCtx } from './row';
import { lm } from './row';

const NOSTRILS = [98, 327];

/**
 * A copy of `mask` (over the box of `c`) with weight 0 within 0.6 r of each
 * nostril landmark, rising linearly to the mask's own weight at r, r =
 * max(3, 0.055 fw). Without landmarks, or on any error, the mask itself.
 */
export function protectNostrils(mask: Float32Array, c: FxCtx): Float32Array {
  try {
    if (!c.fc) return mask;
    const out = mask.slice();
    const r = Math.max(3, 0.055 * c.M.fw);
    for (const i of NOSTRILS) {
      const p = lm(c, i);
      if (!p) continue;
      const cx = p[0] - c.box.x, cy = p[1] - c.box.y;
      const x0 = Math.max(0, Math.floor(cx - r)), x1 = Math.min(c.w - 1, Math.ceil(cx + r));
      const y0 = Math.max(0, Math.floor(cy - r)), y1 = Math.min(c.h - 1, Math.ceil(cy + r));
      for (let y = y0; y <= y1; y++)
        for (let x = x0; x <= x1; x++) {
          const d = Math.hypot(x - cx, y - cy);
          if (d >= r) continue;
          const keep = d <= 0.6 * r ? 0 : (d - 0.6 * r) / (0.4 * r);
          out[y * c.w + x]! *= keep;
        }
    }
    return out;
  } catch (e) {
    console.warn('[Norvan] nostril protection skipped', e);
    return mask;
  }
}
