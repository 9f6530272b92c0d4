import { expect, test, type Page } from '@playwright/test';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { Host, Xvfb, freePort, portIsOpen } from './host-harness';

const xvfb = new Xvfb();
let stub: http.Server;
let slowClosed = 0;
let stubBase = '';
let home = '';
let host: Host;
let page: Page;

// A file name and content no script literal may break, for the host's replies to carry back.
const NASTY_NAME = 'q"\'\\ \n\u2028\u2029 <!-- \u007f.txt';
const NASTY_TEXT = 'end "quote" \'single\' \\ back\\slash \u0000\u0001\u001f \r\n\t \u2028\u2029 </script><!-- Tiếng Việt 😀';

test.describe.configure({ mode: 'serial' });

test.beforeAll(async () => {
  await xvfb.start();
  // A stand-in processing server: echoes what the host's HTTP client sent.
  stub = http.createServer((req, res) => {
    const chunks: Buffer[] = [];
    req.on('data', (c) => chunks.push(c));
    req.on('end', () => {
      const body = Buffer.concat(chunks);
      if (req.url === '/slow') {
        // Never answers; counts the connections the host gives up.
        res.on('close', () => slowClosed++);
        return;
      }
      if (req.url === '/big') {
        // A reply the size of a 24-megapixel PNG, with a recognisable tail.
        const big = Buffer.alloc(60 * 1024 * 1024, 7);
        big.write('END', big.length - 3);
        res.writeHead(200, { 'Content-Type': 'image/png', 'X-Body-Size': String(body.length) });
        res.end(big);
        return;
      }
      res.writeHead(req.url === '/teapot' ? 418 : 200, { 'Content-Type': 'application/json', 'X-Retouch-Engine': 'none' });
      res.end(JSON.stringify({ method: req.method, url: req.url, type: req.headers['content-type'] ?? '', size: body.length }));
    });
  });
  const port = await freePort();
  await new Promise<void>((r) => stub.listen(port, '127.0.0.1', r));
  stubBase = `http://127.0.0.1:${port}`;

  home = fs.mkdtempSync(path.join(os.tmpdir(), 'norvan-home-'));
  fs.mkdirSync(path.join(home, 'Pictures'), { recursive: true });
  fs.writeFileSync(path.join(home, 'Pictures', 'note.txt'), 'xin chào');
  const outside = fs.mkdtempSync(path.join(os.tmpdir(), 'norvan-outside-'));
  fs.writeFileSync(path.join(outside, 'secret.txt'), 'secret');
  fs.symlinkSync(outside, path.join(home, 'Pictures', 'escape'));

  fs.mkdirSync(path.join(home, 'Documents', 'nasty'), { recursive: true });
  fs.writeFileSync(path.join(home, 'Documents', 'nasty', NASTY_NAME), NASTY_TEXT);

  host = new Host();
  // The user's Chromium switches from both places the web engine reads them;
  // --enable-automation also lets the test read Chromium's command line.
  page = await host.start({
    home,
    display: xvfb.display,
    apiBase: stubBase,
    env: { QTWEBENGINE_CHROMIUM_FLAGS: '--enable-automation' },
    args: ['--webEngineArgs', '--ignore-gpu-blocklist'],
  });
});


test.afterAll(async () => {
  await host?.stop();
  stub?.close();
  xvfb.stop();
});

test('the page comes from the private scheme with the API base set', async () => {
  expect(page.url()).toBe('norvan://app/index.html');
  // The window keeps its own title whatever the page calls itself.
  expect(await page.evaluate(() => (window as any).__norvanHost.window.getCurrentWindow().title())).toBe('Norvan');
  expect(await page.evaluate(() => (window as any).__NORVAN_API_BASE__)).toBe(stubBase);
});

