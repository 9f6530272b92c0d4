// The edit rail: which editing panel is shown, with the aliases of older tool
// keys. The tools themselves come from the feature list (installFeatures).
import type { RailTool } from '../../features/feature';
import { S } from '../state';
import { ZT } from '../surface';
import { finishLive } from '../history/live-registry';
import { t } from '../../i18n';

const tools: RailTool[] = [];
const onEnter = new Map<string, () => void>();

/** The rail's tools in order (filled once at start). */
export const TOOLS: readonly RailTool[] = tools;

export function registerTool(t: RailTool, entered?: () => void): void {
  tools.push(t);
  if (entered) onEnter.set(t.key, entered);
}

export const TOOL_ALIASES: Readonly<Record<string, string>> = {
  portrait: 'retouch', evliquify: 'retouch', evmakeup: 'retouch', evphoto: 'retouch', settings: 'retouch',
  light: 'color', effects: 'color', local: 'masking', crop: 'croprot', clothing: 'clothadj',
  background: 'bgadj', pet: 'petadj', tether: 'tether2', autofolder: 'autoie',
};

export function resolveTool(t: string): string | null {
  const key = TOOL_ALIASES[t] ?? t;
  return tools.some((x) => x.key === key) ? key : null;
}

export function setTool(name: string): void {
  const key = resolveTool(String(name));
  if (!key) return;
  if (key !== S.curTool) {
    if (S.curTool === 'retouch' && typeof ZT.finishPortraitLive === 'function') ZT.finishPortraitLive();
    finishLive();
  }
  S.curTool = key;
  document.body.dataset.tool = key;
  for (const x of tools) {
    const panel = document.getElementById('sub-' + x.key);
    if (panel) panel.hidden = x.key !== key;
    document.querySelector(`#editRail [data-tool="${x.key}"]`)?.classList.toggle('on', x.key === key);
  }
  const title = document.getElementById('panelTitle');
  const tool = tools.find((x) => x.key === key)!;
  if (title) title.textContent = t(tool.label);
  const crop = document.getElementById('cropOverlay');
  if (crop) crop.hidden = key !== 'croprot';
  onEnter.get(key)?.();
}

/** The panel's Apply action: the open tool's own apply. */
export function applyEdit(): void {
  tools.find((x) => x.key === S.curTool)?.apply?.();
}
