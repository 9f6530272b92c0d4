// The updater in the real host: a local HTTPS update server with its own
// certificate authority, releases signed by the real minisign, good and
// tampered, and the statuses the page receives read over CDP.
import { expect, test, type Page } from '@playwright/test';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import https from 'node:https';
import os from 'node:os';
import path from 'node:path';
import { Host, Xvfb, freePort, norvanBinary } from './host-harness';

const xvfb = new Xvfb();
let tmp = '';
let home = '';
let app = '';
let port = 0;
let server: https.Server | undefined;
let manifest: object = {};
const served: Record<string, Buffer> = {};
let releaseGets = 0;
let host: Host;
let page: Page;

const run = (cmd: string, args: string[], cwd = tmp) => execFileSync(cmd, args, { cwd, stdio: 'pipe' });

// A release: a .tar.gz whose top level holds a stand-in `norvan` that
// records how it was started, plus incompressible bulk for the progress.
function makeRelease(name: string): Buffer {
  const dir = path.join(tmp, name);
  fs.mkdirSync(dir);
  fs.writeFileSync(path.join(dir, 'norvan'), '#!/bin/sh\necho "$0 $*" > "$NORVAN_TEST_MARKER"\n', { mode: 0o755 });
  fs.writeFileSync(path.join(dir, 'bulk.bin'), Buffer.from(Array.from({ length: 1_500_000 }, () => Math.floor(Math.random() * 256))));
  run('tar', ['-czf', `${name}.tar.gz`, '-C', dir, '.']);
  return fs.readFileSync(path.join(tmp, `${name}.tar.gz`));
}

function sign(file: string): string {
  run('minisign', ['-S', '-s', 'key.sec', '-m', file, '-x', `${file}.minisig`, '-t', 'norvan 0.9.0']);
  return fs.readFileSync(path.join(tmp, `${file}.minisig`)).toString('base64');
}

function startServer(): Promise<void> {
  server = https.createServer(
    { key: fs.readFileSync(path.join(tmp, 'server.key')), cert: fs.readFileSync(path.join(tmp, 'server.crt')) },
    (req, res) => {
      if (req.url === '/download/updates.json') {
        res.writeHead(200, { 'Content-Type': 'application/json' });
        return res.end(JSON.stringify(manifest));
      }
      const body = served[req.url ?? ''];
      if (!body) {
        res.writeHead(404);
        return res.end();
      }
      releaseGets++;
      res.writeHead(200, { 'Content-Type': 'application/octet-stream', 'Content-Length': String(body.length) });
      // In pieces with pauses, as a real download arrives.
      let at = 0;
      const next = () => {
        if (at >= body.length) return res.end();
        res.write(body.subarray(at, (at += 64 * 1024)));
        setTimeout(next, 5);
      };
      next();
    },
  );
  return new Promise((r) => server!.listen(port, '127.0.0.1', () => r()));
}

// Every status the page receives from now on, in order.
async function recordStatuses(): Promise<void> {
  await page.evaluate(() => {
    const w = window as any;
    w.__statuses = [];
    if (w.__recording) return;
    w.__recording = true;
    const inner = w.__norvikUpdateStatus;
    w.__norvikUpdateStatus = (state: string, info: any) => {
      w.__statuses.push([state, info.version, info.phanTram, info.thuCong]);
      return inner?.(state, info);
    };
  });
}
const statuses = (): Promise<[string, string, number, boolean][]> => page.evaluate(() => (window as any).__statuses);
const check = () => page.evaluate(() => (window as any).__norvanHost.core.invoke('kiem_tra_cap_nhat'));

test.describe.configure({ mode: 'serial' });

test.beforeAll(async () => {
  await xvfb.start();
  tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'norvan-update-'));
  // A certificate authority of our own and a server certificate for 127.0.0.1.
  run('openssl', ['req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-keyout', 'ca.key', '-out', 'ca.crt', '-days', '2', '-subj', '/CN=Norvan Test CA']);
  run('openssl', ['req', '-newkey', 'rsa:2048', '-nodes', '-keyout', 'server.key', '-out', 'server.csr', '-subj', '/CN=127.0.0.1']);
  fs.writeFileSync(path.join(tmp, 'san.ext'), 'subjectAltName=IP:127.0.0.1\n');
  run('openssl', ['x509', '-req', '-in', 'server.csr', '-CA', 'ca.crt', '-CAkey', 'ca.key', '-CAcreateserial', '-out', 'server.crt', '-days', '2', '-extfile', 'san.ext']);
  run('minisign', ['-G', '-W', '-p', 'key.pub', '-s', 'key.sec']);

  const good = makeRelease('good');
  served['/good.tar.gz'] = good;
  // Tampered: the good release's signature over another file.
  served['/tampered.tar.gz'] = makeRelease('tampered');

  // The running version lives in a version folder of a writable root, as installed.
  app = path.join(tmp, 'app');
  fs.mkdirSync(path.join(app, '0.8.4'), { recursive: true });
  fs.copyFileSync(norvanBinary, path.join(app, '0.8.4', 'norvan'));
  fs.chmodSync(path.join(app, '0.8.4', 'norvan'), 0o755);

  home = fs.mkdtempSync(path.join(os.tmpdir(), 'norvan-home-'));
  port = await freePort(); // nothing listens yet: the server is down at start-up
  host = new Host();
  page = await host.start({
    home,
    display: xvfb.display,
    binary: path.join(app, '0.8.4', 'norvan'),
    env: {
      NORVAN_UPDATE_BASE: `https://127.0.0.1:${port}`,
      NORVAN_UPDATE_PUBKEY: fs.readFileSync(path.join(tmp, 'key.pub')).toString('base64'),
      NORVAN_UPDATE_CA: path.join(tmp, 'ca.crt'),
      NORVAN_TEST_MARKER: path.join(tmp, 'started.txt'),
    },
  });
  await recordStatuses();
});

