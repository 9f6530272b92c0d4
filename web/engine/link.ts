// One render worker seen from the page: requests become promises, and a
// worker that fails to load or dies rejects everything it still had.
import type { Reply, Request } from './protocol';

type Pending = { resolve: (v: unknown) => void; reject: (e: Error) => void };
/** A request without its id (the link numbers them). */
export type Body = Request extends infer R ? (R extends { id: number } ? Omit<R, 'id'> : never) : never;

export class WorkerLink {
  private worker: Worker | null = null;
  private pending = new Map<number, Pending>();
  private nextId = 1;

  /** `onFail` hears of a worker that failed to load or died, with a short message. */
  constructor(
    private readonly url: string,
    private readonly onFail: (message: string) => void,
  ) {}

  /** Starts the worker and sends it `init`; the promise is the init's answer. */
  start(init: Body, transfer: Transferable[]): Promise<unknown> {
    let w: Worker;
    try {
      w = new Worker(this.url);
    } catch (e) {
      return Promise.reject(new Error(`engine: the render worker could not be created (${e instanceof Error ? e.message : String(e)})`));
    }
    w.onmessage = (ev: MessageEvent<Reply>) => {
      const r = ev.data;
      const p = this.pending.get(r.id);
      if (!p) return;
      this.pending.delete(r.id);
      if (r.ok) p.resolve(r.value);
      else p.reject(new Error(r.error));
    };
    // A script that cannot be fetched or parsed, and any error the worker
    // did not catch, end up here.
    w.onerror = (ev: ErrorEvent) => {
      ev.preventDefault();
      if (this.worker === w) this.onFail(ev.message ? `engine: the render worker failed (${ev.message})` : 'engine: the render worker could not be loaded');
    };
    w.onmessageerror = () => {
      if (this.worker === w) this.onFail('engine: a reply of the render worker could not be read');
    };
    this.worker = w;
    return this.send(init, transfer);
  }

  /** Posts a request; `transfer` moves those objects to the worker. */
  send<T>(body: Body, transfer: Transferable[] = []): Promise<T> {
    const w = this.worker;
    if (!w) return Promise.reject(new Error('engine: the render worker is not running'));
    const id = this.nextId++;
    return new Promise<T>((resolve, reject) => {
      this.pending.set(id, { resolve: resolve as (v: unknown) => void, reject });
      try {
        w.postMessage({ ...body, id }, transfer);
      } catch (e) {
        this.pending.delete(id);
        reject(new Error(`engine: could not send to the render worker (${e instanceof Error ? e.message : String(e)})`));
      }
    });
  }

  /** True while a worker is started. */
  get running(): boolean {
    return this.worker !== null;
  }

  /** Ends the worker; what it still had to do is rejected with `message`. */
  stop(message: string): void {
    this.worker?.terminate();
    this.worker = null;
    const all = [...this.pending.values()];
    this.pending.clear();
    for (const p of all) p.reject(new Error(message));
  }
}
