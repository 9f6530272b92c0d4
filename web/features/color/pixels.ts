// The colour panel's plumbing to the render workers: bases kept per purpose
// while they are in use, screen-size copies for frames drawn during a drag,
// the canvas that shows rendered pixels over the view image before their PNG
// exists, and the encoder hand-over.
import { engine, RenderEngine, type ImageOp, type ImageOperators, type MeasureOp, type MeasureOperators, type Rgba } from '../../engine/client';
import { previewSize } from '../../engine/tone-math';
import { on } from '../../studio/hooks';
import { $ } from '../../studio/ui/dom';

// Screen-size frames get a worker of their own: in the page's engine they
// would queue behind the full-size render (and its base decode) of the run before.
const frames = new RenderEngine({ workers: 1 });
const on1 = (small: boolean): RenderEngine => (small ? frames : engine);

/** Starts the frames' worker and gives it the photo's screen-size base ahead of the first drag. */
export function warmFrames(blob: Blob): void {
  ensureBase('live:s', blob, true).catch(() => undefined);
}

/** Gives a result's buffer back to the engine that made it. */
export function release(px: Rgba, small = false): void {
  on1(small).release(px.rgba);
}

// What each of our base keys holds in the workers. The core drops every base
// when the open photo changes and when live edits end; we forget ours then too.
const held = new Map<string, Blob>();
let dropGen = 0;
on('photoShown', () => forgetBases());
on('liveEnded', () => forgetBases());

export function forgetBases(): void {
  held.clear();
  dropGen++;
}

/** Makes `blob` the base of `key` in the workers unless it already is. */
export async function ensureBase(key: string, blob: Blob, small = false): Promise<void> {
  if (held.get(key) === blob) return;
  held.delete(key);
  const gen = dropGen;
  // A bitmap is handed over to the worker: it gets a copy, the cache keeps its own.
  const src = small ? await createImageBitmap(await screenBitmap(blob)) : blob;
  await on1(small).setBase(key, src);
  if (gen === dropGen) held.set(key, blob);
}

/** Runs an operator on the base of `key` made from `blob`; a base the core dropped meanwhile is set again once. */
export async function runOn<K extends ImageOp>(key: string, blob: Blob, op: K, params: ImageOperators[K], lane: string, small = false): Promise<Rgba> {
  await ensureBase(key, blob, small);
  try {
    return await on1(small).run(op, key, params, { key: lane });
  } catch (e) {
    if (!held.has(key)) {
      await ensureBase(key, blob, small);
      return on1(small).run(op, key, params, { key: lane });
    }
    throw e;
  }
}

/** The stage's size in CSS pixels (0 x 0 when it is hidden). */
export function stageSize(): { w: number; h: number } {
  const st = $('stage');
  const r = st ? st.getBoundingClientRect() : null;
  return { w: r ? r.width : 0, h: r ? r.height : 0 };
}

const bitmaps = new WeakMap<Blob, Promise<ImageBitmap>>();

/** The image decoded at the preview size (cached per image while it lives). */
export function screenBitmap(blob: Blob): Promise<ImageBitmap> {
  let p = bitmaps.get(blob);
  if (!p) {
    p = (async () => {
      const full = await createImageBitmap(blob);
      const { w, h } = stageSize();
      const size = previewSize(full.width, full.height, w, h, window.devicePixelRatio || 1);
      if (size.width === full.width && size.height === full.height) return full;
      const small = await createImageBitmap(full, { resizeWidth: size.width, resizeHeight: size.height, resizeQuality: 'high' });
      full.close();
      return small;
    })();
    bitmaps.set(blob, p);
    p.catch(() => bitmaps.delete(blob));
  }
  return p;
}

/** Gives an overlay canvas the view image's box (it lies in the same grid cell). */
export function fitOverView(c: HTMLCanvasElement): boolean {
  const img = $<HTMLImageElement>('viewImg');
  if (!img || !img.clientWidth) return false;
  c.style.width = img.clientWidth + 'px';
  c.style.height = img.clientHeight + 'px';
  return true;
}

/** A canvas laid over the view image (made on first use; `made` wires a new one). */
export function overlay(id: string, made?: (c: HTMLCanvasElement) => void): HTMLCanvasElement | null {
  let c = $<HTMLCanvasElement>(id);
  if (c) return c;
  const frame = document.querySelector('#stage .frame');
  if (!frame) return null;
  c = document.createElement('canvas');
  c.id = id;
  c.className = 'view-over';
  c.hidden = true;
  frame.append(c);
  made?.(c);
  return c;
}

// The committed step replaces the frame once the view image shows it.
const frameCanvas = (): HTMLCanvasElement | null =>
  overlay('livePix', (c) =>
    $('viewImg')?.addEventListener('load', () => {
      if (frameSeq <= committedSeq) c.hidden = true;
    }),
  );

let frameSeq = 0;
let committedSeq = 0;

/** Puts rendered pixels on screen over the view image; the pixels stay the caller's. */
export async function showFrame(px: Rgba, started = 0): Promise<number> {
  const c = frameCanvas();
  const seq = ++frameSeq;
  if (!c) return seq;
  const bmp = await createImageBitmap(new ImageData(px.rgba, px.width, px.height));
  if (seq !== frameSeq) {
    bmp.close();
    return seq;
  }
  c.width = bmp.width;
  c.height = bmp.height;
  (c.getContext('bitmaprenderer') as ImageBitmapRenderingContext).transferFromImageBitmap(bmp);
  fitOverView(c);
  c.hidden = false;
  document.dispatchEvent(new CustomEvent('norvan:liveframe', { detail: { seq, started, at: performance.now() } }));
  return seq;
}

/** Frames up to `seq` are now in the history; the view image takes over once it has loaded. */
export function frameCommitted(seq: number): void {
  committedSeq = Math.max(committedSeq, seq);
}

export function hideFrame(): void {
  frameSeq++;
  committedSeq = frameSeq;
  const c = $('livePix');
  if (c) c.hidden = true;
}

/** Lossless PNG of rendered pixels (the buffer is handed to the encoder). */
export function encode(px: Rgba): Promise<Blob> {
  return engine.png({ data: px.rgba, width: px.width, height: px.height });
}

/**
 * Numbers the engine reads from a small copy of `blob` (long side or width
 * at most `width`). The core drops every base when the open photo changes,
 * so a dropped base is set once more.
 */
export async function measureSmall<K extends MeasureOp>(key: string, blob: Blob, width: number, op: K, params: MeasureOperators[K][0]): Promise<MeasureOperators[K][1]> {
  for (let k = 0; ; k++) {
    try {
      await engine.setBase(key, await createImageBitmap(blob, { resizeWidth: width, resizeQuality: 'high' }));
      const out = await engine.measure(op, key, params);
      engine.dropBase(key);
      return out;
    } catch (e) {
      if (k) throw e;
    }
  }
}
