// The param layer (client-side adjustments kept as values on top of `blob`).
// A server or canvas result already contains the layer's effect, so
// committing one ends the layer; otherwise it would be applied twice.
import { emit } from '../hooks';
import { S } from '../state';
import type { ImageRecord } from '../types';

export function flattenLayer(im: ImageRecord): void {
  const had = im._layOn || im._layBase || im.adjVals;
  im._layBase = null;
  im.adjVals = null;
  im._layOn = false;
  if (had && S.lib[S.active] === im) emit('layerReset');
}

/** Puts the param-layer controls back to the values a history step applied. */
export function restoreLayerControls(vals: Record<string, unknown> | null): void {
  emit('layerRestore', vals);
}
