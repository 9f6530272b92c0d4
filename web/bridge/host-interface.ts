// The host page interface. The web build makes host-interface.js of it; the
// host injects that into every document of the main window before the
// page's scripts, wrapped in a function whose parameter __NORVAN_HOST_CONFIG__
// carries this run's configuration (so it never becomes a page global).
import {
  ChannelMessage,
  Relay,
  type ChannelMessageToHost,
  type DirEntry,
  type DroppedFile,
  type FsOperation,
  type HostCommand,
  type HostCommands,
  type HostConfig,
  type HostEmit,
  type HostEvent,
  type HostObjectName,
  type HostObjects,
  type HostReply,
  type HostWindow,
  type HttpSendRequest,
  type HttpSendResult,
  type InitResponse,
  type Listen,
  type NorvanHost,
  type WindowQuery,
  type WireDroppedFile,
} from './host-types';

declare const __NORVAN_HOST_CONFIG__: HostConfig;

interface Transport {
  send(message: string): void;
  onmessage: ((event: { data: unknown }) => void) | null;
}
type PageWindow = Window & { qt?: { webChannelTransport?: Transport }; __norvanHost?: NorvanHost; __NORVAN_API_BASE__?: string };

const W = window as PageWindow;

function base64ToBytes(text: string | null | undefined): Uint8Array {
  const raw = atob(text || '');
  const bytes = new Uint8Array(raw.length);
  for (let i = 0; i < raw.length; i++) bytes[i] = raw.charCodeAt(i);
  return bytes;
}

function bytesToBase64(bytes: Uint8Array): string {
  const parts: string[] = [];
  for (let i = 0; i < bytes.length; i += 0x8000) {
    parts.push(String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000) as unknown as number[]));
  }
  return btoa(parts.join(''));
}

const aborted = (): DOMException => new DOMException('The operation was aborted.', 'AbortError');
const nullBodyStatus = (status: number, method: string): boolean =>
  status === 204 || status === 205 || status === 304 || method === 'HEAD';

