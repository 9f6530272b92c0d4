// First script of the page: routes API calls to the processing server through
// the host, fixes language and theme before the studio reads them, publishes
// the globals the host calls, and adds the desktop behaviours. Everything
// degrades to plain web behaviour when the host interface is absent.
import { host, type DroppedFile } from './host-types';
import { imageTypeForName } from './mime';
import { isLocalBase, isRootPath, pathOnly, resolveApi } from './routing';
import { lsGet, lsSet } from './storage';
import { versionDisplay } from './version';
import { t, type PlainKey } from '../i18n';

declare const __NORVAN_REMOTE_API__: string;

type Kind = 'ok' | 'err';
type Any = Record<string, any>; // eslint-disable-line @typescript-eslint/no-explicit-any
const W = window as unknown as Any;
const TAG = '[Norvan Desktop]';

function toast(msg: string, kind: Kind = 'ok'): void {
  if (typeof W.toast === 'function') W.toast(msg, kind);
  else console.log('[Norvan]', msg);
}

function install(): void {
  const remote = typeof __NORVAN_REMOTE_API__ === 'string' ? __NORVAN_REMOTE_API__ : 'https://api.norvan.studio';
  const cfg = {};
  Object.defineProperties(cfg, {
    apiBase: { enumerable: true, get: () => (W.__NORVAN_API_BASE__ ? String(W.__NORVAN_API_BASE__) : remote) },
    isLocal: { enumerable: true, get: () => isLocalBase((cfg as { apiBase: string }).apiBase) },
  });
  const apiBase = (): string => (cfg as { apiBase: string }).apiBase;

  W.__norvikDesktop = {
    cfg,
    version: null,
    mode: null,
    update: null,
    notify(message: string, kind?: Kind) {
      toast(message, kind || 'ok');
    },
  };

  installRouting(apiBase);
  installLanguage();
  installTheme();
  installHostGlobals();
  installDesktopBehaviours();
  console.log(`${TAG} cầu nối đã sẵn sàng — backend:`, apiBase());
}

// ---- API routing -----------------------------------------------------------

function installRouting(apiBase: () => string): void {
  const pageFetch = window.fetch.bind(window);

  window.fetch = function (input: RequestInfo | URL, init?: RequestInit): Promise<Response> {
    const target = typeof input === 'string' ? input : input instanceof Request ? requestTarget(input) : null;
    const resolved = target === null ? null : resolveApi(target, apiBase());
    if (resolved === null) {
      if (target !== null && isRootPath(target)) return pageFetch(input as RequestInfo, init).then((r) => warnIfHtml(r, target));
      return pageFetch(input as RequestInfo, init);
    }
    const h = host();
    const rebuilt = async (): Promise<RequestInfo> => (input instanceof Request ? rebuildRequest(input, resolved) : resolved);
    if (h && h.http && typeof h.http.fetch === 'function') {
      const hf = h.http.fetch.bind(h.http);
      return rebuilt().then((req) => hf(req, init));
    }
    if (h) {
      console.error(
        `${TAG} "${resolved}": HTTP của host chưa sẵn sàng — yêu cầu đi qua fetch của trang và gần như chắc chắn bị chặn vì khác origin`,
      );
    }
    return rebuilt().then((req) => pageFetch(req, init));
  } as typeof window.fetch;

  const open = XMLHttpRequest.prototype.open;
  XMLHttpRequest.prototype.open = function (this: XMLHttpRequest, method: string, url: string | URL, ...rest: unknown[]) {
    const resolved = typeof url === 'string' ? resolveApi(url, apiBase()) : null;
    return (open as (...a: unknown[]) => void).call(this, method, resolved ?? url, ...rest);
  } as typeof XMLHttpRequest.prototype.open;
}

/** The root-relative form of a request object's URL when it is on this origin. */
function requestTarget(req: Request): string {
  try {
    const u = new URL(req.url);
    if (u.origin === window.location.origin) return u.pathname + u.search + u.hash;
  } catch {
    /* not a URL we can parse: leave it alone */
  }
  return req.url;
}

async function rebuildRequest(req: Request, url: string): Promise<Request> {
  const hasBody = req.method !== 'GET' && req.method !== 'HEAD';
  const body = hasBody ? await req.arrayBuffer() : undefined;
  return new Request(url, { method: req.method, headers: req.headers, body });
}

