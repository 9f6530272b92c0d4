// The header bar: import and reset menus, tool buttons, mode tabs, export and
// account buttons. One menu open at a time; a press outside closes it.
import { P } from '../page';
import { setMode } from './modes';
import { redo, undo } from '../history/navigate';
import { ztResetAll, ztResetColorSliders, ztResetPortraitSliders } from '../settings/resets';
import { cur } from '../state';
import { toast } from '../ui/toast';
import { t, type PlainKey } from '../../i18n';
import { ZT } from '../surface';
import { openFilePicker, openFolderPicker } from '../library/entry';

const GAP = 4;
const EDGE = 8;
const REOPEN_GUARD_MS = 400;

let openMenu: HTMLElement | null = null;
let openBtn: HTMLElement | null = null;
let closedBy: { btn: HTMLElement; at: number } | null = null;

function closeMenu(byBtn?: HTMLElement): void {
  if (!openMenu) return;
  openMenu.hidden = true;
  openBtn?.classList.remove('on');
  if (byBtn) closedBy = { btn: byBtn, at: Date.now() };
  openMenu = null;
  openBtn = null;
}

function place(menu: HTMLElement, btn: HTMLElement): void {
  const header = document.getElementById('hdr')!.getBoundingClientRect();
  const r = btn.getBoundingClientRect();
  menu.hidden = false;
  const w = menu.offsetWidth;
  const left = Math.max(EDGE, Math.min(r.left, window.innerWidth - EDGE - w));
  menu.style.left = left + 'px';
  menu.style.top = header.bottom + GAP + 'px';
}

function toggleMenu(menuId: string, btn: HTMLElement): void {
  const menu = document.getElementById(menuId);
  if (!menu) return;
  if (openMenu === menu) {
    closeMenu();
    return;
  }
  if (closedBy && closedBy.btn === btn && Date.now() - closedBy.at < REOPEN_GUARD_MS) return;
  closeMenu();
  if (menuId === 'menuReset') {
    menu.querySelectorAll<HTMLButtonElement>('button').forEach((b) => (b.disabled = !cur()));
  }
  place(menu, btn);
  openMenu = menu;
  openBtn = btn;
  btn.classList.add('on');
}

const need = (fn: unknown, msg: PlainKey): void => {
  if (typeof fn === 'function') fn();
  else toast(t(msg), 'err');
};

const ACTIONS: Record<string, () => void> = {
  importImage: openFilePicker,
  importFolder: openFolderPicker,
  search: () => need(ZT.openSearch, 'header.missing.search'),
  resetAll: ztResetAll,
  resetPortrait: ztResetPortraitSliders,
  resetColor: ztResetColorSliders,
  hand: () => setPan(true),
  pointer: () => setPan(false),
  healing: () => need(ZT.openHealing, 'header.missing.healing'),
  lab: () => need(P.openLab, 'header.missing.lab'),
  library: () => setMode('library'),
  edit: () => setMode('edit'),
  export: () => {
    if (!cur()) toast(t('photo.chooseFirst'), 'err');
    else need(P.exportImg, 'header.missing.export');
  },
  exportQueue: () => need(P.openExportQueue, 'header.missing.exportQueue'),
  messages: () => need(P.openMessages, 'header.missing.messages'),
  account: () => need(P.openAccount, 'header.missing.account'),
  favorites: () => {
    if (typeof ZT.toggleFavorites === 'function') ZT.toggleFavorites();
  },
  undo,
  redo,
};

/** Dragging moves the image (hand, the default) or is left to the tools (pointer). */
function setPan(on: boolean): void {
  document.body.dataset.pan = on ? 'hand' : 'pointer';
  document.querySelector('[data-act="hand"]')?.classList.toggle('on', on);
  document.querySelector('[data-act="pointer"]')?.classList.toggle('on', !on);
}

export function installHeader(): void {
  document.addEventListener('click', (e) => {
    const t = (e.target as Element).closest<HTMLElement>('[data-menu], [data-act]');
    if (!t) return;
    if (t.dataset.menu) {
      toggleMenu(t.dataset.menu, t);
      return;
    }
    const act = ACTIONS[t.dataset.act!];
    if (!act) return;
    if (t.closest('.hmenu')) closeMenu();
    act();
  });
  document.addEventListener('pointerdown', (e) => {
    if (!openMenu) return;
    const t = e.target as Element;
    if (openMenu.contains(t)) return;
    const btn = openBtn;
    if (btn && btn.contains(t)) {
      closeMenu(btn);
      return;
    }
    closeMenu();
  }, true);
  document.addEventListener('keydown', (e) => {
    if (e.key === 'Escape' && openMenu) closeMenu();
  });
  setPan(true);
}