test.afterAll(async () => {
  await host?.stop();
  server?.close();
  xvfb.stop();
});

test('with the server down the automatic check says nothing; a user check reports the error', async () => {
  // The start-up check has run by now (the page is up): the bridge kept no status from it.
  const last = await page.evaluate(() => (window as any).__norvikDesktop?.update ?? null);
  expect(last === null || last.info?.thuCong === true).toBe(true);
  await check();
  await expect.poll(statuses).toContainEqual(['error', '', -1, true]);
});

test('a release whose signature does not verify is reported and never installed', async () => {
  manifest = { version: '0.9.0', pub_date: '2026-12-01T10:00:00Z', platforms: { 'linux-x86_64': { url: `https://127.0.0.1:${port}/tampered.tar.gz`, signature: sign('good.tar.gz') } } };
  await startServer();
  await recordStatuses();
  await check();
  await expect.poll(async () => (await statuses()).at(-1)?.[0], { timeout: 30_000 }).toBe('error');
  const seen = await statuses();
  expect(seen[0]).toEqual(['available', '0.9.0', 0, true]);
  expect(seen.at(-1)).toEqual(['error', '0.9.0', -1, true]);
  expect(fs.readdirSync(app).sort()).toEqual(['0.8.4']);
  expect(fs.existsSync(path.join(tmp, 'started.txt'))).toBe(false);
  expect(host.exitCode).toBeNull();
});

test('a good release downloads once for two checks, installs, and the restart starts it', async () => {
  manifest = { version: '0.9.0', url: `https://127.0.0.1:${port}/good.tar.gz`, signature: sign('good.tar.gz') };
  await recordStatuses();
  releaseGets = 0;
  // The start-up check and the page's own a few seconds later, at once.
  await Promise.all([check(), check()]);
  await expect.poll(async () => (await statuses()).filter((s) => s[0] === 'ready').length, { timeout: 60_000 }).toBeGreaterThan(0);
  await page.waitForTimeout(1000);
  const seen = await statuses();
  expect(releaseGets).toBe(1);
  expect(seen.filter((s) => s[0] === 'available')).toEqual([['available', '0.9.0', 0, true]]);
  const percents = seen.filter((s) => s[0] === 'downloading').map((s) => s[2]);
  expect(percents.length).toBeGreaterThan(1);
  expect(percents.length).toBeLessThanOrEqual(10);
  expect(percents).toEqual([...percents].sort((a, b) => a - b));
  expect(percents.at(-1)).toBe(100);
  expect(seen.at(-1)).toEqual(['ready', '0.9.0', 100, true]);
  expect(seen.findIndex((s) => s[0] === 'ready')).toBeGreaterThan(seen.findLastIndex((s) => s[0] === 'downloading'));
  console.log(`statuses: ${JSON.stringify(seen)}`);

  // The new version sits beside the old one, and `current` points at it.
  expect(fs.readlinkSync(path.join(app, 'current'))).toBe('0.9.0');
  expect(fs.statSync(path.join(app, '0.9.0', 'norvan')).mode & 0o111).not.toBe(0);

  // A later check finds it installed: no second download. (The second of
  // the two checks above either found the install running and kept quiet,
  // or found it done and said "ready" too.)
  const readies = seen.filter((s) => s[0] === 'ready').length;
  await check();
  await expect.poll(async () => (await statuses()).filter((s) => s[0] === 'ready').length).toBe(readies + 1);
  expect(releaseGets).toBe(1);

  // khoi_dong_lai starts the installed program (not the file this process came from).
  await page.evaluate(() => setTimeout(() => void (window as any).__norvanHost.core.invoke('khoi_dong_lai'), 200));
  const marker = path.join(tmp, 'started.txt');
  await expect.poll(() => fs.existsSync(marker), { timeout: 30_000 }).toBe(true);
  expect(fs.readFileSync(marker, 'utf8')).toContain(path.join(app, 'current', 'norvan'));
});
