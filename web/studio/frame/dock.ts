// The floating dock over the viewer: panels whose right edge, bottom edge and
// corner resize them; sizes are remembered. The panels come from the feature
// list (installFeatures).
import type { DockPanel } from '../../features/feature';
import { lsGet, lsSet } from '../../bridge/storage';

export const DOCK_MIN = { w: 210, h: 160 };
const panels = new Map<string, DockPanel>();

const key = (name: string): string => 'norvan_dock_co_' + name;

export function registerDock(p: DockPanel): void {
  panels.set(p.key, p);
}

export function dockSize(name: string): { w: number; h: number } {
  const def = panels.get(name)?.size ?? { w: 268, h: 380 };
  try {
    const v = JSON.parse(lsGet(key(name)) || 'null') as { w?: unknown; h?: unknown } | null;
    if (v && typeof v.w === 'number' && typeof v.h === 'number') return { w: Math.max(DOCK_MIN.w, v.w), h: Math.max(DOCK_MIN.h, v.h) };
  } catch {
    /* unreadable size: use the default */
  }
  return { ...def };
}

function panelOf(name: string): HTMLElement | null {
  return document.getElementById('dock-' + name);
}

export function toggleDock(name: string, force?: boolean): void {
  const panel = panelOf(name);
  if (!panel) return;
  const open = force ?? panel.hidden;
  for (const n of panels.keys()) {
    const p = panelOf(n);
    if (p && n !== name) p.hidden = true;
    document.querySelector(`#dockBar [data-dock="${n}"]`)?.classList.toggle('on', n === name && open);
  }
  panel.hidden = !open;
  if (open) {
    const s = dockSize(name);
    panel.style.width = s.w + 'px';
    panel.style.height = s.h + 'px';
    panels.get(name)?.opened?.();
  }
}

/** The right edge, bottom edge and corner grips of a panel. */
export function wireResize(name: string, panel: HTMLElement): void {
  panel.querySelectorAll<HTMLElement>('[data-grip]').forEach((grip) => {
    grip.addEventListener('pointerdown', (e) => {
      e.preventDefault();
      const dir = grip.dataset.grip!;
      const start = { x: e.clientX, y: e.clientY, w: panel.offsetWidth, h: panel.offsetHeight };
      grip.setPointerCapture(e.pointerId);
      const move = (ev: PointerEvent): void => {
        if (dir.includes('r')) panel.style.width = Math.max(DOCK_MIN.w, start.w + ev.clientX - start.x) + 'px';
        if (dir.includes('b')) panel.style.height = Math.max(DOCK_MIN.h, start.h + ev.clientY - start.y) + 'px';
      };
      const up = (ev: PointerEvent): void => {
        grip.releasePointerCapture(ev.pointerId);
        grip.removeEventListener('pointermove', move);
        grip.removeEventListener('pointerup', up);
        grip.removeEventListener('pointercancel', up);
        lsSet(key(name), JSON.stringify({ w: panel.offsetWidth, h: panel.offsetHeight }));
      };
      grip.addEventListener('pointermove', move);
      grip.addEventListener('pointerup', up);
      grip.addEventListener('pointercancel', up);
    });
  });
}
