// The effects table and its runner, installed on the shared surface: `ZT.FX`,
// `ZT.K`, `ZT.blurU8`, `ZT.applyFx`, `ZT.liveEnd`, `ZT.runSteps`, and the
// slider rows of the retouch, background, clothing and pet panels.
import { ZT } from '../../../studio/surface';
import { BASE_ROWS } from './table-base';
import { MORE_ROWS } from './table-more';
import { K, blurU8 } from './kernels';
import { applyFx, liveEnd, runSteps } from './runner';
import { buildPanel, wireControls, ztFxReset, ztFxSlide, ztWired } from './sliders';
import type { FxPanel, FxRow } from './row';

export type { FxRow, FxCtx } from './row';
export type { FxStep } from './runner';
export { ztFxReset, ztFxSlide, ztWired };

/** Appends rows to `ZT.FX`; a row whose id is already there is not added again. */
export function addFxRows(rows: readonly FxRow[]): void {
  const have = new Set(ZT.FX.map((r) => r.id));
  for (const r of rows) if (!have.has(r.id)) ZT.FX.push(r), have.add(r.id);
}

const PANELS: readonly FxPanel[] = ['retouch', 'bgadj', 'clothadj', 'petadj'];
// Panels and wired controls that come later are looked for a bounded number of times.
const TRIES = 60;
const TRY_MS = 1000;

let installed = false;

export function installFx(): void {
  if (installed) return;
  installed = true;
  Object.assign(ZT.K, K);
  addFxRows([...BASE_ROWS, ...MORE_ROWS]);
  Object.assign(ZT, { blurU8, applyFx, liveEnd, runSteps, addFxRows });
  const waiting = new Set(PANELS);
  let tries = 0;
  const look = (): void => {
    wireControls();
    for (const p of [...waiting]) if (buildPanel(p, ZT.FX)) waiting.delete(p);
    if (++tries < TRIES) window.setTimeout(look, TRY_MS);
  };
  look();
}