function warnIfHtml(r: Response, target: string): Response {
  const type = (r.headers.get('content-type') || '').toLowerCase();
  if (type.startsWith('text/html')) {
    const path = pathOnly(target);
    console.error(
      `${TAG} "${target.split('?')[0]}" khong duoc chuyen huong sang backend nen tra ve index.html. Them tien to nay vao API_PREFIXES trong desktop-bridge.`,
    );
    toast(t('bridge.notRouted', { path }), 'err');
  }
  return r;
}

// ---- language --------------------------------------------------------------

/** Longest wait for the session store before a language reload goes ahead anyway. */
const SAVE_BEFORE_RELOAD_MS = 10000;

/** Reloads once the session store has written the latest edits (a reload would drop the last interval). */
function reloadAfterSave(): void {
  let gone = false;
  const go = (): void => {
    if (gone) return;
    gone = true;
    window.location.reload();
  };
  const s = W.__norvikSession;
  if (!s || typeof s.ghiNgay !== 'function') return go();
  window.setTimeout(go, SAVE_BEFORE_RELOAD_MS);
  Promise.resolve()
    .then(() => s.ghiNgay())
    .then(go, go);
}

const baseOf = (code: unknown): 'vi' | 'en' => (String(code || 'en').toLowerCase().startsWith('vi') ? 'vi' : 'en');

function installLanguage(): void {
  const loadCode = lsGet('norvik_lang') || 'en';
  W.__FORCE_LANG = loadCode;
  W.SITE_LOCALE = loadCode;
  lsSet('pervia_lang', baseOf(loadCode));

  W.__norvikDongBoMenu = (code?: string): void => {
    const h = host();
    if (!h) return;
    const use = code || loadCode || 'en';
    try {
      Promise.resolve(h.core.invoke('dat_menu_ngon_ngu', { en: baseOf(use) !== 'vi' })).catch(() => undefined);
    } catch {
      /* menu synchronisation is best effort */
    }
  };

  W.__norvikSetLang = (code: string): void => {
    if (!code) return;
    const oldBase = baseOf(W.SITE_LOCALE || 'en');
    const newBase = baseOf(code);
    lsSet('norvik_lang', code);
    lsSet('pervia_lang', newBase);
    W.__norvikDongBoMenu(code);
    if (oldBase !== newBase) {
      reloadAfterSave();
      return;
    }
    W.SITE_LOCALE = code;
    W.__FORCE_LANG = code;
    try {
      window.postMessage({ type: 'norvan-lang', lang: code }, '*');
    } catch {
      window.location.reload();
    }
  };

  W.__norvikGetLang = (): string => lsGet('norvik_lang') || 'en';

  poll(150, 40, () => {
    if (!host()) return false;
    W.__norvikDongBoMenu();
    return true;
  });
}

// ---- theme -----------------------------------------------------------------

function systemTheme(): 'dark' | 'light' {
  try {
    return window.matchMedia('(prefers-color-scheme: dark)').matches ? 'dark' : 'light';
  } catch {
    return 'light';
  }
}

function wantedTheme(): 'dark' | 'light' {
  const stored = lsGet('norvik_theme');
  if (stored === 'dark' || stored === 'light') return stored;
  if (stored === 'system') return systemTheme();
  let param: string | null = null;
  try {
    param = new URLSearchParams(window.location.search).get('theme');
  } catch {
    param = null;
  }
  if (param === 'dark' || param === 'light') return param;
  if (param === 'system') return systemTheme();
  return 'light';
}

function applyTheme(theme: 'dark' | 'light'): boolean {
  if (typeof W.setTheme !== 'function') return false;
  W.setTheme(theme);
  return true;
}

function installTheme(): void {
  poll(20, 200, () => applyTheme(wantedTheme()));

  W.__norvikSetTheme = (choice: string): void => {
    if (choice !== 'dark' && choice !== 'light' && choice !== 'system') return;
    lsSet('norvik_theme', choice);
    const theme = choice === 'system' ? systemTheme() : choice;
    if (!applyTheme(theme)) window.postMessage({ type: 'norvan-theme', theme }, '*');
  };
  W.__norvikGetTheme = (): string => lsGet('norvik_theme') || 'light';

  try {
    window.matchMedia('(prefers-color-scheme: dark)').addEventListener('change', () => {
      if (lsGet('norvik_theme') === 'system') applyTheme(systemTheme());
    });
  } catch {
    /* no media queries: nothing to follow */
  }
}