test('the window runs the page interface the web build made', async () => {
  const result = await page.evaluate(async () => {
    const built = await (await fetch(location.origin + '/host-interface.js')).text();
    const h = (window as any).__norvanHost;
    return {
      invoke: built.includes(h.core.invoke.toString()),
      fetch: built.includes(h.http.fetch.toString()),
      frozen: Object.isFrozen(h),
    };
  });
  expect(result).toEqual({ invoke: true, fetch: true, frozen: true });
});

test("the user's Chromium switches reach the engine beside the host's, once each", async () => {
  const switches = await host.chromiumSwitches();
  for (const flag of ['--ignore-gpu-blocklist', '--enable-automation', '--autoplay-policy=no-user-gesture-required']) {
    expect(switches.filter((s) => s === flag), flag).toHaveLength(1);
  }
  expect(switches).not.toContain('--webEngineArgs');
  const webgl = await page.evaluate(() => !!document.createElement('canvas').getContext('webgl'));
  console.log(`WebGL in the window with --ignore-gpu-blocklist: ${webgl ? 'available' : 'unavailable'}`);
});

test('replies carry texts with quotes, controls and separators intact', async () => {
  const dir = path.join(home, 'Documents', 'nasty');
  const result = await page.evaluate(async (dir) => {
    const h = (window as any).__norvanHost;
    return {
      names: (await h.fs.readDir(dir)).map((e: { name: string }) => e.name),
      text: await h.fs.readTextFile(dir + '/' + (await h.fs.readDir(dir))[0].name),
    };
  }, dir);
  expect(result).toEqual({ names: [NASTY_NAME], text: NASTY_TEXT });
});

test('without an update key every check reports an error, never a silent skip', async () => {
  const answer = await page.evaluate(() => (window as any).__norvikCheckUpdate());
  expect(answer).toBeNull();
  await expect
    .poll(() => page.evaluate(() => (window as any).__norvikDesktop?.update ?? null))
    .toEqual({ state: 'error', info: { version: '', phanTram: -1, thuCong: true } });
});

test('backend selection commands', async () => {
  const result = await page.evaluate(async () => {
    const core = (window as any).__norvanHost.core;
    return {
      initial: await core.invoke('get_api_base'),
      local: await core.invoke('set_local_mode', { en: true }),
      afterLocal: await core.invoke('get_api_base'),
      remote: await core.invoke('set_local_mode', { en: false }),
    };
  });
  expect(result).toEqual({ initial: stubBase, local: 'http://127.0.0.1:8799', afterLocal: 'http://127.0.0.1:8799', remote: stubBase });
});

test('the local-server probe answers false when nothing listens', async () => {
  test.skip(await portIsOpen(8799), 'a local processing server is running on this machine');
  const { value, ms } = await page.evaluate(async () => {
    const t0 = performance.now();
    const value = await (window as any).__norvanHost.core.invoke('probe_local_backend');
    return { value, ms: performance.now() - t0 };
  });
  expect(value).toBe(false);
  console.log(`probe answered false after ${Math.round(ms)} ms`);
});

test('commands with unknown names or bad arguments are rejected', async () => {
  const errors = await page.evaluate(async () => {
    const core = (window as any).__norvanHost.core;
    const attempt = (name: string, args?: unknown) => core.invoke(name, args).then(() => 'resolved', (e: unknown) => String(e));
    return [
      await attempt('delete_everything'),
      await attempt('mo_trang_ngoai', { dich: 'HELP' }),
      await attempt('set_local_mode', { en: 'yes' }),
      await attempt('kiem_tra_cap_nhat'),
      await attempt('dat_menu_ngon_ngu', { en: false }),
    ];
  });
  expect(errors).toEqual([
    'unknown command: delete_everything',
    'dich khong hop le: HELP',
    "set_local_mode: argument 'en' must be a boolean",
    'resolved',
    'resolved',
  ]);
});

