// Client side of a processing-server call: the page's one busy lock, the
// overlay with its late cancel button, the user-facing messages, and resending
// of pure transforms.
import { emit } from '../hooks';
import { S, cur } from '../state';
import { busyOn, busyOff, showCancel } from '../ui/busy';
import { toast } from '../ui/toast';
import { t } from '../../i18n';
import {
  CHAIN_OPTIONAL, RESEND_DELAYS_MS, failureReason, isChainText, mayResend, serverMessage, statusMessage,
} from './errors';

const CANCEL_AFTER_MS = 3000;

type Attempt =
  | { ok: true; blob: Blob; engine: string }
  | { ok: false; aborted?: boolean; status?: number; message: string; own: string | null };

type PostStep = (sent: Blob | null, result: Blob, path: string, form: FormData) => Promise<Blob>;
const postSteps: { match: (path: string) => boolean; fn: PostStep }[] = [];

let opAbort: AbortController | null = null;
let lastReason = '';

/** Feature layers post-process the results of particular paths before `call` resolves. */
export function addCallPost(match: (path: string) => boolean, fn: PostStep): void {
  postSteps.push({ match, fn });
}

async function attempt(path: string, form: FormData, signal: AbortSignal): Promise<Attempt> {
  try {
    const r = await fetch(path, { method: 'POST', body: form, signal });
    if (!r.ok) {
      let body: unknown = null;
      try {
        body = await r.json();
      } catch {
        body = null;
      }
      return { ok: false, status: r.status, message: statusMessage(r.status, body), own: serverMessage(body) };
    }
    const blob = await r.blob();
    return { ok: true, blob, engine: r.headers.get('X-Retouch-Engine') || '' };
  } catch {
    if (signal.aborted) return { ok: false, aborted: true, message: t('call.cancelled'), own: null };
    return { ok: false, message: t('call.noConnection'), own: null };
  }
}

function sleep(ms: number, signal: AbortSignal): Promise<void> {
  return new Promise((resolve) => {
    const t = window.setTimeout(resolve, ms);
    signal.addEventListener('abort', () => {
      window.clearTimeout(t);
      resolve();
    }, { once: true });
  });
}

async function postProcess(sent: Blob | null, result: Blob, path: string, form: FormData): Promise<Blob> {
  let out = result;
  for (const s of postSteps) {
    if (!s.match(path)) continue;
    try {
      out = (await s.fn(sent, out, path, form)) || out;
    } catch (e) {
      console.warn('[Norvan] post-processing skipped', e);
    }
  }
  return out;
}

export async function call(
  path: string,
  form: FormData,
  overlay?: HTMLElement | null,
  overlayText?: HTMLElement | null,
  text = t('busy.working'),
  opts: { live?: boolean } = {},
): Promise<Blob | null> {
  if (S.labBusy) {
    toast(t('call.otherTaskBusy'), 'err');
    return null;
  }
  S.labBusy = true;
  const ctrl = new AbortController();
  opAbort = ctrl;
  const timer = window.setTimeout(() => showCancel(true, overlay), CANCEL_AFTER_MS);
  const sentRaw = form.get('file');
  const sent = sentRaw instanceof Blob ? sentRaw : null;
  try {
    // Inside the try: whatever goes wrong from here on, the lock is released.
    busyOn(text, overlay, overlayText);
    let res: Attempt = await attempt(path, form, ctrl.signal);
    for (let k = 0; !res.ok && !res.aborted && mayResend(path, res.status) && k < RESEND_DELAYS_MS.length; k++) {
      await sleep(RESEND_DELAYS_MS[k]!, ctrl.signal);
      if (ctrl.signal.aborted) {
        res = { ok: false, aborted: true, message: t('call.cancelled'), own: null };
        break;
      }
      res = await attempt(path, form, ctrl.signal);
    }
    if (res.ok) {
      S._lastEngine = res.engine;
      const out = await postProcess(sent, res.blob, path, form);
      if (path.startsWith('/retouch') && form.get('mode') === 'diffusion' && !opts.live && !S._lastEngine.startsWith('diffusion:')) {
        toast(t('call.diffusionFallback'), 'err');
      }
      return out;
    }
    if (res.aborted) {
      toast(t('call.cancelled'), 'ok');
      return null;
    }
    const step = CHAIN_OPTIONAL[path];
    if (step && isChainText(text) && res.status !== undefined && res.status < 500 && sent) {
      toast(t('chain.stepSkipped', { step: t(step), reason: res.own || t('chain.nothingToFix') }), 'ok');
      return sent;
    }
    lastReason = failureReason(res.status, res.own);
    toast(res.message, 'err');
    return null;
  } finally {
    window.clearTimeout(timer);
    showCancel(false, overlay);
    busyOff(overlay);
    S.labBusy = false;
    opAbort = null;
    // The AI Lab view follows the lock's release.
    emit('photoShown', cur());
  }
}

/** Quiet request for live previews: no overlay, no lock, no message. */
export async function _cfetch(path: string, form: FormData): Promise<Blob | null> {
  try {
    const r = await fetch(path, { method: 'POST', body: form });
    return r.ok ? await r.blob() : null;
  } catch {
    return null;
  }
}

export function cancelOp(): void {
  if (opAbort) opAbort.abort();
}

/** Message of a failed automatic-edit chain, naming the last known reason. */
export function autoChainFailMessage(): string {
  return t('chain.failed', { reason: lastReason || t('chain.retryLater') });
}
export function resetFailReason(): void {
  lastReason = '';
}
