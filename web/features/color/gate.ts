// The drag gate: while a range slider is held, heavy schedulers do not run
// but leave one deferred call per name (the latest wins); the hold ends on
// release, on a change event, when the window loses focus or after 1500 ms
// without movement, and then every deferred call runs once.
const IDLE_MS = 1500;

let held: HTMLInputElement | null = null;
let idle = 0;
const deferred = new Map<string, () => void>();

/** True while a range slider is held down (`ZT.isDragging`). */
export function isDragging(): boolean {
  return held !== null;
}

/** Records `fn` under `name` when a slider is held; true when it was deferred. */
export function gated(name: string, fn: () => void): boolean {
  if (!held) return false;
  deferred.set(name, fn);
  return true;
}

function touch(): void {
  window.clearTimeout(idle);
  idle = window.setTimeout(release, IDLE_MS);
}

function release(): void {
  window.clearTimeout(idle);
  if (!held) return;
  held = null;
  const calls = [...deferred.values()];
  deferred.clear();
  for (const fn of calls) {
    try {
      fn();
    } catch (e) {
      console.warn('[smooth]', e);
    }
  }
}

let wired = false;
export function installGate(): void {
  if (wired) return;
  wired = true;
  document.addEventListener(
    'pointerdown',
    (e) => {
      const el = e.target;
      if (el instanceof HTMLInputElement && el.type === 'range') {
        held = el;
        touch();
      }
    },
    true,
  );
  document.addEventListener('pointerup', release, true);
  document.addEventListener('pointercancel', release, true);
  document.addEventListener('pointermove', () => held && touch(), true);
  document.addEventListener('input', () => held && touch(), true);
  document.addEventListener(
    'change',
    (e) => {
      if (e.target instanceof HTMLInputElement && e.target.type === 'range') release();
    },
    true,
  );
  window.addEventListener('blur', (e) => {
    if (e.target === window) release();
  });
}
