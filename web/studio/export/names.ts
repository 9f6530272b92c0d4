// File names of exports and the kind of image a blob holds. Pure, tested directly.

/** The name without its last extension. */
export function stem(name: string): string {
  const dot = name.lastIndexOf('.');
  return dot > 0 ? name.slice(0, dot) : name;
}

export type Kind = 'png' | 'jpg';

/** PNG or JPEG by the file's first bytes (a type the browser guessed from a name can lie). */
export function sniffKind(head: Uint8Array): Kind | null {
  if (head.length >= 8 && head[0] === 0x89 && head[1] === 0x50 && head[2] === 0x4e && head[3] === 0x47 && head[4] === 0x0d && head[5] === 0x0a && head[6] === 0x1a && head[7] === 0x0a) return 'png';
  if (head.length >= 3 && head[0] === 0xff && head[1] === 0xd8 && head[2] === 0xff) return 'jpg';
  return null;
}

export async function kindOf(blob: Blob): Promise<Kind | null> {
  return sniffKind(new Uint8Array(await blob.slice(0, 8).arrayBuffer()));
}

/** A ZIP entry of the view: the photo's name (or "anh_" + its place in the view) + "_" + library index + 1. */
export function zipEntryName(name: string, libIndex: number, position: number, kind: Kind): string {
  const base = stem(name || '') || 'anh_' + position;
  return base + '_' + (libIndex + 1) + '.' + kind;
}

/** A marketplace entry of the whole set: the marketplace + "_" + its three-digit place from 001. */
export function marketEntryName(market: string, position: number): string {
  return market + '_' + String(position).padStart(3, '0') + '.jpg';
}

/**
 * The output folder's name for a photo: "edited_" + its name + ".png", or,
 * when another photo already wrote that name (a.jpg and a.png, two
 * IMG_0001.JPG from two cards), with "_" + its library index + 1 so that
 * neither replaces the other. `owners` maps each name written to its photo.
 */
export function outputName<T>(photo: T, name: string, libIndex: number, owners: ReadonlyMap<string, T>): string {
  const plain = 'edited_' + stem(name || 'anh') + '.png';
  const owner = owners.get(plain);
  if (owner === undefined || owner === photo) return plain;
  return 'edited_' + stem(name || 'anh') + '_' + (libIndex + 1) + '.png';
}
