// The crop state of the editor (one box, ratio and true angle) and the size
// of the image it frames. The overlay draws from here; actions change it.
import { defaultBox, type Box } from './geometry';

export const crop = {
  box: defaultBox(),
  /** Locked width/height in image pixels; 0 = free. */
  ratio: 0,
  /** The true angle in degrees: never wrapped (181 and 372 stay as they are). */
  angle: 0,
  /** Natural size of the current image. */
  W: 0,
  H: 0,
  /** The tool that was open before Crop & Rotate, to go back to after a crop. */
  prevTool: null as string | null,
  /** The tool is open. */
  open: false,
};

/** The true angle as the page publishes it (`ztCrAngle`). */
export const ztCrAngle = {
  get value(): number {
    return crop.angle;
  },
};

export function setBox(b: Box): void {
  crop.box = b;
}

// Sizes of images this tool made or measured, so that a size is read once.
const sizes = new WeakMap<Blob, [number, number]>();

export function rememberSize(b: Blob, w: number, h: number): void {
  sizes.set(b, [w, h]);
}

/** The natural size of an image blob (EXIF orientation applied), [0, 0] when it cannot be decoded. */
export async function sizeOf(b: Blob): Promise<[number, number]> {
  const known = sizes.get(b);
  if (known) return known;
  try {
    const bmp = await createImageBitmap(b);
    const s: [number, number] = [bmp.width, bmp.height];
    bmp.close();
    sizes.set(b, s);
    return s;
  } catch {
    return [0, 0];
  }
}
