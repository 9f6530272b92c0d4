// What the user is told when a processing call fails, and which calls may be
// sent again. Pure functions, tested directly.
import { t, type PlainKey } from '../../i18n';

/** Paths whose request gives the same image every time and leaves nothing on the server. */
export const PURE_TRANSFORMS: readonly string[] = [
  '/auto-enhance', '/retouch', '/detail', '/blemish-remove', '/face-enhance', '/adjust', '/levels', '/curve',
  '/hsl', '/lens', '/effects', '/look', '/split-tone', '/de-shine', '/teeth-whiten', '/eye-enhance',
  '/under-eye', '/redeye', '/skin-tone', '/rosy-skin', '/face-slim',
];

/** Delays before the second and third attempt of a pure transform. */
export const RESEND_DELAYS_MS: readonly number[] = [700, 1600];

export function isPureTransform(path: string): boolean {
  const p = path.split('?')[0]!.split('#')[0]!;
  return PURE_TRANSFORMS.includes(p);
}

/** The server's own message from a JSON error body, if it has one. */
export function serverMessage(body: unknown): string | null {
  if (!body || typeof body !== 'object') return null;
  const b = body as { error?: unknown; detail?: unknown };
  for (const v of [b.error, b.detail]) {
    if (typeof v === 'string' && v) return v;
    if (v !== undefined && v !== null && v !== '') return JSON.stringify(v);
  }
  return null;
}

/** The message shown for a non-2xx reply. */
export function statusMessage(status: number, body: unknown): string {
  const own = serverMessage(body);
  if (own) return own;
  if (status === 502 || status === 503 || status === 504) return t('call.serverDown');
  if (status >= 500) return t('call.serverError', { status });
  return t('call.failed', { status });
}

/** Whether a failed attempt may be repeated: only 5xx or no reply, and only for pure transforms. */
export function mayResend(path: string, status: number | undefined): boolean {
  return isPureTransform(path) && (status === undefined || status >= 500);
}

/** The reason the automatic-edit chain reports for its last failure. */
export function failureReason(status: number | undefined, own: string | null): string {
  if (status === undefined) return t('reason.connectionLost');
  if (status >= 500) return t('reason.serverError', { status });
  if (!own) return t('reason.refused', { status });
  return own || t('reason.unknown');
}

/** Optional steps of the automatic-edit chain and their names in messages. */
export const CHAIN_OPTIONAL: Readonly<Record<string, PlainKey>> = {
  '/blemish-remove': 'chain.step.blemish',
  '/face-enhance': 'chain.step.faceDetail',
};

/** Calls of the automatic-edit chain are recognised by their busy text. */
export const isChainText = (text: string): boolean => text.startsWith(t('chain.name'));
