// The host page interface that the desktop host injects before any page
// script (absent when the page runs in an ordinary browser), and the messages
// it exchanges with the host. The interface itself is host-interface.ts.

// ---- what the page sees ------------------------------------------------------

/** The host commands, with their arguments and results. */
export interface HostCommands {
  get_api_base: { args: []; result: string };
  set_local_mode: { args: [{ en: boolean }]; result: string };
  probe_local_backend: { args: []; result: boolean };
  mo_trang_ngoai: { args: [{ dich: string }]; result: null };
  dat_menu_ngon_ngu: { args: [{ en: boolean }]; result: null };
  kiem_tra_cap_nhat: { args: []; result: null };
  khoi_dong_lai: { args: []; result: null };
}
export type HostCommand = keyof HostCommands;

/** One file dropped on the host window; its bytes arrive as a byte array. */
export interface DroppedFile {
  name: string;
  bytes: Uint8Array;
}

/** The host events, with their payloads. */
export interface HostEvents {
  'norvan-files-dropped': DroppedFile[];
}
export type HostEventName = keyof HostEvents;

export interface HostEvent<T> {
  event: string;
  payload: T;
}

export type Unlisten = () => void;
export type Listen = <E extends HostEventName>(name: E, handler: (e: HostEvent<HostEvents[E]>) => void) => Promise<Unlisten>;

export interface DirEntry {
  name: string;
  isDirectory: boolean;
  isFile: boolean;
  isSymlink: boolean;
}

/** Read-only access inside the user's folders; a refusal rejects with a text. */
export interface HostFs {
  exists(path: string): Promise<boolean>;
  readDir(path: string): Promise<DirEntry[]>;
  readFile(path: string): Promise<Uint8Array>;
  readTextFile(path: string): Promise<string>;
  readTextFileLines(path: string): Promise<string[]>;
}

/** Path helpers for '/'-separated paths (no file-system access). */
export interface HostPath {
  readonly sep: '/';
  join(...parts: string[]): Promise<string>;
  normalize(path: string): Promise<string>;
  basename(path: string): Promise<string>;
  dirname(path: string): Promise<string>;
  extname(path: string): Promise<string>;
  isAbsolute(path: string): Promise<boolean>;
  homeDir(): Promise<string>;
  desktopDir(): Promise<string>;
  documentDir(): Promise<string>;
  downloadDir(): Promise<string>;
  pictureDir(): Promise<string>;
}

export interface HostWindow {
  readonly label: 'main';
  title(): Promise<string>;
  isMaximized(): Promise<boolean>;
  isMinimized(): Promise<boolean>;
  isFullscreen(): Promise<boolean>;
  isVisible(): Promise<boolean>;
  isFocused(): Promise<boolean>;
  innerSize(): Promise<{ width: number; height: number }>;
  scaleFactor(): Promise<number>;
  toggleMaximize(): Promise<null>;
  startDragging(): Promise<void>;
  listen: Listen;
}

export interface NorvanHost {
  core: {
    invoke<C extends HostCommand>(cmd: C, ...args: HostCommands[C]['args']): Promise<HostCommands[C]['result']>;
  };
  event: { listen: Listen };
  /** The host's HTTP client: fetch()'s call shape and Response, limited to the allowed origins. */
  http: { fetch(input: RequestInfo | URL, init?: RequestInit): Promise<Response> };
  dialog: { open(opts?: { directory?: boolean; multiple?: boolean }): Promise<string | string[] | null> };
  fs: HostFs;
  path: HostPath;
  window: { getCurrentWindow(): HostWindow };
  app: { getName(): Promise<string>; getVersion(): Promise<string>; getIdentifier(): Promise<string> };
}

export function host(): NorvanHost | undefined {
  return (window as unknown as { __norvanHost?: NorvanHost }).__norvanHost;
}

// ---- what the host gives the interface ----------------------------------------

/** Bound by the host when it injects the interface (see host_interface.cpp). */
export interface HostConfig {
  apiBase: string;
  dirs: { home: string; desktop: string; document: string; download: string; picture: string };
  app: { name: string; version: string; identifier: string };
  /** The loopback relay for request bodies; null when requests use the web channel. */
  relay: { port: number; secret: string } | null;
}

// ---- the web channel ---------------------------------------------------------
// The interface speaks the web channel's JSON protocol over
// qt.webChannelTransport, but only to announce itself and to invoke methods:
// results come back as scripts the host evaluates (window.__norvanHostReply).

export const ChannelMessage = {
  Init: 3,
  InvokeMethod: 6,
  Response: 10,
} as const;

/** The objects the host registers and the arguments of their methods (after the call id). */
export interface HostObjects {
  core: { invoke: [command: string, argsJson: string] };
  http: { send: [requestJson: string]; cancel: [] };
  fs: { call: [operation: FsOperation, path: string] };
  dialog: { open: [optionsJson: string] };
  window: { query: [operation: WindowQuery] };
}
export type HostObjectName = keyof HostObjects;
export type FsOperation = 'exists' | 'readDir' | 'readFile' | 'readTextFile';
export type WindowQuery =
  | 'title'
  | 'isMaximized'
  | 'isMinimized'
  | 'isFullscreen'
  | 'isVisible'
  | 'isFocused'
  | 'innerSize'
  | 'scaleFactor'
  | 'toggleMaximize';

/** Page → host: asks for the object table. */
export interface InitMessage {
  type: typeof ChannelMessage.Init;
  id: 0;
}

/** Page → host: calls a method by its index in the object table; args[0] is the call id. */
export interface InvokeMethodMessage {
  type: typeof ChannelMessage.InvokeMethod;
  object: HostObjectName;
  method: number;
  args: [id: number, ...rest: unknown[]];
  id: number;
}

/** Host → page: the answer to InitMessage (the only response the interface reads). */
export interface InitResponse {
  type: typeof ChannelMessage.Response;
  id: 0;
  data: Record<string, { methods?: [name: string, index: number][] }>;
}

export type ChannelMessageToHost = InitMessage | InvokeMethodMessage;

/** Host → page, evaluated: the result of call `id`, or its error text when !ok. */
export type HostReply = (id: number, ok: boolean, value: unknown) => void;
/** Host → page, evaluated: an event for every listener. Drops arrive as WireDroppedFile[]. */
export type HostEmit = (name: string, payload: unknown) => void;

/** A dropped file as the host sends it: bytes in base64. */
export interface WireDroppedFile {
  name: string;
  bytes: string;
}

/** The request http.send carries when there is no relay; bodies in base64. */
export interface HttpSendRequest {
  url: string;
  method: string;
  headers: [name: string, value: string][];
  body: string | null;
}
/** Its answer. */
export interface HttpSendResult {
  status: number;
  statusText: string;
  url: string;
  headers: [name: string, value: string][];
  body: string;
}

/**
 * The relay: the page posts the request with its raw body to
 * http://127.0.0.1:<port>/relay?u=<target URL> with the secret in a header;
 * the answer is the server's, plus the relay's own headers below (which the
 * interface strips).
 */
export const Relay = {
  path: '/relay',
  targetParam: 'u',
  secretHeader: 'X-Norvan-Secret',
  /** Present when the target is outside the allowed origins. */
  refusedHeader: 'x-norvan-refused',
  /** Present when the server could not be reached; the body is the error text. */
  networkErrorHeader: 'x-norvan-network-error',
  /** The final URL after redirects. */
  urlHeader: 'x-norvan-url',
  ownHeaderPrefix: 'x-norvan-',
} as const;
