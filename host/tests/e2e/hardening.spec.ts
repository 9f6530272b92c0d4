// Attacks on the host repeated in the real window: a second start, leaving
// the studio origin, request splitting through the web channel, a huge file
// read, the relay held and flooded, and the window's own close path.
import { expect, test, type Page } from '@playwright/test';
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { Host, Xvfb, freePort, norvanBinary } from './host-harness';

const xvfb = new Xvfb();
let stub: http.Server;
let stubBase = '';
const seen: { url: string; headers: http.IncomingHttpHeaders }[] = [];
let home = '';
let host: Host;
let page: Page;

test.describe.configure({ mode: 'serial' });

test.beforeAll(async () => {
  await xvfb.start();
  stub = http.createServer((req, res) => {
    seen.push({ url: req.url ?? '', headers: req.headers });
    req.resume();
    req.on('end', () => res.end('ok'));
  });
  const port = await freePort();
  await new Promise<void>((r) => stub.listen(port, '127.0.0.1', r));
  stubBase = `http://127.0.0.1:${port}`;
  home = fs.mkdtempSync(path.join(os.tmpdir(), 'norvan-home-'));
  fs.mkdirSync(path.join(home, 'Pictures'));
  host = new Host();
  page = await host.start({ home, display: xvfb.display, apiBase: stubBase });
});

test.afterAll(async () => {
  await host?.stop();
  stub?.close();
  xvfb.stop();
});

test('a second start hands its file to the running window and exits', async () => {
  const photo = path.join(home, 'Pictures', 'second.png');
  fs.writeFileSync(photo, Buffer.from([0x89, 0x50, 0x4e, 0x47, 1, 2, 3]));
  await page.evaluate(() => {
    (window as any).__received = [];
    (window as any).__norvanHost.event.listen('norvan-files-dropped', (e: any) =>
      (window as any).__received.push(...e.payload.map((f: any) => [f.name, f.bytes.length])));
  });
  const env = host.environment({ home, display: xvfb.display, apiBase: stubBase }, await freePort());
  const second = spawn(norvanBinary, [photo], { env, stdio: 'ignore' });
  const code = await new Promise<number | null>((resolve) => second.once('exit', resolve));
  expect(code).toBe(0);
  await expect.poll(() => page.evaluate(() => (window as any).__received)).toEqual([['second.png', 7]]);
  expect(host.exitCode).toBeNull();
});

test('the window never leaves the studio origin', async () => {
  for (const away of [`${stubBase}/evil`, 'file:///etc/passwd', 'data:text/html,<p>away</p>']) {
    await page.evaluate((url) => {
      (window as any).__stayed = true;
      location.href = url;
    }, away);
    await page.waitForTimeout(500);
    expect(page.url(), away).toBe('norvan://app/index.html');
    expect(await page.evaluate(() => (window as any).__stayed === true && !!(window as any).__norvanHost)).toBe(true);
  }
  expect(seen.some((s) => s.url === '/evil')).toBe(false);
  // No local-file access for the studio's documents either.
  const read = await page.evaluate(
    () =>
      new Promise<string>((resolve) => {
        const xhr = new XMLHttpRequest();
        xhr.onload = () => resolve('read ' + xhr.responseText.length);
        xhr.onerror = () => resolve('refused');
        try {
          xhr.open('GET', 'file:///etc/passwd');
          xhr.send();
        } catch {
          resolve('refused');
        }
      }),
  );
  expect(read).toBe('refused');
});

test('a raw web-channel request cannot split the request line or headers', async () => {
  // Replies to ids the page interface never gave out are dropped by it, so
  // the verdict is what reaches the server: only the clean request.
  await page.evaluate(async (base) => {
    const transport = (window as any).qt.webChannelTransport;
    // The channel's method table, as any script of the page could ask for it.
    const table: any = await new Promise((resolve) => {
      const previous = transport.onmessage;
      transport.onmessage = (e: any) => {
        const m = JSON.parse(e.data);
        if (m.id === 9001) {
          transport.onmessage = previous;
          resolve(m.data);
        } else previous(e);
      };
      transport.send(JSON.stringify({ type: 3, id: 9001 }));
    });
    const send = Object.fromEntries(table.http.methods)['send'];
    const attempts = [
      { method: 'GET /split HTTP/1.1\r\nX-Injected: 1\r\n\r\nGET', headers: [] },
      { method: 'GET', headers: [['X-Ok', 'fine\r\nX-Injected: 1']] },
      { method: 'GET', headers: [['X-Injected:\r\nX-Other', 'v']] },
      { method: 'GET', headers: [['X-Ok', 'plain value']] },
    ];
    attempts.forEach((a, i) =>
      transport.send(JSON.stringify({ type: 6, object: 'http', method: send, args: [7000 + i, JSON.stringify({ url: base + '/split', ...a, body: '' })], id: 9100 + i })),
    );
  }, stubBase);
  await expect.poll(() => seen.filter((s) => s.url === '/split').length).toBe(1);
  await page.waitForTimeout(1000);
  const split = seen.filter((s) => s.url === '/split');
  expect(split).toHaveLength(1);
  expect(split[0]!.headers['x-ok']).toBe('plain value');
  expect(seen.some((s) => 'x-injected' in s.headers || 'x-other' in s.headers)).toBe(false);
});

