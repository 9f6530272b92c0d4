// Starts Xvfb and the real `norvan` executable with a throw-away home folder
// and a remote-debugging port, and connects Playwright to its page over CDP.
import { chromium, type Browser, type Page } from '@playwright/test';
import { spawn, type ChildProcess } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../..');
const build = process.env.BUILD ? path.resolve(root, process.env.BUILD) : path.join(root, 'build');
export const norvanBinary = path.join(build, 'bin', 'norvan');

export function freePort(): Promise<number> {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address() as net.AddressInfo;
      server.close(() => resolve(port));
    });
    server.on('error', reject);
  });
}

export function portIsOpen(port: number): Promise<boolean> {
  return new Promise((resolve) => {
    const socket = net.connect(port, '127.0.0.1');
    socket.once('connect', () => { socket.destroy(); resolve(true); });
    socket.once('error', () => resolve(false));
  });
}

async function waitFor<T>(what: string, fn: () => Promise<T | undefined>, ms = 30_000): Promise<T> {
  const end = Date.now() + ms;
  for (;;) {
    const value = await fn().catch(() => undefined);
    if (value !== undefined) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 200));
  }
}

export class Xvfb {
  private proc?: ChildProcess;
  display = '';
  async start(): Promise<void> {
    for (let n = 90 + Math.floor(Math.random() * 400); ; n++) {
      if (fs.existsSync(`/tmp/.X${n}-lock`)) continue;
      this.display = `:${n}`;
      this.proc = spawn('Xvfb', [this.display, '-screen', '0', '1600x1000x24', '-nolisten', 'tcp'], { stdio: 'ignore' });
      await waitFor('Xvfb', async () => (fs.existsSync(`/tmp/.X11-unix/X${n}`) ? true : undefined), 10_000);
      return;
    }
  }
  stop(): void { this.proc?.kill('SIGTERM'); }
}

export interface HostOptions { home: string; display: string; apiBase?: string; env?: Record<string, string>; args?: string[]; binary?: string; }

export class Host {
  proc?: ChildProcess;
  browser?: Browser;
  page?: Page;
  log = '';
  exitCode: number | null = null;

  private debugUrl = '';

  async start(opts: HostOptions): Promise<Page> {
    const port = await freePort();
    const env = this.environment(opts, port);
    this.proc = spawn(opts.binary ?? norvanBinary, opts.args ?? [], { env, stdio: ['ignore', 'pipe', 'pipe'] });
    this.proc.stdout?.on('data', (d) => (this.log += d));
    this.proc.stderr?.on('data', (d) => (this.log += d));
    this.proc.on('exit', (code) => (this.exitCode = code));
    this.debugUrl = `http://127.0.0.1:${port}`;
    return this.connect();
  }

  // The environment a start of the host gets for this home folder.
  environment(opts: HostOptions, port: number): NodeJS.ProcessEnv {
    const env: NodeJS.ProcessEnv = {
      ...process.env,
      HOME: opts.home,
      XDG_CONFIG_HOME: path.join(opts.home, '.config'),
      XDG_DATA_HOME: path.join(opts.home, '.local/share'),
      XDG_CACHE_HOME: path.join(opts.home, '.cache'),
      XDG_RUNTIME_DIR: fs.mkdtempSync(path.join(os.tmpdir(), 'norvan-run-')),
      DISPLAY: opts.display,
      QT_QPA_PLATFORM: 'xcb',
      QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${port}`,
    };
    Object.assign(env, opts.env ?? {});
    if (opts.apiBase) env.NORVAN_API_BASE = opts.apiBase;
    else delete env.NORVAN_API_BASE;
    return env;
  }

  private async connect(): Promise<Page> {
    const url = this.debugUrl;
    await waitFor('the debugging port', async () => ((await fetch(`${url}/json/version`)).ok ? true : undefined));
    this.browser = await chromium.connectOverCDP(url, { noDefaults: true } as never);
    this.page = await waitFor('the studio page', async () => {
      const page = this.browser!.contexts()[0]?.pages().find((p) => p.url().startsWith('norvan://'));
      if (!page) return undefined;
      await page.waitForFunction(() => document.readyState === 'complete' && !!(window as any).__norvanHost);
      return page;
    });
    return this.page;
  }

  // After a restart: the page of the new run (the old one carried `marker`).
  async reconnect(marker: string): Promise<Page> {
    await this.browser?.close().catch(() => {});
    return waitFor('the restarted studio', async () => {
      const page = await this.connect();
      const old = await page.evaluate((m) => (window as any)[m] === true, marker);
      if (old) {
        await this.browser?.close().catch(() => {});
        return undefined;
      }
      return page;
    }, 60_000);
  }

  // The switches Chromium started with (the host must run with --enable-automation).
  async chromiumSwitches(): Promise<string[]> {
    const session = await this.browser!.newBrowserCDPSession();
    try {
      const { arguments: args } = (await session.send('Browser.getBrowserCommandLine' as never)) as { arguments: string[] };
      return args.slice(1);
    } finally {
      await session.detach().catch(() => {});
    }
  }

  // Ends the host the way the system would at log-out: SIGTERM.
  async stop(): Promise<number | null> {
    await this.browser?.close().catch(() => {});
    if (this.proc && this.exitCode === null) {
      const exited = new Promise((r) => this.proc!.once('exit', r));
      this.proc.kill('SIGTERM');
      await Promise.race([exited, new Promise((r) => setTimeout(r, 15_000))]);
      if (this.exitCode === null) this.proc.kill('SIGKILL');
    }
    return this.exitCode;
  }
}

/** Fixture photos as file payloads for `setInputFiles`. */
export function fixturePhotos(names: readonly string[]): { name: string; mimeType: string; buffer: Buffer }[] {
  return names.map((name) => ({
    name,
    mimeType: name.endsWith('.png') ? 'image/png' : 'image/jpeg',
    buffer: fs.readFileSync(path.join(root, 'fixtures', 'photos', name)),
  }));
}
