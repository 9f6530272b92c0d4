// The development server (or the plain static server when it is not built)
// on a free port, serving build/web, for benchmarks that open the studio page.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
export const webOut = path.join(root, 'build', 'web');

/** Starts it and waits until it answers; `stop()` ends it. */
export async function startDevServer() {
  const build = path.resolve(root, process.env.BUILD || 'build');
  const port = await new Promise((res) => {
    const s = net.createServer().listen(0, '127.0.0.1', () => {
      const p = s.address().port;
      s.close(() => res(p));
    });
  });
  const devBin = path.join(build, 'bin', 'norvan-devserver');
  const server = fs.existsSync(devBin)
    ? spawn(devBin, [String(port), webOut], { stdio: 'ignore' })
    : spawn(process.execPath, [path.join(root, 'web', 'e2e', 'support', 'static-server.mjs'), String(port), webOut], { stdio: 'ignore' });
  const url = `http://127.0.0.1:${port}/studio.html`;
  for (let k = 0; k < 100; k++) {
    try {
      if ((await fetch(url)).ok) break;
    } catch {
      /* not up yet */
    }
    await new Promise((r) => setTimeout(r, 100));
  }
  return { url, stop: () => server.kill('SIGTERM') };
}
