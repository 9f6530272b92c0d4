// The studio's theme switch; the bridge applies the user's choice through it.
import { lsGet, lsSet } from '../../bridge/storage';

export function setTheme(t: 'dark' | 'light'): void {
  const theme = t === 'light' ? 'light' : 'dark';
  document.documentElement.dataset.theme = theme;
  lsSet('pervia_theme', theme);
}

export function installTheme(): void {
  const last = lsGet('pervia_theme');
  document.documentElement.dataset.theme = last === 'light' ? 'light' : 'dark';
  window.addEventListener('message', (e) => {
    const d = e.data as { type?: string; theme?: string } | null;
    if (e.source === window && d && d.type === 'norvan-theme' && (d.theme === 'dark' || d.theme === 'light')) setTheme(d.theme);
  });
}