test('asset answers: index fallback, types, and the policy in force', async () => {
  const result = await page.evaluate(async () => {
    const retouch = await fetch(location.origin + '/retouch');
    const css = await fetch(location.origin + '/fonts/inter.css');
    const wasm = await fetch(location.origin + '/engine.wasm');
    const wasmBytes = new Uint8Array(await wasm.clone().arrayBuffer());
    const wasmCompiles = await WebAssembly.compile(wasmBytes).then(() => true, () => false);
    const violation = new Promise<string>((resolve) => {
      document.addEventListener('securitypolicyviolation', (e) => resolve(e.violatedDirective), { once: true });
      setTimeout(() => resolve('none'), 3000);
    });
    const xhr = new XMLHttpRequest();
    xhr.open('GET', 'https://forbidden.invalid/x');
    try { xhr.send(); } catch { /* blocked */ }
    return {
      retouchType: retouch.headers.get('content-type'),
      retouchIsIndex: (await retouch.text()).includes('NORVIK_DESKTOP_BRIDGE'),
      cssType: css.headers.get('content-type'),
      wasmType: wasm.headers.get('content-type'),
      wasmCompiles,
      directive: await violation,
    };
  });
  expect(result.retouchType).toBe('text/html');
  expect(result.retouchIsIndex).toBe(true);
  expect(result.cssType).toBe('text/css');
  expect(result.wasmType).toBe('application/wasm');
  expect(result.wasmCompiles).toBe(true);
  expect(result.directive).toBe('connect-src');
});

test('the host HTTP client reaches allowed origins only', async () => {
  const result = await page.evaluate(async (base) => {
    const h = (window as any).__norvanHost.http;
    const form = new FormData();
    form.append('file', new Blob([new Uint8Array(1000)], { type: 'image/png' }), 'a.png');
    const ok = await h.fetch(base + '/adjust?x=1', { method: 'POST', body: form });
    const teapot = await h.fetch(base + '/teapot');
    const refused = await h.fetch('http://127.0.0.1:1/health').then(() => 'resolved', (e: Error) => e.message);
    return { status: ok.status, echo: await ok.json(), engine: ok.headers.get('x-retouch-engine'), teapot: teapot.status, refused };
  }, stubBase);
  expect(result.status).toBe(200);
  expect(result.echo.method).toBe('POST');
  expect(result.echo.url).toBe('/adjust?x=1');
  expect(result.echo.type).toMatch(/^multipart\/form-data; boundary=/);
  expect(result.echo.size).toBeGreaterThan(1000);
  expect(result.engine).toBe('none');
  expect(result.teapot).toBe(418);
  expect(result.refused).toContain('url not allowed');
});

test('cancelling a request drops the connection to the server', async () => {
  const before = slowClosed;
  const error = await page.evaluate(async (base) => {
    const abort = new AbortController();
    setTimeout(() => abort.abort(), 300);
    const form = new FormData();
    form.append('file', new Blob([new Uint8Array(1024)]), 'a.png');
    return (window as any).__norvanHost.http
      .fetch(base + '/slow', { method: 'POST', body: form, signal: abort.signal })
      .then(() => 'resolved', (e: Error) => e.name);
  }, stubBase);
  expect(error).toBe('AbortError');
  await expect.poll(() => slowClosed, { timeout: 10_000 }).toBe(before + 1);
});

test('the relay answers only the page, with its secret', async () => {
  const policy = await page.evaluate(
    () => document.querySelector('meta[http-equiv="Content-Security-Policy"]')?.getAttribute('content') ?? '',
  );
  // The relay is the last loopback origin the policy lists (after the stand-in server).
  const ports = policy.match(/http:\/\/127\.0\.0\.1:(\d+)/g)?.map((o) => o.split(':')[2]) ?? [];
  const port = ports.filter((p) => p !== '8799' && `http://127.0.0.1:${p}` !== stubBase).pop();
  expect(port).toBeTruthy();
  const target = encodeURIComponent(stubBase + '/adjust');
  const attempt = (headers: Record<string, string>) =>
    fetch(`http://127.0.0.1:${port}/relay?u=${target}`, { method: 'POST', headers, body: 'x' }).then((r) => r.status);
  expect(await attempt({})).toBe(403);
  expect(await attempt({ Origin: 'norvan://app' })).toBe(403);
  expect(await attempt({ Origin: 'norvan://app', 'X-Norvan-Secret': '00'.repeat(32) })).toBe(403);
  expect(await attempt({ Origin: 'http://evil.test', 'X-Norvan-Secret': '00'.repeat(32) })).toBe(403);
});

