// The image record: one photo of the library. A plain mutable object that
// every layer reads; the fields are those the page gives it.

export interface ImageRecord {
  file: File;
  name: string;
  hist: Blob[];
  hi: number;
  histAdj: (Record<string, unknown> | null)[];
  miscHist: (NamedPart | null)[];
  _tenBuoc?: (string | undefined)[];
  blob: Blob;
  url: string;
  origUrl: string;
  edited: boolean;
  rating: number;
  flag?: 'pick' | 'reject' | null;
  label?: 'red' | 'yellow' | 'green' | 'blue' | null;
  score: ({ keep?: boolean; flags?: string[] } & Record<string, unknown>) | null;
  status: null | 'queued' | 'processing' | 'error';
  analysis: (Record<string, unknown> & { error?: boolean }) | null;
  analyzing: boolean;
  gender?: string;
  genderBusy?: boolean;
  _cols?: string[];
  _ordIdx?: number;
  miscVals?: NamedPart | null;
  _allVals?: PanelPart | null;
  _allVals2?: Record<string, string> | null;
  _ptVals?: PortraitPart | null;
  adjVals?: Record<string, unknown> | null;
  _layBase?: Blob | null;
  _layOn?: boolean;
  mesh?: unknown;
  _autoDone?: boolean;
  _filmEl?: HTMLElement;
  [extra: string]: unknown;
}

/** Named part of a settings snapshot: control id to value text, plus the colour stores. */
export type NamedPart = Record<string, unknown>;

export interface PanelValues {
  r: Record<string, string>;
  base: Record<string, string>;
  b: Record<string, boolean>;
  c: Record<string, string>;
}
export type PanelPart = Record<string, PanelValues>;

export interface PortraitPart {
  r: Record<string, [string, string | null]>;
  c: Record<string, boolean>;
  g: boolean[];
  l: boolean[];
}

export type Kind = 'ok' | 'err';
