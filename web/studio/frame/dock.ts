// The floating dock over the viewer: Presets, Masks and History panels whose
// right edge, bottom edge and corner resize them; sizes are remembered.
import { lsGet, lsSet } from '../../bridge/storage';
import { P } from '../page';

export const DOCK_SIZES: Readonly<Record<string, { w: number; h: number }>> = {
  presets: { w: 268, h: 560 },
  masks: { w: 268, h: 420 },
  history: { w: 268, h: 380 },
};
export const DOCK_MIN = { w: 210, h: 160 };

const key = (name: string): string => 'norvan_dock_co_' + name;

export function dockSize(name: string): { w: number; h: number } {
  const def = DOCK_SIZES[name] ?? { w: 268, h: 380 };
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
  for (const n of Object.keys(DOCK_SIZES)) {
    const p = panelOf(n);
    if (p && n !== name) p.hidden = true;
    document.querySelector(`#dockBar [data-dock="${n}"]`)?.classList.toggle('on', n === name && open);
  }
  panel.hidden = !open;
  if (open) {
    const s = dockSize(name);
    panel.style.width = s.w + 'px';
    panel.style.height = s.h + 'px';
    if (name === 'history') P.renderHistory();
  }
}

function wireResize(name: string): void {
  const panel = panelOf(name);
  if (!panel) return;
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

export function installDock(): void {
  for (const name of Object.keys(DOCK_SIZES)) wireResize(name);
  document.querySelectorAll<HTMLElement>('#dockBar [data-dock]').forEach((b) => {
    b.addEventListener('click', () => toggleDock(b.dataset.dock!));
  });
  document.querySelectorAll<HTMLElement>('.dock-panel [data-dock-close]').forEach((b) => {
    b.addEventListener('click', () => toggleDock(b.dataset.dockClose!, false));
  });
}
