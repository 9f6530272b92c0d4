// The texts of the camera panel's rows and of the EXIF strips of the colour
// and mask panels. Elements ask for a text with `data-exif="<field>"`.
import { EXIF_READ_BYTES, parseExif, type ExifSummary } from './parse';
import { t, type PlainKey } from '../../i18n';

export interface ExifTexts {
  make: string;
  model: string;
  lens: string;
  shutter: string;
  aperture: string;
  iso: string;
  focal: string;
  mode: string;
  flash: string;
  ebias: string;
}

const NONE = '—';
/** Exposure programs 1..8 (0 and anything else read "—"). */
const MODES: readonly PlainKey[] = ['exif.mode.manual', 'exif.mode.program', 'exif.mode.aperture', 'exif.mode.shutter', 'exif.mode.creative', 'exif.mode.action', 'exif.mode.portrait', 'exif.mode.landscape'];
// Below this, "1/" + round(1/s) stops telling times apart (0.8 s would read 1/1s).
const FRACTION_BELOW_S = 0.3;

const num = (v: number | undefined): v is number => typeof v === 'number' && Number.isFinite(v);

export function shutterText(s: number | undefined): string {
  if (!num(s) || s <= 0) return NONE;
  if (s >= FRACTION_BELOW_S) return s.toFixed(1) + 's';
  return '1/' + Math.round(1 / s) + 's';
}

export function ebiasText(ev: number | undefined): string {
  if (!num(ev)) return NONE;
  return (ev > 0 ? '+' : '') + ev.toFixed(1) + ' EV';
}

/** Display texts of a summary; every missing value is "—", and no EXIF at all says so on the model row. */
export function exifTexts(x: ExifSummary | null): ExifTexts {
  const e = x ?? {};
  return {
    make: e.make || NONE,
    model: x ? e.model || NONE : t('exif.none'),
    lens: e.lens || NONE,
    shutter: shutterText(e.exposure),
    aperture: num(e.fnumber) && e.fnumber > 0 ? 'f/' + e.fnumber.toFixed(1) : NONE,
    iso: num(e.iso) ? 'ISO ' + e.iso : NONE,
    focal: num(e.focal) && e.focal > 0 ? Math.round(e.focal) + 'mm' : NONE,
    mode: num(e.program) && MODES[e.program - 1] ? t(MODES[e.program - 1]!) : NONE,
    flash: num(e.flash) ? t(e.flash & 1 ? 'exif.flash' : 'exif.noFlash') : NONE,
    ebias: ebiasText(e.ebias),
  };
}

// A photo's file never changes, and every open or commit asks again.
const cache = new WeakMap<Blob, Promise<ExifSummary | null>>();

/** Reads the first 256 KB of `file` and its summary (null when it has none or cannot be read). */
export function readExif(file: Blob): Promise<ExifSummary | null> {
  let p = cache.get(file);
  if (!p) {
    p = file
      .slice(0, EXIF_READ_BYTES)
      .arrayBuffer()
      .then((b) => parseExif(new Uint8Array(b)))
      .catch(() => null);
    cache.set(file, p);
  }
  return p;
}

/** Fills every `[data-exif]` element of the page with the texts of `file` (the camera panel's rows, the EXIF strips). */
export async function showExif(file: Blob): Promise<ExifSummary | null> {
  const x = await readExif(file);
  const texts = exifTexts(x);
  document.querySelectorAll<HTMLElement>('[data-exif]').forEach((el) => {
    const t = texts[el.dataset.exif as keyof ExifTexts];
    if (t !== undefined) el.textContent = t;
  });
  return x;
}
