// The host page interface that the desktop host injects before any page
// script (absent when the page runs in an ordinary browser).

export interface HostEvent<T> {
  payload: T;
}

export interface NorvanHost {
  core: { invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown> };
  event: { listen<T>(name: string, handler: (e: HostEvent<T>) => void): Promise<() => void> };
  http?: { fetch(input: RequestInfo, init?: RequestInit): Promise<Response> };
  dialog?: { open(opts: { directory?: boolean; multiple?: boolean }): Promise<string | string[] | null> };
  fs?: Record<string, (...args: never[]) => Promise<unknown>>;
  path?: Record<string, (...args: never[]) => unknown>;
  window?: { getCurrentWindow(): unknown };
}

/** One file dropped on the host window. */
export interface DroppedFile {
  name: string;
  bytes: number[];
}

export function host(): NorvanHost | undefined {
  return (window as unknown as { __norvanHost?: NorvanHost }).__norvanHost;
}