// ---- globals the host calls --------------------------------------------------

function installHostGlobals(): void {
  W.__norvikOpenFiles = (records: DroppedFile[]): void => {
    if (!Array.isArray(records) || records.length === 0) return;
    const files = records.map((r) => new File([new Uint8Array(r.bytes || [])], r.name, { type: imageTypeForName(r.name) }));
    if (typeof W.addImages !== 'function') return;
    Promise.resolve(W.addImages(files)).then(() => toast(t('bridge.opened', { n: files.length }), 'ok'));
  };

  W.__norvikUpdateStatus = (state: string, info?: Any): void => {
    const i = info || {};
    W.__norvikDesktop.update = { state, info: i };
    const fmt = typeof W.ztSoHieu === 'function' ? W.ztSoHieu : versionDisplay;
    const v = fmt(i.version);
    switch (state) {
      case 'available':
        toast(t('update.available', { version: v }), 'ok');
        break;
      case 'downloading':
        toast(t('update.downloading', { version: v, percent: i.phanTram || 0 }), 'ok');
        break;
      case 'ready':
        toast(t('update.ready', { version: v }), 'ok');
        break;
      case 'uptodate':
        toast(t('update.upToDate', { version: v }), 'ok');
        break;
      case 'error':
        toast(i.thuCong ? t('update.failedOffline') : t('update.failed'), 'err');
        break;
      default:
        break;
    }
  };

  /** A host command the page may only run inside the app; outside it says so. */
  const hostOnly = (cmd: 'kiem_tra_cap_nhat' | 'khoi_dong_lai', outside: PlainKey) => (): Promise<unknown> => {
    const h = host();
    if (!h) {
      toast(t(outside), 'err');
      return Promise.resolve(null);
    }
    return h.core.invoke(cmd);
  };
  W.__norvikCheckUpdate = hostOnly('kiem_tra_cap_nhat', 'bridge.checkOnlyInApp');
  W.__norvikRestart = hostOnly('khoi_dong_lai', 'bridge.restartOnlyInApp');
}

// ---- desktop behaviours --------------------------------------------------------

function isTextTarget(el: EventTarget | null): boolean {
  if (!(el instanceof HTMLElement)) return false;
  if (el.isContentEditable) return true;
  if (el instanceof HTMLTextAreaElement) return true;
  if (el instanceof HTMLInputElement) return !['button', 'checkbox', 'radio', 'range', 'file', 'color', 'submit', 'reset', 'image'].includes(el.type);
  return false;
}

function installDesktopBehaviours(): void {
  window.addEventListener('keydown', (e) => {
    if (!(e.ctrlKey || e.metaKey)) return;
    const k = e.key.toLowerCase();
    if (k === 'o') {
      const input = (document.getElementById('fileInput') as HTMLInputElement | null) || document.querySelector<HTMLInputElement>('input[type=file]');
      if (input) input.click();
      e.preventDefault();
    } else if (k === 's' && typeof W.confirmExport === 'function') {
      e.preventDefault();
      W.confirmExport();
    }
  });

  window.addEventListener('contextmenu', (e) => {
    if (!isTextTarget(e.target)) e.preventDefault();
  });

  poll(100, 40, () => {
    const h = host();
    if (!h) return false;
    h.event
      .listen('norvan-files-dropped', (ev) => {
        try {
          W.__norvikOpenFiles(ev.payload);
        } catch (err) {
          console.error('[Norvan] mở file kéo–thả lỗi', err);
        }
      })
      .catch((err) => console.error('[Norvan] mở file kéo–thả lỗi', err));
    return true;
  });
}

/** Runs `tryOnce` now and then every `ms` until it returns true or `times` tries are spent. */
function poll(ms: number, times: number, tryOnce: () => boolean): void {
  let n = 0;
  const step = (): void => {
    n++;
    let done = false;
    try {
      done = tryOnce();
    } catch {
      done = false;
    }
    if (!done && n < times) window.setTimeout(step, ms);
  };
  step();
}

if (!W.__norvikBridgeDaChay) {
  W.__norvikBridgeDaChay = true;
  install();
}