test('reading a very large file is refused with a clear error', async () => {
  const big = path.join(home, 'Pictures', 'huge.bin');
  fs.writeFileSync(big, '');
  fs.truncateSync(big, 300 * 1024 * 1024);
  const result = await page.evaluate(
    (p) => (window as any).__norvanHost.fs.readFile(p).then(() => 'read', (e: unknown) => String(e)),
    big,
  );
  expect(result).toBe(`file too large to read (over 64 MB): ${big}`);
});

function relayPort(): Promise<string> {
  return page.evaluate(() => {
    const policy = document.querySelector('meta[http-equiv="Content-Security-Policy"]')?.getAttribute('content') ?? '';
    const ports = policy.match(/http:\/\/127\.0\.0\.1:(\d+)/g)?.map((o) => o.split(':')[2]) ?? [];
    return ports.filter((p) => p !== '8799').pop()!;
  });
}

test('the relay refuses a foreign body on its headers, before reading it', async () => {
  const port = Number(await relayPort());
  const socket = net.connect(port, '127.0.0.1');
  await new Promise((r) => socket.once('connect', r));
  const answer = new Promise<string>((resolve) => {
    let text = '';
    socket.on('data', (d) => (text += d));
    socket.on('close', () => resolve(text));
    socket.on('error', () => resolve(text));
  });
  const target = encodeURIComponent(stubBase + '/adjust');
  socket.write(`POST /relay?u=${target} HTTP/1.1\r\nHost: x\r\nOrigin: http://evil.test\r\nContent-Length: 1073741824\r\n\r\n`);
  // A first megabyte of the gigabyte it announced: the answer does not wait for the rest.
  socket.write(Buffer.alloc(1024 * 1024));
  const text = await answer;
  expect(text.startsWith('HTTP/1.1 403')).toBe(true);
  expect(seen.some((s) => s.url === '/adjust')).toBe(false);
});

test('connections held open by someone else neither pile up nor shut the page out', async () => {
  const port = Number(await relayPort());
  const idle: net.Socket[] = [];
  let closed = 0;
  for (let i = 0; i < 60; i++) {
    const s = net.connect(port, '127.0.0.1');
    s.on('close', () => closed++);
    s.on('error', () => {});
    idle.push(s);
  }
  // The relay keeps at most its limit of them...
  await expect.poll(() => closed, { timeout: 5000 }).toBeGreaterThanOrEqual(60 - 32);
  console.log(`closed ${closed} of 60 idle connections at once`);
  // ...and the page's own request still goes through.
  const status = await page.evaluate(async (base) => {
    const form = new FormData();
    form.append('file', new Blob([new Uint8Array(100)]), 'a.png');
    return (await (window as any).__norvanHost.http.fetch(base + '/through', { method: 'POST', body: form })).status;
  }, stubBase);
  expect(status).toBe(200);
  // Idle ones are let go after the idle timeout.
  await expect.poll(() => closed, { timeout: 20_000 }).toBe(60);
});

for (const key of ['ctrl+w', 'ctrl+q']) {
  test(`${key} closes through the window's close path`, async () => {
    // The session's final write is the close path's first step: it reports here.
    await page.evaluate((base) => {
      (window as any).__norvikSession = {
        ghiNgay: () => (window as any).__norvanHost.http.fetch(base + '/closing').then(() => true),
      };
    }, stubBase);
    const env = { ...process.env, DISPLAY: xvfb.display };
    const id = execFileSync('xdotool', ['search', '--onlyvisible', '--name', '^Norvan$'], { env }).toString().trim().split('\n')[0]!;
    const before = seen.filter((s) => s.url === '/closing').length;
    execFileSync('xdotool', ['mousemove', '--window', id, '700', '450', 'click', '1', 'sleep', '0.3', 'key', key], { env });
    await expect.poll(() => host.exitCode, { timeout: 20_000 }).toBe(0);
    expect(seen.filter((s) => s.url === '/closing').length).toBe(before + 1);
    host = new Host();
    page = await host.start({ home, display: xvfb.display, apiBase: stubBase });
  });
}