test('large photos cross the host HTTP client both ways', async () => {
  const result = await page.evaluate(async (base) => {
    const upload = new Uint8Array(60 * 1024 * 1024);
    upload[upload.length - 1] = 9;
    const form = new FormData();
    form.append('file', new Blob([upload], { type: 'image/png' }), 'big.png');
    const t00 = performance.now();
    await (window as any).__norvanHost.http.fetch(base + '/adjust', { method: 'POST', body: form });
    const tUp = performance.now() - t00;
    const t01 = performance.now();
    await (await (window as any).__norvanHost.http.fetch(base + '/big')).arrayBuffer();
    const tDown = performance.now() - t01;
    const t0 = performance.now();
    const r = await (window as any).__norvanHost.http.fetch(base + '/big', { method: 'POST', body: form });
    const bytes = new Uint8Array(await r.arrayBuffer());
    return {
      status: r.status,
      received: bytes.length,
      tail: String.fromCharCode(...bytes.slice(-3)),
      sent: Number(r.headers.get('x-body-size')),
      ms: Math.round(performance.now() - t0),
      up: Math.round(tUp),
      down: Math.round(tDown),
    };
  }, stubBase);
  expect(result.status).toBe(200);
  expect(result.received).toBe(60 * 1024 * 1024);
  expect(result.tail).toBe('END');
  expect(result.sent).toBeGreaterThan(60 * 1024 * 1024);
  console.log(`60 MB up and 60 MB down through the host: ${result.ms} ms (up ${result.up}, down ${result.down})`);
});

test('file access stays inside the user folders', async () => {
  const result = await page.evaluate(async (home) => {
    const h = (window as any).__norvanHost;
    const tryRead = (p: string) => h.fs.readTextFile(p).then((t: string) => t, (e: unknown) => 'refused: ' + e);
    return {
      inside: await tryRead(home + '/Pictures/note.txt'),
      dotdot: await tryRead(home + '/Pictures/../../../etc/passwd'),
      symlink: await tryRead(home + '/Pictures/escape/secret.txt'),
      etc: await tryRead('/etc/passwd'),
      listing: (await h.fs.readDir(home + '/Pictures')).map((e: { name: string }) => e.name).sort(),
      homeDir: await h.path.homeDir(),
    };
  }, home);
  expect(result.inside).toBe('xin chào');
  expect(result.dotdot).toMatch(/^refused: /);
  expect(result.symlink).toMatch(/^refused: /);
  expect(result.etc).toMatch(/^refused: /);
  expect(result.listing).toEqual(['escape', 'note.txt']);
  expect(result.homeDir).toBe(home);
});

test('exports land in Downloads without a dialog; other downloads are refused', async () => {
  await page.evaluate(() => {
    for (const name of ['export-test.png', 'export-test.png', '.bashrc', 'run.sh', 'notes.txt']) {
      const a = document.createElement('a');
      a.href = URL.createObjectURL(new Blob(['exported ' + name], { type: 'application/octet-stream' }));
      a.download = name;
      document.body.appendChild(a);
      a.click();
      a.remove();
    }
  });
  const downloads = path.join(home, 'Downloads');
  const file = path.join(downloads, 'export-test.png');
  await expect.poll(() => fs.existsSync(file) && fs.readFileSync(file, 'utf8'), { timeout: 15_000 }).toBe('exported export-test.png');
  // The second export of the same name keeps the first.
  await expect.poll(() => fs.existsSync(path.join(downloads, 'export-test (1).png')), { timeout: 15_000 }).toBe(true);
  await page.waitForTimeout(1000);
  expect(fs.readdirSync(downloads).sort()).toEqual(['export-test (1).png', 'export-test.png']);
});

