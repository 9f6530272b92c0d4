// The host page interface, injected before any script of the page runs.
// CONFIG is supplied by the host: { apiBase, dirs: { home, desktop, document,
// download, picture }, app: { name, version, identifier }, relay: { port,
// secret } or null }.
(function (CONFIG) {
  'use strict';
  if (window.__norvanHost) return;

  var transport = window.qt && window.qt.webChannelTransport;
  var methods = null; // object name -> method name -> index
  var waiting = [];
  var pending = new Map();
  var nextId = 1;
  var listeners = new Map();

  function send(message) { transport.send(JSON.stringify(message)); }

  if (transport) {
    transport.onmessage = function (event) {
      var message = typeof event.data === 'string' ? JSON.parse(event.data) : event.data;
      // Only the channel's greeting matters: results come back as host replies.
      if (message.type === 10 && message.id === 0 && !methods) {
        methods = {};
        Object.keys(message.data).forEach(function (name) {
          var table = {};
          (message.data[name].methods || []).forEach(function (m) { table[m[0]] = m[1]; });
          methods[name] = table;
        });
        waiting.splice(0).forEach(function (go) { go(); });
      }
    };
    send({ type: 3, id: 0 });
  }

  function hostCall(object, method, args) {
    return new Promise(function (resolve, reject) {
      if (!transport) { reject('host interface unavailable'); return; }
      var id = nextId++;
      pending.set(id, { resolve: resolve, reject: reject });
      var go = function () {
        var index = methods[object] && methods[object][method];
        if (index === undefined) { pending.delete(id); reject('host operation unavailable: ' + object + '.' + method); return; }
        send({ type: 6, object: object, method: index, args: [id].concat(args), id: -id });
      };
      if (methods) go(); else waiting.push(go);
    });
  }

  Object.defineProperty(window, '__norvanHostReply', {
    value: function (id, ok, value) {
      var p = pending.get(id);
      if (!p) return;
      pending.delete(id);
      if (ok) p.resolve(value); else p.reject(String(value));
    },
  });

  function base64ToBytes(text) {
    var raw = atob(text || '');
    var bytes = new Uint8Array(raw.length);
    for (var i = 0; i < raw.length; i++) bytes[i] = raw.charCodeAt(i);
    return bytes;
  }
  function bytesToBase64(bytes) {
    var parts = [];
    for (var i = 0; i < bytes.length; i += 0x8000) {
      parts.push(String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000)));
    }
    return btoa(parts.join(''));
  }

  Object.defineProperty(window, '__norvanHostEmit', {
    value: function (name, payload) {
      if (name === 'norvan-files-dropped' && Array.isArray(payload)) {
        payload = payload.map(function (r) { return { name: r.name, bytes: base64ToBytes(r.bytes) }; });
      }
      (listeners.get(name) || []).slice().forEach(function (handler) {
        try { handler({ event: name, payload: payload }); } catch (e) { console.error('[Norvan Desktop]', e); }
      });
    },
  });

  function listen(name, handler) {
    if (!listeners.has(name)) listeners.set(name, []);
    listeners.get(name).push(handler);
    return Promise.resolve(function unlisten() {
      var list = listeners.get(name) || [];
      var at = list.indexOf(handler);
      if (at >= 0) list.splice(at, 1);
    });
  }

  // The host's HTTP client, with the call shape and Response of fetch().
  // Bodies go as raw bytes through the host's loopback relay when it runs;
  // the web channel (base64 inside JSON) is the fallback.
  var pageFetch = window.fetch;
  async function relayFetch(request, signal) {
    var headers = new Headers(request.headers);
    headers.set('X-Norvan-Secret', CONFIG.relay.secret);
    var hasBody = request.method !== 'GET' && request.method !== 'HEAD';
    var r;
    try {
      r = await pageFetch.call(window, 'http://127.0.0.1:' + CONFIG.relay.port + '/relay?u=' + encodeURIComponent(request.url), {
        method: request.method,
        headers: headers,
        body: hasBody ? await request.blob() : undefined,
        signal: signal,
        mode: 'cors',
        credentials: 'omit',
        cache: 'no-store',
        redirect: 'error',
      });
    } catch (e) {
      if (signal && signal.aborted) throw new DOMException('The operation was aborted.', 'AbortError');
      throw new TypeError('Failed to fetch: ' + (e && e.message ? e.message : e));
    }
    if (r.headers.get('x-norvan-refused')) throw new TypeError('Failed to fetch: url not allowed: ' + request.url);
    if (r.headers.get('x-norvan-network-error')) throw new TypeError('Failed to fetch: ' + (await r.text()));
    var out = new Headers();
    r.headers.forEach(function (value, key) { if (key.indexOf('x-norvan-') !== 0) out.append(key, value); });
    var nullBody = r.status === 204 || r.status === 205 || r.status === 304 || request.method === 'HEAD';
    var response = new Response(nullBody ? null : r.body, { status: r.status, statusText: r.statusText, headers: out });
    Object.defineProperty(response, 'url', { value: r.headers.get('x-norvan-url') || request.url });
    return response;
  }

  async function hostFetch(input, init) {
    var request = new Request(input, init);
    var signal = init && init.signal ? init.signal : request.signal;
    if (signal && signal.aborted) throw new DOMException('The operation was aborted.', 'AbortError');
    if (CONFIG.relay) return relayFetch(request, signal);
    var body = null;
    if (request.method !== 'GET' && request.method !== 'HEAD') {
      body = bytesToBase64(new Uint8Array(await request.arrayBuffer()));
    }
    var headers = [];
    request.headers.forEach(function (value, key) { headers.push([key, value]); });
    var id = nextId; // the id hostCall is about to take, used to cancel
    var call = hostCall('http', 'send', [JSON.stringify({ url: request.url, method: request.method, headers: headers, body: body })]);
    var onAbort = function () {
      if (methods && methods.http) send({ type: 6, object: 'http', method: methods.http.cancel, args: [id], id: -1 });
    };
    if (signal) signal.addEventListener('abort', onAbort, { once: true });
    var result;
    try {
      result = await call;
    } catch (e) {
      if (signal && signal.aborted) throw new DOMException('The operation was aborted.', 'AbortError');
      throw new TypeError('Failed to fetch: ' + e);
    } finally {
      if (signal) signal.removeEventListener('abort', onAbort);
    }
    var nullBody = result.status === 204 || result.status === 205 || result.status === 304 || request.method === 'HEAD';
    var response = new Response(nullBody ? null : base64ToBytes(result.body), {
      status: result.status,
      statusText: result.statusText || '',
      headers: result.headers,
    });
    Object.defineProperty(response, 'url', { value: result.url });
    return response;
  }

  // Qt 6.4 refuses fetch() on a custom scheme while XHR works: the page's own
  // assets (wasm, json, the face-landmark runtime) are fetched through XHR.
  window.fetch = function (input, init) {
    var url;
    try {
      url = new URL(input instanceof Request ? input.url : String(input), document.baseURI);
    } catch (e) {
      return pageFetch.apply(this, arguments);
    }
    if (url.protocol !== location.protocol || location.protocol !== 'norvan:') return pageFetch.apply(this, arguments);
    var method = (init && init.method) || (input instanceof Request ? input.method : 'GET');
    return new Promise(function (resolve, reject) {
      var xhr = new XMLHttpRequest();
      xhr.open(method, url.href);
      xhr.responseType = 'arraybuffer';
      xhr.onload = function () {
        var headers = new Headers();
        xhr.getAllResponseHeaders().trim().split(/[\r\n]+/).forEach(function (line) {
          var at = line.indexOf(':');
          if (at > 0) headers.append(line.slice(0, at).trim(), line.slice(at + 1).trim());
        });
        var response = new Response(method === 'HEAD' ? null : xhr.response, { status: xhr.status || 200, headers: headers });
        Object.defineProperty(response, 'url', { value: url.href });
        resolve(response);
      };
      xhr.onerror = function () { reject(new TypeError('Failed to fetch ' + url.href)); };
      xhr.send();
    });
  };

  var fs = {
    exists: function (p) { return hostCall('fs', 'call', ['exists', String(p)]); },
    readDir: function (p) { return hostCall('fs', 'call', ['readDir', String(p)]); },
    readFile: function (p) { return hostCall('fs', 'call', ['readFile', String(p)]).then(base64ToBytes); },
    readTextFile: function (p) { return hostCall('fs', 'call', ['readTextFile', String(p)]); },
    readTextFileLines: function (p) {
      return hostCall('fs', 'call', ['readTextFile', String(p)]).then(function (t) { return t.split(/\r?\n/); });
    },
  };

  function normalize(p) {
    var absolute = p.charAt(0) === '/';
    var out = [];
    p.split('/').forEach(function (part) {
      if (!part || part === '.') return;
      if (part === '..') { if (out.length && out[out.length - 1] !== '..') out.pop(); else if (!absolute) out.push('..'); }
      else out.push(part);
    });
    return (absolute ? '/' : '') + out.join('/') || (absolute ? '/' : '.');
  }
  function basename(p) { var parts = String(p).replace(/\/+$/, '').split('/'); return parts[parts.length - 1]; }
  var path = {
    sep: '/',
    join: function () { return Promise.resolve(normalize(Array.prototype.join.call(arguments, '/'))); },
    normalize: function (p) { return Promise.resolve(normalize(String(p))); },
    basename: function (p) { return Promise.resolve(basename(p)); },
    dirname: function (p) { var n = normalize(String(p)); var at = n.lastIndexOf('/'); return Promise.resolve(at <= 0 ? (at === 0 ? '/' : '.') : n.slice(0, at)); },
    extname: function (p) { var b = basename(p); var at = b.lastIndexOf('.'); return Promise.resolve(at > 0 ? b.slice(at + 1) : ''); },
    isAbsolute: function (p) { return Promise.resolve(String(p).charAt(0) === '/'); },
    homeDir: function () { return Promise.resolve(CONFIG.dirs.home); },
    desktopDir: function () { return Promise.resolve(CONFIG.dirs.desktop); },
    documentDir: function () { return Promise.resolve(CONFIG.dirs.document); },
    downloadDir: function () { return Promise.resolve(CONFIG.dirs.download); },
    pictureDir: function () { return Promise.resolve(CONFIG.dirs.picture); },
  };

  var currentWindow = {
    label: 'main',
    title: function () { return hostCall('window', 'query', ['title']); },
    isMaximized: function () { return hostCall('window', 'query', ['isMaximized']); },
    isMinimized: function () { return hostCall('window', 'query', ['isMinimized']); },
    isFullscreen: function () { return hostCall('window', 'query', ['isFullscreen']); },
    isVisible: function () { return hostCall('window', 'query', ['isVisible']); },
    isFocused: function () { return hostCall('window', 'query', ['isFocused']); },
    innerSize: function () { return hostCall('window', 'query', ['innerSize']); },
    scaleFactor: function () { return hostCall('window', 'query', ['scaleFactor']); },
    toggleMaximize: function () { return hostCall('window', 'query', ['toggleMaximize']); },
    startDragging: function () { return Promise.resolve(); },
    listen: listen,
  };

  var host = {
    core: {
      invoke: function (command, args) {
        return hostCall('core', 'invoke', [String(command), args === undefined ? '' : JSON.stringify(args)]);
      },
    },
    event: { listen: listen },
    http: { fetch: hostFetch },
    dialog: {
      open: function (options) { return hostCall('dialog', 'open', [JSON.stringify(options || {})]); },
    },
    fs: fs,
    path: path,
    window: { getCurrentWindow: function () { return currentWindow; } },
    app: {
      getName: function () { return Promise.resolve(CONFIG.app.name); },
      getVersion: function () { return Promise.resolve(CONFIG.app.version); },
      getIdentifier: function () { return Promise.resolve(CONFIG.app.identifier); },
    },
  };
  Object.freeze(host.core); Object.freeze(host.http); Object.freeze(host.fs); Object.freeze(host.path);
  Object.defineProperty(window, '__norvanHost', { value: Object.freeze(host), enumerable: false });
  window.__NORVAN_API_BASE__ = CONFIG.apiBase;
})
