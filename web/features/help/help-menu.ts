// The "?" button at the bottom right and its menu (`ztTgNut`, `ztTgMenu`): the
// page's copy of the native Help menu, with a connection test of its own.
import { h } from '../../studio/ui/dom';
import { toast } from '../../studio/ui/toast';
import { P } from '../../studio/page';
import { host } from '../../bridge/host-types';
import { t, type PairKey, type PlainKey } from '../../i18n';

declare const __NORVAN_REMOTE_API__: string | undefined;

const GAP = 8;
const EDGE = 8;

/** The pages the host opens by key, and where they are on the web site outside the app. */
const PAGES: Readonly<Record<string, string>> = { 'help-vi': '/vi/help', news: '/vi/news', 'user-guide': '/vi/user-guide', help: '/help' };

/** Only used outside the app (a browser during development); inside it the host owns the addresses. */
const SITE_BASE = 'https://norvan.studio';

function apiBase(): string {
  const w = window as unknown as { __NORVAN_API_BASE__?: unknown };
  if (w.__NORVAN_API_BASE__) return String(w.__NORVAN_API_BASE__);
  return typeof __NORVAN_REMOTE_API__ === 'string' ? __NORVAN_REMOTE_API__ : 'https://api.norvan.studio';
}

function openPage(key: string): void {
  const h0 = host();
  if (!h0) {
    window.open(SITE_BASE + PAGES[key], '_blank', 'noopener');
    return;
  }
  let answer: Promise<unknown>;
  try {
    answer = Promise.resolve(h0.core.invoke('mo_trang_ngoai', { dich: key }));
  } catch (e) {
    answer = Promise.reject(e);
  }
  answer.catch((e: unknown) => toast(t('help.openFailed', { error: e instanceof Error ? e.message : String(e) }), 'err'));
}

function keyboardShortcuts(): void {
  if (typeof P.toggleKbHelp === 'function') {
    (P.toggleKbHelp as () => void)();
    return;
  }
  const panel = document.getElementById('kbHelp');
  if (panel) panel.hidden = !panel.hidden;
  else toast(t('help.keysMissing'), 'err');
}

/** GET /capabilities through the page's fetch (the bridge sends it to the API base) and says how it went. */
export async function testConnection(): Promise<void> {
  toast(t('help.net.checking'), 'ok');
  const base = apiBase();
  const t0 = performance.now();
  try {
    const r = await fetch('/capabilities');
    const ms = Math.round(performance.now() - t0);
    if (r.ok) toast(t('help.net.ok', { base, ms }), 'ok');
    else toast(t('help.net.status', { base, status: r.status, ms }), 'err');
  } catch (e) {
    toast(t('help.net.failed', { base, error: e instanceof Error ? e.message : String(e) }), 'err');
  }
}

interface Row {
  label: PairKey & PlainKey;
  hint?: string;
  run(): void;
}

const ROWS: readonly Row[] = [
  { label: 'help.customerService', run: () => openPage('help-vi') },
  { label: 'help.whatsNew', run: () => openPage('news') },
  { label: 'help.beginnersGuide', run: () => openPage('user-guide') },
  { label: 'help.feedback', run: () => openPage('help-vi') },
  { label: 'help.helpCenter', run: () => openPage('help') },
  { label: 'help.shortcuts', hint: 'Ctrl+/', run: keyboardShortcuts },
  { label: 'help.network', run: () => void testConnection() },
  { label: 'help.proxy', run: () => toast(t('help.notWired', { label: t('help.proxy') }), 'err') },
];

let button: HTMLButtonElement | null = null;
let menu: HTMLElement | null = null;

function closeMenu(): void {
  menu?.remove();
  menu = null;
}

function openMenu(): void {
  if (!button) return;
  menu = h(
    'div',
    { id: 'ztTgMenu', class: 'zt-help-menu', role: 'menu' },
    ...ROWS.map((row) =>
      h(
        'button',
        { type: 'button', role: 'menuitem', onclick: () => (closeMenu(), row.run()) },
        h('span', {}, t(row.label)),
        row.hint ? h('kbd', {}, row.hint) : null,
      ),
    ),
  );
  document.body.append(menu);
  const b = button.getBoundingClientRect();
  menu.style.left = Math.max(EDGE, b.right - menu.offsetWidth) + 'px';
  menu.style.top = Math.max(EDGE, b.top - menu.offsetHeight - GAP) + 'px';
}

export function installHelpMenu(): void {
  button = h('button', { id: 'ztTgNut', class: 'zt-help-btn', type: 'button', title: t('help.button'), 'aria-label': t('help.button') }, '?');
  button.addEventListener('click', () => (menu ? closeMenu() : openMenu()));
  document.body.append(button);
  document.addEventListener(
    'pointerdown',
    (e) => {
      const target = e.target as Node;
      if (menu && !menu.contains(target) && !button!.contains(target)) closeMenu();
    },
    true,
  );
  window.addEventListener('resize', closeMenu);
  document.addEventListener('keydown', (e) => {
    if (e.key === 'Escape' && menu) closeMenu();
  });
}