test('khoi_dong_lai restarts the studio with the same arguments and storage', async () => {
  const pid = host.proc?.pid;
  await page.evaluate(() => {
    localStorage.setItem('norvan_restart_probe', 'kept');
    (window as any).__beforeRestart = true;
    // Later, so that this evaluation returns before the window goes.
    setTimeout(() => void (window as any).__norvanHost.core.invoke('khoi_dong_lai'), 200);
  });
  page = await host.reconnect('__beforeRestart');
  expect(host.proc?.pid).toBe(pid);
  // The same arguments: the user's switches again, still once each.
  const switches = await host.chromiumSwitches();
  expect(switches.filter((s) => s === '--ignore-gpu-blocklist')).toHaveLength(1);
  expect(host.exitCode).toBeNull();
  expect(await page.evaluate(() => localStorage.getItem('norvan_restart_probe'))).toBe('kept');
  expect(await page.evaluate(() => (window as any).__NORVAN_API_BASE__)).toBe(stubBase);
});

test('storage survives SIGTERM and a new start', async () => {
  await page.evaluate(async () => {
    localStorage.setItem('norvan_probe', 'kept');
    await new Promise<void>((resolve, reject) => {
      const open = indexedDB.open('norvan-host-probe', 1);
      open.onupgradeneeded = () => open.result.createObjectStore('kv');
      open.onsuccess = () => {
        const tx = open.result.transaction('kv', 'readwrite');
        tx.objectStore('kv').put('kept', 'probe');
        tx.oncomplete = () => resolve();
        tx.onerror = () => reject(tx.error);
      };
    });
  });
  expect(await host.stop()).toBe(0);
  host = new Host();
  page = await host.start({ home, display: xvfb.display, apiBase: stubBase });
  const stored = await page.evaluate(async () => {
    const idb = await new Promise<string>((resolve) => {
      const open = indexedDB.open('norvan-host-probe', 1);
      open.onupgradeneeded = () => open.result.createObjectStore('kv');
      open.onsuccess = () => {
        const get = open.result.transaction('kv').objectStore('kv').get('probe');
        get.onsuccess = () => resolve(get.result);
      };
    });
    return { local: localStorage.getItem('norvan_probe'), idb };
  });
  expect(stored).toEqual({ local: 'kept', idb: 'kept' });
});

test('without the relay, requests and photos go through the web channel', async () => {
  await host.stop();
  host = new Host();
  page = await host.start({ home, display: xvfb.display, apiBase: stubBase, env: { NORVAN_HTTP_RELAY: '0' } });
  const result = await page.evaluate(async (base) => {
    const h = (window as any).__norvanHost.http;
    const policy = document.querySelector('meta[http-equiv="Content-Security-Policy"]')?.getAttribute('content') ?? '';
    const form = new FormData();
    form.append('file', new Blob([new Uint8Array(3 * 1024 * 1024)], { type: 'image/png' }), 'a.png');
    const echo = await (await h.fetch(base + '/adjust', { method: 'POST', body: form })).json();
    const teapot = (await h.fetch(base + '/teapot')).status;
    const refused = await h.fetch('http://127.0.0.1:1/health').then(() => 'resolved', (e: Error) => e.message);
    return { loopbackOrigins: (policy.match(/http:\/\/127\.0\.0\.1:\d+/g) ?? []).length, size: echo.size, teapot, refused };
  }, stubBase);
  expect(result.loopbackOrigins).toBe(2); // the local server and the stand-in: no relay
  expect(result.size).toBeGreaterThan(3 * 1024 * 1024);
  expect(result.teapot).toBe(418);
  expect(result.refused).toContain('url not allowed');
});