function install(config: HostConfig): void {
  const transport = W.qt && W.qt.webChannelTransport;
  let methods: Record<string, Record<string, number>> | null = null; // object -> method -> index
  const waiting: (() => void)[] = [];
  const pending = new Map<number, { resolve: (v: unknown) => void; reject: (e: string) => void }>();
  let nextId = 1;
  const listeners = new Map<string, ((e: HostEvent<unknown>) => void)[]>();

  const send = (message: ChannelMessageToHost): void => transport!.send(JSON.stringify(message));

  if (transport) {
    transport.onmessage = (event) => {
      const message = (typeof event.data === 'string' ? JSON.parse(event.data) : event.data) as InitResponse;
      // Only the channel's greeting matters: results come back as host replies.
      if (message.type === ChannelMessage.Response && message.id === 0 && !methods) {
        const table: Record<string, Record<string, number>> = {};
        for (const name of Object.keys(message.data)) {
          const byName: Record<string, number> = {};
          for (const [method, index] of message.data[name].methods || []) byName[method] = index;
          table[name] = byName;
        }
        methods = table;
        waiting.splice(0).forEach((go) => go());
      }
    };
    send({ type: ChannelMessage.Init, id: 0 });
  }

  function hostCall<O extends HostObjectName, M extends keyof HostObjects[O] & string>(
    object: O,
    method: M,
    args: HostObjects[O][M] & unknown[],
  ): Promise<unknown> {
    return new Promise((resolve, reject) => {
      if (!transport) {
        reject('host interface unavailable');
        return;
      }
      const id = nextId++;
      pending.set(id, { resolve, reject });
      const go = (): void => {
        const index = methods![object]?.[method];
        if (index === undefined) {
          pending.delete(id);
          reject(`host operation unavailable: ${object}.${method}`);
          return;
        }
        send({ type: ChannelMessage.InvokeMethod, object, method: index, args: [id, ...args], id: -id });
      };
      if (methods) go();
      else waiting.push(go);
    });
  }

  const reply: HostReply = (id, ok, value) => {
    const p = pending.get(id);
    if (!p) return;
    pending.delete(id);
    if (ok) p.resolve(value);
    else p.reject(String(value));
  };
  Object.defineProperty(window, '__norvanHostReply', { value: reply });

  const emit: HostEmit = (name, payload) => {
    if (name === 'norvan-files-dropped' && Array.isArray(payload)) {
      payload = (payload as WireDroppedFile[]).map((r): DroppedFile => ({ name: r.name, bytes: base64ToBytes(r.bytes) }));
    }
    (listeners.get(name) || []).slice().forEach((handler) => {
      try {
        handler({ event: name, payload });
      } catch (e) {
        console.error('[Norvan Desktop]', e);
      }
    });
  };
  Object.defineProperty(window, '__norvanHostEmit', { value: emit });

  const listen: Listen = (name, handler) => {
    const list = listeners.get(name) || [];
    listeners.set(name, list);
    list.push(handler as (e: HostEvent<unknown>) => void);
    return Promise.resolve(() => {
      const at = list.indexOf(handler as (e: HostEvent<unknown>) => void);
      if (at >= 0) list.splice(at, 1);
    });
  };

  // The host's HTTP client, with the call shape and Response of fetch().
  // Bodies go as raw bytes through the host's loopback relay when it runs;
  // the web channel (base64 inside JSON) is the fallback.
  const pageFetch = window.fetch;

  async function relayFetch(relay: NonNullable<HostConfig['relay']>, request: Request, signal: AbortSignal | null): Promise<Response> {
    const headers = new Headers(request.headers);
    headers.set(Relay.secretHeader, relay.secret);
    const hasBody = request.method !== 'GET' && request.method !== 'HEAD';
    const target = `http://127.0.0.1:${relay.port}${Relay.path}?${Relay.targetParam}=${encodeURIComponent(request.url)}`;
    let r: Response;
    try {
      r = await pageFetch.call(window, target, {
        method: request.method,
        headers,
        body: hasBody ? await request.blob() : undefined,
        signal,
        mode: 'cors',
        credentials: 'omit',
        cache: 'no-store',
        redirect: 'error',
      });
    } catch (e) {
      if (signal && signal.aborted) throw aborted();
      throw new TypeError('Failed to fetch: ' + (e instanceof Error ? e.message : String(e)));
    }
    if (r.headers.get(Relay.refusedHeader)) throw new TypeError('Failed to fetch: url not allowed: ' + request.url);
    if (r.headers.get(Relay.networkErrorHeader)) throw new TypeError('Failed to fetch: ' + (await r.text()));
    const out = new Headers();
    r.headers.forEach((value, key) => {
      if (!key.startsWith(Relay.ownHeaderPrefix)) out.append(key, value);
    });
    const body = nullBodyStatus(r.status, request.method) ? null : r.body;
    const response = new Response(body, { status: r.status, statusText: r.statusText, headers: out });
    Object.defineProperty(response, 'url', { value: r.headers.get(Relay.urlHeader) || request.url });
    return response;
  }

  async function hostFetch(input: RequestInfo | URL, init?: RequestInit): Promise<Response> {
    const request = new Request(input, init);
    const signal = init && init.signal ? init.signal : request.signal;
    if (signal && signal.aborted) throw aborted();
    if (config.relay) return relayFetch(config.relay, request, signal);
    let body: string | null = null;
    if (request.method !== 'GET' && request.method !== 'HEAD') {
      body = bytesToBase64(new Uint8Array(await request.arrayBuffer()));
    }
    const headers: [string, string][] = [];
    request.headers.forEach((value, key) => headers.push([key, value]));
    const id = nextId; // the id hostCall is about to take, used to cancel
    const wire: HttpSendRequest = { url: request.url, method: request.method, headers, body };
    const call = hostCall('http', 'send', [JSON.stringify(wire)]);
    const onAbort = (): void => {
      const cancel = methods && methods.http && methods.http.cancel;
      if (cancel !== undefined && cancel !== null) send({ type: ChannelMessage.InvokeMethod, object: 'http', method: cancel, args: [id], id: -1 });
    };
    if (signal) signal.addEventListener('abort', onAbort, { once: true });
    let result: HttpSendResult;
    try {
      result = (await call) as HttpSendResult;
    } catch (e) {
      if (signal && signal.aborted) throw aborted();
      throw new TypeError('Failed to fetch: ' + String(e));
    } finally {
      if (signal) signal.removeEventListener('abort', onAbort);
    }
    const response = new Response(nullBodyStatus(result.status, request.method) ? null : base64ToBytes(result.body), {
      status: result.status,
      statusText: result.statusText || '',
      headers: result.headers,
    });
    Object.defineProperty(response, 'url', { value: result.url });
    return response;
  }

  // Qt 6.4 refuses fetch() on a custom scheme while XHR works: the page's own
  // assets (wasm, json, the face-landmark runtime) are fetched through XHR.
  window.fetch = function (this: unknown, input: RequestInfo | URL, init?: RequestInit): Promise<Response> {
    let url: URL;
    try {
      url = new URL(input instanceof Request ? input.url : String(input), document.baseURI);
    } catch {
      return pageFetch.call(this, input, init);
    }
    if (url.protocol !== location.protocol || location.protocol !== 'norvan:') return pageFetch.call(this, input, init);
    const method = (init && init.method) || (input instanceof Request ? input.method : 'GET');
    return new Promise((resolve, reject) => {
      const xhr = new XMLHttpRequest();
      xhr.open(method, url.href);
      xhr.responseType = 'arraybuffer';
      xhr.onload = () => {
        const headers = new Headers();
        xhr
          .getAllResponseHeaders()
          .trim()
          .split(/[\r\n]+/)
          .forEach((line) => {
            const at = line.indexOf(':');
            if (at > 0) headers.append(line.slice(0, at).trim(), line.slice(at + 1).trim());
          });
        const response = new Response(method === 'HEAD' ? null : (xhr.response as ArrayBuffer), { status: xhr.status || 200, headers });
        Object.defineProperty(response, 'url', { value: url.href });
        resolve(response);
      };
      xhr.onerror = () => reject(new TypeError('Failed to fetch ' + url.href));
      xhr.send();
    });
  };

  const fsCall = (operation: FsOperation, p: unknown): Promise<unknown> => hostCall('fs', 'call', [operation, String(p)]);
  const fs: NorvanHost['fs'] = {
    exists: (p) => fsCall('exists', p) as Promise<boolean>,
    readDir: (p) => fsCall('readDir', p) as Promise<DirEntry[]>,
    readFile: (p) => fsCall('readFile', p).then((b) => base64ToBytes(b as string)),
    readTextFile: (p) => fsCall('readTextFile', p) as Promise<string>,
    readTextFileLines: (p) => fsCall('readTextFile', p).then((t) => (t as string).split(/\r?\n/)),
  };

  function normalize(p: string): string {
    const absolute = p.charAt(0) === '/';
    const out: string[] = [];
    for (const part of p.split('/')) {
      if (!part || part === '.') continue;
      if (part === '..') {
        if (out.length && out[out.length - 1] !== '..') out.pop();
        else if (!absolute) out.push('..');
      } else out.push(part);
    }
    return (absolute ? '/' : '') + out.join('/') || (absolute ? '/' : '.');
  }
  const basename = (p: unknown): string => {
    const parts = String(p).replace(/\/+$/, '').split('/');
    return parts[parts.length - 1];
  };
  const path: NorvanHost['path'] = {
    sep: '/',
    join: (...parts) => Promise.resolve(normalize(parts.join('/'))),
    normalize: (p) => Promise.resolve(normalize(String(p))),
    basename: (p) => Promise.resolve(basename(p)),
    dirname: (p) => {
      const n = normalize(String(p));
      const at = n.lastIndexOf('/');
      return Promise.resolve(at <= 0 ? (at === 0 ? '/' : '.') : n.slice(0, at));
    },
    extname: (p) => {
      const b = basename(p);
      const at = b.lastIndexOf('.');
      return Promise.resolve(at > 0 ? b.slice(at + 1) : '');
    },
    isAbsolute: (p) => Promise.resolve(String(p).charAt(0) === '/'),
    homeDir: () => Promise.resolve(config.dirs.home),
    desktopDir: () => Promise.resolve(config.dirs.desktop),
    documentDir: () => Promise.resolve(config.dirs.document),
    downloadDir: () => Promise.resolve(config.dirs.download),
    pictureDir: () => Promise.resolve(config.dirs.picture),
  };

  const query = <T>(operation: WindowQuery) => (): Promise<T> => hostCall('window', 'query', [operation]) as Promise<T>;
  const currentWindow: HostWindow = {
    label: 'main',
    title: query('title'),
    isMaximized: query('isMaximized'),
    isMinimized: query('isMinimized'),
    isFullscreen: query('isFullscreen'),
    isVisible: query('isVisible'),
    isFocused: query('isFocused'),
    innerSize: query('innerSize'),
    scaleFactor: query('scaleFactor'),
    toggleMaximize: query('toggleMaximize'),
    startDragging: () => Promise.resolve(),
    listen,
  };

  function invoke<C extends HostCommand>(command: C, ...args: HostCommands[C]['args']): Promise<HostCommands[C]['result']> {
    const json = args.length === 0 || args[0] === undefined ? '' : JSON.stringify(args[0]);
    return hostCall('core', 'invoke', [String(command), json]) as Promise<HostCommands[C]['result']>;
  }

  const host: NorvanHost = {
    core: { invoke },
    event: { listen },
    http: { fetch: hostFetch },
    dialog: { open: (options) => hostCall('dialog', 'open', [JSON.stringify(options || {})]) as Promise<string | string[] | null> },
    fs,
    path,
    window: { getCurrentWindow: () => currentWindow },
    app: {
      getName: () => Promise.resolve(config.app.name),
      getVersion: () => Promise.resolve(config.app.version),
      getIdentifier: () => Promise.resolve(config.app.identifier),
    },
  };
  Object.freeze(host.core);
  Object.freeze(host.http);
  Object.freeze(host.fs);
  Object.freeze(host.path);
  Object.defineProperty(window, '__norvanHost', { value: Object.freeze(host), enumerable: false });
  W.__NORVAN_API_BASE__ = config.apiBase;
}

if (!W.__norvanHost) install(__NORVAN_HOST_CONFIG__);
