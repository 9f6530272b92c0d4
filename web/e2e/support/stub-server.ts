// A tiny scripted HTTP server standing in for the processing server where a
// test needs replies the real one never gives (503s, slow answers).
import http from 'node:http';
import type { AddressInfo } from 'node:net';
import { makePng } from './png';

export interface Reply {
  status?: number;
  json?: unknown;
  delayMs?: number;
  /** Close the connection without an answer (a lost connection). */
  drop?: boolean;
  headers?: Record<string, string>;
}

export interface Stub {
  url: string;
  /** Requests seen per path. */
  hits: Map<string, number>;
  /** What a path answers on its n-th request (1-based); default: 200 with a PNG. */
  on(path: string, reply: (n: number) => Reply): void;
  close(): Promise<void>;
}

export async function startStub(origin: string): Promise<Stub> {
  const hits = new Map<string, number>();
  const routes = new Map<string, (n: number) => Reply>();
  const png = makePng(32, 24, 9);
  const server = http.createServer((req, res) => {
    const cors = { 'Access-Control-Allow-Origin': origin, 'Access-Control-Expose-Headers': 'X-Retouch-Engine', 'Access-Control-Allow-Headers': '*' };
    if (req.method === 'OPTIONS') {
      res.writeHead(204, cors).end();
      return;
    }
    const path = new URL(req.url || '/', 'http://x').pathname;
    const n = (hits.get(path) || 0) + 1;
    hits.set(path, n);
    const reply: Reply = (routes.get(path) || ((): Reply => ({})))(n);
    req.resume();
    req.on('end', () => {
      setTimeout(() => {
        if (res.destroyed) return;
        if (reply.drop) {
          req.socket.destroy();
          return;
        }
        const status = reply.status ?? 200;
        if (reply.json !== undefined) res.writeHead(status, { ...cors, 'Content-Type': 'application/json', ...reply.headers }).end(JSON.stringify(reply.json));
        else if (status >= 300) res.writeHead(status, cors).end();
        else res.writeHead(status, { ...cors, 'Content-Type': 'image/png', ...reply.headers }).end(png);
      }, reply.delayMs ?? 0);
    });
  });
  await new Promise<void>((r) => server.listen(0, '127.0.0.1', r));
  const port = (server.address() as AddressInfo).port;
  return {
    url: `http://127.0.0.1:${port}`,
    hits,
    on: (path, reply) => routes.set(path, reply),
    close: () =>
      new Promise<void>((r) => {
        server.closeAllConnections();
        server.close(() => r());
      }),
  };
}
