// Zoom and pan of the main viewer: the wheel zooms around the pointer,
// dragging pans while the hand tool is chosen, a double click toggles between
// fit and 100 %. `resetZoom` brings the photo back to fit.
const MIN = 1;
const MAX = 16;

const view = { k: 1, x: 0, y: 0 };

function frame(): HTMLElement | null {
  return document.querySelector('#stage .frame');
}

function apply(): void {
  const f = frame();
  if (!f) return;
  f.style.transform = view.k === 1 && view.x === 0 && view.y === 0 ? '' : `translate(${view.x}px, ${view.y}px) scale(${view.k})`;
  document.body.classList.toggle('zoomed', view.k > 1);
}

export function resetZoom(): void {
  view.k = 1;
  view.x = 0;
  view.y = 0;
  apply();
}

/** Zooms to `k`, keeping the point under (cx, cy) (relative to the frame's centre) in place. */
function zoomAt(k: number, cx: number, cy: number): void {
  const nk = Math.max(MIN, Math.min(MAX, k));
  view.x = cx - ((cx - view.x) * nk) / view.k;
  view.y = cy - ((cy - view.y) * nk) / view.k;
  view.k = nk;
  if (nk === 1) {
    view.x = 0;
    view.y = 0;
  }
  apply();
}

function centreOffset(e: MouseEvent): [number, number] {
  const stage = document.getElementById('stage')!.getBoundingClientRect();
  return [e.clientX - (stage.left + stage.width / 2), e.clientY - (stage.top + stage.height / 2)];
}

export function installZoom(): void {
  const stage = document.getElementById('stage');
  if (!stage) return;
  stage.addEventListener(
    'wheel',
    (e) => {
      e.preventDefault();
      const [cx, cy] = centreOffset(e);
      zoomAt(view.k * Math.exp(-e.deltaY * 0.0015), cx, cy);
    },
    { passive: false },
  );
  stage.addEventListener('dblclick', (e) => {
    const img = document.getElementById('viewImg') as HTMLImageElement | null;
    if (!img || !img.naturalWidth) return;
    const [cx, cy] = centreOffset(e);
    if (view.k > 1) resetZoom();
    else zoomAt(Math.max(2, img.naturalWidth / Math.max(1, img.clientWidth)), cx, cy);
  });
  stage.addEventListener('pointerdown', (e) => {
    if (document.body.dataset.pan !== 'hand' || view.k === 1 || e.button !== 0) return;
    if ((e.target as Element).closest('button')) return;
    const start = { x: e.clientX - view.x, y: e.clientY - view.y };
    stage.setPointerCapture(e.pointerId);
    stage.classList.add('panning');
    const move = (ev: PointerEvent): void => {
      view.x = ev.clientX - start.x;
      view.y = ev.clientY - start.y;
      apply();
    };
    const up = (): void => {
      stage.classList.remove('panning');
      stage.removeEventListener('pointermove', move);
      stage.removeEventListener('pointerup', up);
      stage.removeEventListener('pointercancel', up);
    };
    stage.addEventListener('pointermove', move);
    stage.addEventListener('pointerup', up);
    stage.addEventListener('pointercancel', up);
  });
}
