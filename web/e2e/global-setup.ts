// Starts the development server (serving build/web) and the local processing
// server on free ports for the page tests, and stops them afterwards. The
// ports reach the tests through environment variables.
import { spawn, type ChildProcess } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
const build = process.env.BUILD ? path.resolve(root, process.env.BUILD) : path.join(root, 'build');
const webOut = path.join(root, 'build', 'web');

export function freePort(): Promise<number> {
  return new Promise((resolve, reject) => {
    const s = net.createServer();
    s.once('error', reject);
    s.listen(0, '127.0.0.1', () => {
      const port = (s.address() as net.AddressInfo).port;
      s.close(() => resolve(port));
    });
  });
}

async function waitFor(url: string, proc: ChildProcess, what: string): Promise<void> {
  const deadline = Date.now() + 20000;
  while (Date.now() < deadline) {
    if (proc.exitCode !== null) throw new Error(`${what} exited with ${proc.exitCode}`);
    try {
      const r = await fetch(url);
      if (r.status < 500) return;
    } catch {
      /* not listening yet */
    }
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error(`${what} did not answer at ${url}`);
}

function start(cmd: string, args: string[], what: string): ChildProcess {
  const p = spawn(cmd, args, { stdio: ['ignore', 'ignore', 'pipe'] });
  p.stderr?.on('data', (d: Buffer) => {
    if (process.env.NORVAN_E2E_VERBOSE) process.stderr.write(`[${what}] ${d}`);
  });
  return p;
}

export default async function globalSetup(): Promise<() => Promise<void>> {
  if (!fs.existsSync(path.join(webOut, 'studio.html'))) throw new Error('build/web/studio.html is missing: run `node web/build.mjs`');
  const procs: ChildProcess[] = [];
  const devPort = await freePort();
  const devBin = path.join(build, 'bin', 'norvan-devserver');
  const dev = fs.existsSync(devBin)
    ? start(devBin, [String(devPort), webOut], 'devserver')
    : start(process.execPath, [path.join(root, 'web', 'e2e', 'support', 'static-server.mjs'), String(devPort), webOut], 'static');
  procs.push(dev);
  await waitFor(`http://127.0.0.1:${devPort}/studio.html`, dev, 'development server');
  process.env.NORVAN_E2E_PAGE = `http://127.0.0.1:${devPort}/studio.html`;
  process.env.NORVAN_E2E_ORIGIN = `http://127.0.0.1:${devPort}`;

  const serverBin = path.join(build, 'bin', 'norvan-server');
  if (fs.existsSync(serverBin)) {
    const apiPort = await freePort();
    const srv = start(serverBin, ['--port', String(apiPort), '--cors-origin', `http://127.0.0.1:${devPort}`], 'server');
    procs.push(srv);
    await waitFor(`http://127.0.0.1:${apiPort}/health`, srv, 'processing server');
    process.env.NORVAN_E2E_API = `http://127.0.0.1:${apiPort}`;
  } else if (!process.env.NORVAN_E2E_ALLOW_NO_SERVER) {
    throw new Error(`${serverBin} is missing: build it (make build) before the page tests`);
  }

  return async () => {
    for (const p of procs) if (p.exitCode === null) p.kill('SIGTERM');
  };
}
